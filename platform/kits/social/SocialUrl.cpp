/*
 * Percent-encodes and decodes strings byte by byte, and builds and reads key-value pairs in
 * addresses. formBody and valueForKey, which the kits call, sit on top of the encoder and decoder.
 */
#include "platform/kits/social/SocialUrl.h"

#include <cctype>

namespace platform::social {

std::string percentEncode(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Reading bytes as unsigned char keeps isalnum defined and the hex indexes non-negative. For
    // example, "a b" becomes "a%20b", and each UTF-8 byte of a letter is escaped on its own.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' not followed by two hex digits is kept as it is, and '+' becomes a space. For
        // example, "a%2Bb+c%4" decodes to "a+b c%4".
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string formBody(const Params& params) {
    std::string body;
    for (const auto& [key, value] : params) {
        if (!body.empty()) body += '&';
        body += percentEncode(key) + "=" + percentEncode(value);
    }
    return body;
}

std::string valueForKey(std::string_view url, std::string_view key) {
    const std::string wanted = std::string(key) + "=";
    for (std::size_t at = url.find(wanted); at != std::string_view::npos; at = url.find(wanted, at + 1)) {
        // Matches inside a longer key, such as "xaccess_token=", are skipped. An empty result can
        // mean either no key or an empty value.
        if (at == 0 || (url[at - 1] != '?' && url[at - 1] != '#' && url[at - 1] != '&')) continue;
        const std::size_t start = at + wanted.size();
        const std::size_t end = url.find_first_of("&#", start);
        return percentDecode(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    return {};
}

}  // namespace platform::social
