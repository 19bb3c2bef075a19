#pragma once
// The payment client's order: seven fields written as key="value" pairs joined by "&", in a
// fixed order. Values go in as they are; the client reads the text back the same way.
#include <string>
#include <utility>
#include <vector>

namespace platform::payment {

struct PaymentOrder {
    std::string partner;
    std::string seller;
    std::string tradeNO;             // out_trade_no
    std::string productName;         // subject
    std::string productDescription;  // body
    std::string amount;              // total_fee
    std::string notifyURL;           // notify_url

    // partner="..."&seller="..."&out_trade_no="..."&subject="..."&body="..."&total_fee="..."&notify_url="..."
    std::string description() const;
};

// The key/value pairs of a text written as key="value"&key="value"... in their order;
// a value is everything between its quotes up to the quote followed by "&" or the end.
std::vector<std::pair<std::string, std::string>> parseQuotedPairs(const std::string& text);

// Every byte other than an ASCII letter or digit as "%" and two upper-case hex digits.
std::string percentEscape(const std::string& text);
std::string percentUnescape(const std::string& text);

}  // namespace platform::payment
