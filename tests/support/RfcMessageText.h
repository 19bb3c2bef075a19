#pragma once
// SIP messages written as the SIP torture-test document writes them: lines end in LF where
// the wire has CRLF; <allOneLine>...</allOneLine> joins the lines it holds into one;
// <hex>..</hex> stands for the bytes its hex digits name; <repeat count=N>..</repeat> for N
// copies of its text. Tests and the fuzz corpus read tests/data/sip_torture/ through this.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace sip_text {

namespace detail {

inline std::string between(const std::string& text, std::size_t from, std::size_t to) {
    return text.substr(from, to - from);
}

inline std::string join_all_one_line(const std::string& text) {
    static const std::string open = "<allOneLine>\n";
    static const std::string close = "</allOneLine>\n";
    std::string out;
    std::size_t at = 0;
    for (std::size_t start; (start = text.find(open, at)) != std::string::npos;) {
        const std::size_t end = text.find(close, start);
        if (end == std::string::npos) throw std::runtime_error("unclosed <allOneLine>");
        out += between(text, at, start);
        std::string joined = between(text, start + open.size(), end);
        std::string line;
        for (char c : joined)
            if (c != '\n') line += c;
        out += line + "\n";
        at = end + close.size();
    }
    return out + text.substr(at);
}

inline std::string expand_repeats(std::string text) {
    static const std::string open = "<repeat count=";
    static const std::string close = "</repeat>";
    for (std::size_t start; (start = text.rfind(open)) != std::string::npos;) {
        const std::size_t countEnd = text.find('>', start);
        const std::size_t end = text.find(close, countEnd);
        if (countEnd == std::string::npos || end == std::string::npos)
            throw std::runtime_error("unclosed <repeat>");
        const int count = std::stoi(between(text, start + open.size(), countEnd));
        const std::string unit = between(text, countEnd + 1, end);
        std::string copies;
        for (int i = 0; i < count; ++i) copies += unit;
        text.replace(start, end + close.size() - start, copies);
    }
    return text;
}

inline std::string expand_hex(const std::string& text) {
    static const std::string open = "<hex>";
    static const std::string close = "</hex>";
    std::string out;
    std::size_t at = 0;
    for (std::size_t start; (start = text.find(open, at)) != std::string::npos;) {
        const std::size_t end = text.find(close, start);
        if (end == std::string::npos) throw std::runtime_error("unclosed <hex>");
        out += between(text, at, start);
        const std::string digits = between(text, start + open.size(), end);
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        at = end + close.size();
    }
    return out + text.substr(at);
}

inline std::string crlf_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace detail

// The message's bytes on the wire.
inline std::string expand(const std::string& notation) {
    // Line ends first: a <hex> byte may itself be an LF that stays bare.
    return detail::expand_hex(
        detail::crlf_lines(detail::expand_repeats(detail::join_all_one_line(notation))));
}

inline std::string load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return expand(std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace sip_text
