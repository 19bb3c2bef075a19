#include "voip/signalling/ua/RawSipMessage.h"

#include <strings.h>

#include <array>
#include <utility>

namespace ua {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white(text[begin])) ++begin;
    while (end > begin && is_white(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One line of the text starting at `at`: its content without the line end, and where the
// next line starts. A bare LF ends a line too.
std::pair<std::string_view, std::size_t> next_line(std::string_view text, std::size_t at) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return {text.substr(at), text.size()};
    std::size_t end = lf;
    if (end > at && text[end - 1] == '\r') --end;
    return {text.substr(at, end - at), lf + 1};
}

std::vector<std::string> split_at_spaces(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t space = line.find(' ', at);
        parts.push_back(line.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    return parts;
}

} // namespace

std::string_view sip_long_header_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCompact = {{
        {"i", "Call-ID"}, {"f", "From"}, {"t", "To"}, {"v", "Via"}, {"l", "Content-Length"},
        {"m", "Contact"}, {"c", "Content-Type"}, {"e", "Content-Encoding"}, {"s", "Subject"},
        {"k", "Supported"},
    }};
    for (const auto& [compact, full] : kCompact) {
        if (same_name(name, compact)) return full;
    }
    return name;
}

RawSipMessage::RawSipMessage(std::string_view text) : size_(text.size()) {
    auto [start, at] = next_line(text, 0);
    startLine_ = std::string(start);
    startParts_ = split_at_spaces(startLine_);
    isResponse_ = startLine_.size() >= 4 && strncasecmp(startLine_.c_str(), "SIP/", 4) == 0;
    bodyOffset_ = text.size();

    while (at < text.size()) {
        auto [line, next] = next_line(text, at);
        at = next;
        if (line.empty()) {
            headerEnded_ = true;
            bodyOffset_ = at;
            return;
        }
        if (is_white(line.front()) && !fields_.empty()) {
            RawHeaderField& last = fields_.back();
            last.value = trimmed(last.value + " " + trimmed(line));
            last.line += "\r\n" + std::string(line);
            continue;
        }
        RawHeaderField field;
        const std::size_t colon = line.find(':');
        field.name = trimmed(line.substr(0, colon == std::string_view::npos ? line.size() : colon));
        if (colon != std::string_view::npos) field.value = trimmed(line.substr(colon + 1));
        field.line = std::string(line);
        fields_.push_back(std::move(field));
    }
}

std::vector<const RawHeaderField*> RawSipMessage::fieldsNamed(std::string_view name) const {
    const std::string_view wanted = sip_long_header_name(name);
    std::vector<const RawHeaderField*> found;
    for (const RawHeaderField& field : fields_) {
        if (same_name(sip_long_header_name(field.name), wanted)) found.push_back(&field);
    }
    return found;
}

std::optional<std::string> RawSipMessage::firstValue(std::string_view name) const {
    const auto found = fieldsNamed(name);
    if (found.empty()) return std::nullopt;
    return found.front()->value;
}

} // namespace ua
