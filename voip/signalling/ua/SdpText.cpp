/*
 * Checks a received SDP body line by line and rebuilds it with CRLF line ends before libosip2's
 * SDP parser sees it. normalise_sdp strips trailing CR and LF bytes, splits on LF and drops a CR
 * before each LF. It refuses the whole body at the first line line_ok refuses. line_ok checks the
 * "<letter>=" form and control bytes, then the field counts of o=, c= and m= lines through
 * fields_of. parse_sdp parses only the rewritten text, and returns null on any refusal or parser
 * failure.
 */
#include "voip/signalling/ua/SdpText.h"

#include <vector>

namespace ua {

namespace {

// Splits on single spaces and keeps empty fields: "a  b" gives "a", "", "b", and an empty value
// gives one empty field, so no_empty_field refuses doubled, leading or trailing spaces.
std::vector<std::string_view> fields_of(std::string_view value) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t space = value.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? value.size() : space;
        fields.push_back(value.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return fields;
}

// Empty text is refused, so a port of "/2" fails on its empty part before the slash.
bool sdp_text_all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool no_empty_field(const std::vector<std::string_view>& fields) {
    for (std::string_view field : fields) {
        if (field.empty()) return false;
    }
    return true;
}

// "m=<media> <port>[/<count>] <proto> <fmt> ..."
bool media_line_ok(std::string_view value) {
    // Media, port, proto and at least one format: "audio 49170 RTP/AVP" with no format gives three
    // fields and is refused.
    const auto fields = fields_of(value);
    if (fields.size() < 4 || !no_empty_field(fields)) return false;
    const std::string_view port = fields[1];
    const std::size_t slash = port.find('/');
    // A port with a count, "49170/2", needs digits on both sides of the slash; "49170/" fails on
    // the empty count.
    if (slash == std::string_view::npos) return sdp_text_all_digits(port);
    return sdp_text_all_digits(port.substr(0, slash)) && sdp_text_all_digits(port.substr(slash + 1));
}

bool line_ok(std::string_view line) {
    // A lower-case letter then '=' is required: "v=" passes with an empty value, while "V=0" or an
    // empty line fails.
    if (line.size() < 2 || line[0] < 'a' || line[0] > 'z' || line[1] != '=') return false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab is the only control byte let through; any CR left here was not the one before LF, so
        // it refuses the line like DEL does.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    const std::string_view value = line.substr(2);
    switch (line[0]) {
    case 'm':
        return media_line_ok(value);
    // o= needs exactly six non-empty fields and c= exactly three; any other letter is taken with
    // any value.
    case 'o': {
        const auto fields = fields_of(value);
        return fields.size() == 6 && no_empty_field(fields);
    }
    case 'c': {
        const auto fields = fields_of(value);
        return fields.size() == 3 && no_empty_field(fields);
    }
    default:
        return true;
    }
}

} // namespace

std::optional<std::string> normalise_sdp(std::string_view body) {
    // Trailing empty lines carry nothing.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    // A body of nothing but line ends is refused rather than handed on as empty.
    if (body.empty()) return std::nullopt;
    std::string out;
    out.reserve(body.size() + 64);
    std::size_t start = 0;
    // After the trailing strip the last line has no LF, so the loop ends at end == body.size():
    // "v=0\nm=..." gives "v=0\r\n" then "m=...\r\n".
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line_ok(line)) return std::nullopt;
        out.append(line);
        out.append("\r\n");
        if (end == body.size()) break;
        start = end + 1;
    }
    return out;
}

SdpPtr parse_sdp(std::string_view body) {
    const std::optional<std::string> text = normalise_sdp(body);
    if (!text) return {};
    osip_library_prepare();
    sdp_message_t* sdp = nullptr;
    if (sdp_message_init(&sdp) != OSIP_SUCCESS) return {};
    // Owned from here, so a parse failure below frees the message through SdpDeleter.
    SdpPtr owned(sdp);
    if (sdp_message_parse(sdp, text->c_str()) != OSIP_SUCCESS) return {};
    return owned;
}

} // namespace ua
