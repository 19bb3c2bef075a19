#pragma once
// One HTTP request exactly as it arrived (raw bytes), plus the parts a test or the API reads:
// request line, headers in arrival order, body, and the query and form fields decoded in
// order. Decoding never changes `raw`.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace operator_sim {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct RawHttpRequest {
    std::string raw;       // request line, headers, blank line and body, byte for byte
    std::string method;
    std::string target;    // as sent: path and query
    std::string version;   // "HTTP/1.1"
    std::string path;      // target before "?", still escaped
    std::string rawQuery;  // target after "?", still escaped
    Fields headers;        // names as sent
    std::string body;
    Fields query;          // decoded, in order
    Fields form;           // decoded body of a form POST, in order

    // First header with this name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // First query or form field with this name (exact).
    std::optional<std::string> queryValue(std::string_view name) const;
    std::optional<std::string> formValue(std::string_view name) const;
    std::vector<std::string> queryNames() const;
    std::vector<std::string> formNames() const;
};

// Percent-decoding of a query or form component: "%XX" becomes the byte, "+" a blank;
// a "%" without two hex digits stays as it is.
std::string percentDecode(std::string_view text);
// "a=1&b=2" into ordered, decoded pairs; a part without "=" gives an empty value.
Fields parseFields(std::string_view text);

// Parses the head (everything up to and including the blank line). nullopt when the request
// line or a header line is malformed. The body is filled in by the caller.
std::optional<RawHttpRequest> parseRequestHead(std::string_view head);

} // namespace operator_sim
