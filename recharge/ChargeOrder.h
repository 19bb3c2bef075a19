#pragma once
// The charge order of a chosen goods entry and pay type (common-interface "order"/"charge",
// request type 35): the pay-type screen sends it with placeholder card values, the card entry
// with the typed card. The business text is written with a JSON writer, so a typed quote or
// backslash cannot change its shape; plain values give the bytes the server always got.
#include "platform/foundation/Value.h"

#include <string>

namespace charge_order {

struct Card {
    std::string number = "012345678901234";
    std::string password = "0123456789012345678";
    std::string syncflag = "n";
};

// The business text: brandid, account, paytype, goodsid, ordersn, sign, src, pv, v, subbank,
// cardno, cardpwd, wmlflag, syncflag, in this order, from the settings and the arguments.
std::string bizText(const std::string& payCode, const std::string& goodsId, const Card& card = {});
// The information dictionary of the request (bid, fid, ver, biz_str).
platform::Value requestInfo(const std::string& bizText);

}  // namespace charge_order
