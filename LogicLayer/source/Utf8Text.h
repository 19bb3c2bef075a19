#pragma once
// UTF-8 decoding and the ISO Latin-1 conversions the text cipher needs. Texts cross our
// interfaces as UTF-8; the cipher and the server speak one byte per character.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class Utf8Text {
public:
    // Decodes the code point starting at `position` and moves `position` past it. An invalid
    // sequence (bad lead or continuation byte, overlong form, surrogate, above U+10FFFF,
    // truncated) gives nullopt and moves `position` by one byte, so a scan always advances.
    static std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& position);

    static bool isValid(std::string_view text);

    // One byte per character; nullopt for invalid UTF-8 or a character above U+00FF.
    static std::optional<std::string> toLatin1(std::string_view text);
    // Each byte is the character with that code.
    static std::string fromLatin1(std::string_view bytes);

    static void appendCodePoint(std::string& out, char32_t codePoint);
};
