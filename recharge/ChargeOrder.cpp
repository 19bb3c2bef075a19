/*
 * Builds the charge order's business text and the request dictionary that carries it. bizText
 * reads the brand id, account, phone type and version from local settings. It combines them with
 * the pay code, goods id and card, and serialises them with BizJsonWriter. requestInfo then places
 * that text under biz_str.
 */
#include "recharge/ChargeOrder.h"

#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"

namespace charge_order {

std::string bizText(const std::string& payCode, const std::string& goodsId, const Card& card) {
    // A setting that is not stored becomes an empty value instead of failing.
    auto setting = [](const char* key) { return CommonFunc::GetLocalDataString(key).value_or(""); };
    return BizJsonWriter{{"brandid", setting(setting_key::kBrandid)},
                         {"account", setting(setting_key::zqid)},
                         {"paytype", payCode},
                         {"goodsid", goodsId},
                         {"ordersn", ""},
                         {"sign", ""},
                         {"src", "56"},
                         {"pv", setting(setting_key::kPhoneType)},
                         {"v", setting(setting_key::kVersion)},
                         {"subbank", ""},
                         {"cardno", card.number},
                         {"cardpwd", card.password},
                         {"wmlflag", "n"},
                         {"syncflag", card.syncflag}}
        .text();
}

platform::Value requestInfo(const std::string& bizText) {
    return platform::Value{platform::Value::Dictionary{
        {"bid", "order"}, {"fid", "charge"}, {"ver", "1.0"}, {"biz_str", bizText}}};
}

}  // namespace charge_order
