#pragma once
// Conversions between the UTF-8 texts our interfaces carry and the UTF-16 texts of the
// number-location file, plus the lenient integer reading the location rules use.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Utf16Text {
public:
    // Invalid UTF-8 becomes U+FFFD, one per bad byte.
    static std::u16string fromUtf8(std::string_view text);
    // Unpaired surrogates become U+FFFD.
    static std::string toUtf8(std::u16string_view text);

    // bytes.size() / 2 code units; little-endian unless the bytes begin with a byte-order
    // mark (FF FE or FE FF), which selects the order and is dropped.
    static std::u16string fromBytes(std::span<const std::uint8_t> bytes);
    // Little-endian bytes without a byte-order mark.
    static std::string toLittleEndianBytes(std::u16string_view text);

    // The integer at the start of the text: leading blanks, an optional sign, then decimal
    // digits up to the first other character; 0 when there are none. Saturates at the int
    // range, like the platform's text-to-int reading.
    static int intValue(std::u16string_view text);
};
