/*
 * Two escapers share one rule, staysUnescaped. percentEscape escapes every other byte.
 * percentEscapeUnlessEscaped first lets well-formed "%XX" triples through, so a text escaped once
 * is not escaped twice.
 */
#include "LogicLayer/source/UrlTextEscaping.h"

namespace url_text {
namespace {

bool staysUnescaped(unsigned char c) {
    // Unlike the stored-text escaping, the apostrophe stays literal: "it's a" becomes "it's%20a".
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~' || c == '\'';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char* digits = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
}

} // namespace

std::string percentEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (staysUnescaped(c))
            out.push_back(ch);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string percentEscapeUnlessEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A "%" without two hex digits after it is escaped as "%25": "100%" gives "100%25", while
        // "50%25" passes unchanged.
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            out.append(text.substr(i, 3));
            i += 2;
        } else if (staysUnescaped(c)) {
            out.push_back(text[i]);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

} // namespace url_text
