#pragma once
// A received SIP message read only as far as the checks before the transaction layer need:
// the start line split at its spaces, the header fields (folded lines joined, names as
// written), and where the header section ends. It never fails: what it cannot find stays
// empty, and the checks decide what that means.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ua {

struct RawHeaderField {
    std::string name;   // as written, without surrounding white space
    std::string value;  // folded lines joined by one space, trimmed
    std::string line;   // the whole field as received (folding kept), without the final CRLF
};

class RawSipMessage {
public:
    explicit RawSipMessage(std::string_view text);

    bool isResponse() const { return isResponse_; }
    const std::string& startLine() const { return startLine_; }
    // Parts of the start line split at every single space (so doubled or trailing spaces
    // leave empty parts behind).
    const std::vector<std::string>& startParts() const { return startParts_; }

    const std::vector<RawHeaderField>& fields() const { return fields_; }
    // Fields of that header, long or compact name, in order (names compared without case).
    std::vector<const RawHeaderField*> fieldsNamed(std::string_view name) const;
    std::optional<std::string> firstValue(std::string_view name) const;

    // True when an empty line ends the header section; the body then starts at bodyOffset
    // and runs to the end of the datagram.
    bool headerSectionEnded() const { return headerEnded_; }
    std::size_t bodyOffset() const { return bodyOffset_; }
    std::size_t bodyReceived() const { return size_ - bodyOffset_; }

private:
    bool isResponse_ = false;
    std::string startLine_;
    std::vector<std::string> startParts_;
    std::vector<RawHeaderField> fields_;
    bool headerEnded_ = false;
    std::size_t bodyOffset_ = 0;
    std::size_t size_ = 0;
};

// The long name of a compact header name ("t" -> "To"); other names unchanged.
std::string_view sip_long_header_name(std::string_view name);

} // namespace ua
