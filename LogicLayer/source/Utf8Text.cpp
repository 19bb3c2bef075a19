/*
 * Decodes UTF-8 one code point at a time with nextCodePoint, which isValid and toLatin1 both loop
 * over. It encodes with appendCodePoint, which fromLatin1 applies to each byte. Decoding rejects
 * truncated sequences, stray continuation bytes, overlong forms, surrogates and values above
 * U+10FFFF.
 */
#include "LogicLayer/source/Utf8Text.h"

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<char32_t> Utf8Text::nextCodePoint(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    if (start >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[start]);
    // Advanced one byte before any check, so on failure position points just past the bad lead
    // byte; on success it moves past the whole sequence below.
    position = start + 1;
    if (lead < 0x80) return lead;

    std::size_t extra = 0;
    char32_t codePoint = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the number of continuation bytes and its low bits the first
    // payload bits. Leads 0x80-0xBF and 0xF8-0xFF fall through to failure.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Counts the bytes left after the lead; start < size keeps this subtraction from wrapping.
    if (text.size() - start - 1 < extra) return std::nullopt;
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(text[start + i]);
        if (!isContinuation(byte)) return std::nullopt;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. C0 80 decodes to 0, below the two-byte
    // minimum 0x80, and is rejected as overlong.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    position = start + 1 + extra;
    return codePoint;
}

bool Utf8Text::isValid(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        if (!nextCodePoint(text, position)) return false;
    }
    return true;
}

std::optional<std::string> Utf8Text::toLatin1(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const auto codePoint = nextCodePoint(text, position);
        // Any code point above U+00FF, or any invalid UTF-8, fails the whole conversion rather
        // than dropping that character.
        if (!codePoint || *codePoint > 0xFF) return std::nullopt;
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(*codePoint)));
    }
    return bytes;
}

std::string Utf8Text::fromLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    // Each byte is its own code point: 0xE9 becomes C3 A9, and ASCII stays one byte.
    for (const char byte : bytes) appendCodePoint(text, static_cast<unsigned char>(byte));
    return text;
}

void Utf8Text::appendCodePoint(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}
