/*
 * Parses a request head into RawHttpRequest and looks up its fields. parseRequestHead splits the
 * request line and the header lines, then cuts the target at the first "?" and runs the query
 * through parseFields, which splits on "&" and "=" and percent-decodes each side. The form fields
 * and the body are left for the caller. Lookups scan the ordered pairs and return the first match,
 * so a repeated name yields its first value; header names compare without case, query and form
 * names exactly.
 */
#include "tools/operator_sim/http/RawHttpRequest.h"

#include <algorithm>
#include <cctype>

namespace operator_sim {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// -1 marks a character that is not a hex digit; percentDecode tests for it before using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> findIn(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return std::nullopt;
}

std::vector<std::string> namesOf(const Fields& fields) {
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    return names;
}

} // namespace

std::optional<std::string> RawHttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> RawHttpRequest::queryValue(std::string_view name) const {
    return findIn(query, name);
}

std::optional<std::string> RawHttpRequest::formValue(std::string_view name) const {
    return findIn(form, name);
}

std::vector<std::string> RawHttpRequest::queryNames() const { return namesOf(query); }
std::vector<std::string> RawHttpRequest::formNames() const { return namesOf(form); }

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a%2Bb+c" decodes to "a+b c": a literal plus must arrive as %2B, and "%zz" is copied as
        // it is.
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Fields parseFields(std::string_view text) {
    Fields fields;
    // Empty input gives no fields. Otherwise the <= test lets a trailing "&" produce a final empty
    // pair, so "a=1&" yields (a, 1) and ("", "").
    if (text.empty()) return fields;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        // Only the first "=" splits, so "x=1=2" gives name x and value "1=2".
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos)
            fields.emplace_back(percentDecode(part), std::string());
        else
            fields.emplace_back(percentDecode(part.substr(0, equals)),
                                percentDecode(part.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

std::optional<RawHttpRequest> parseRequestHead(std::string_view head) {
    RawHttpRequest request;
    std::size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string_view::npos) return std::nullopt;
    const std::string_view requestLine = head.substr(0, lineEnd);
    // The method ends at the first space and the version starts after the last, so the target is
    // everything in between. A line with a single space has both positions equal and is refused.
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return std::nullopt;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));
    if (request.method.empty() || request.target.empty() ||
        request.version.rfind("HTTP/", 0) != 0)
        return std::nullopt;

    std::size_t position = lineEnd + 2;
    // A head that ends without the blank line still parses if its last header line ends in CRLF; a
    // line missing its CRLF refuses the whole request.
    while (position < head.size()) {
        lineEnd = head.find("\r\n", position);
        if (lineEnd == std::string_view::npos) return std::nullopt;
        if (lineEnd == position) break;  // the blank line
        const std::string_view line = head.substr(position, lineEnd - position);
        const std::size_t colon = line.find(':');
        // A colon at position 0 would give an empty header name.
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string_view value = line.substr(colon + 1);
        // Only the spaces and tabs around the value are trimmed; the name keeps its case and any
        // whitespace before the colon.
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        position = lineEnd + 2;
    }

    const std::size_t question = request.target.find('?');
    // With no "?", question is npos, so path is the whole target and rawQuery stays empty.
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.rawQuery = request.target.substr(question + 1);
    request.query = parseFields(request.rawQuery);
    return request;
}

} // namespace operator_sim
