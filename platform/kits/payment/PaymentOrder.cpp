/*
 * Builds and reads the payment client's order text, and percent-escapes strings for URL query
 * values. description writes the seven fields as key="value" pairs joined by "&", and
 * parseQuotedPairs splits such text back into pairs in their order.
 */
#include "platform/kits/payment/PaymentOrder.h"

#include <cctype>

namespace platform::payment {

std::string PaymentOrder::description() const {
    // The array fixes the order of the pairs. The values are pointed to rather than copied, and
    // they go into the text unchanged.
    const std::pair<const char*, const std::string*> fields[] = {
        {"partner", &partner},   {"seller", &seller}, {"out_trade_no", &tradeNO},  {"subject", &productName},
        {"body", &productDescription}, {"total_fee", &amount}, {"notify_url", &notifyURL},
    };
    std::string text;
    for (const auto& [key, value] : fields) {
        // The "&" goes before every pair but the first, so the text neither starts nor ends with
        // one.
        if (!text.empty()) text += '&';
        text += key;
        text += "=\"";
        text += *value;
        text += '"';
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> parseQuotedPairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find("=\"", at);
        if (equals == std::string::npos) break;
        std::string key = text.substr(at, equals - at);
        const std::size_t valueStart = equals + 2;
        // A value ends at the first quote followed by "&". When none is left, this is the last
        // pair and it ends at the text's last quote. Example: a="1"&b="2" gives ("a","1"), then,
        // from position 6, ("b","2").
        std::size_t close = text.find("\"&", valueStart);
        const bool last = close == std::string::npos;
        if (last) {
            close = text.rfind('"');
            // If the last pair has no closing quote after its value, the parse stops without
            // adding that pair.
            if (close == std::string::npos || close < valueStart) break;
        }
        pairs.emplace_back(std::move(key), text.substr(valueStart, close - valueStart));
        if (last) break;
        at = close + 2;
    }
    return pairs;
}

std::string percentEscape(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // isalnum alone could accept bytes above 0x7F in some locales, so the range check keeps
        // every non-ASCII byte escaped. A space, for example, becomes "%20".
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string percentUnescape(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" is decoded only when two hex digits of either case follow it. Otherwise it is
        // copied as it is, so "100%" comes back unchanged.
        if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace platform::payment
