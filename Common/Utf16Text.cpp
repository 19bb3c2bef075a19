/*
 * Converts between UTF-8 and UTF-16 text, and between UTF-16 text and raw two-byte units, and
 * reads a leading integer from UTF-16 text. Utf8Text::nextCodePoint decodes the UTF-8 side and
 * Utf8Text::appendCodePoint encodes it, so the local helpers here only split code points into
 * surrogate pairs or join such pairs back together.
 */
#include "Common/Utf16Text.h"

#include <climits>

#include "LogicLayer/source/Utf8Text.h"

namespace {

// U+FFFD, written for each UTF-8 byte that does not decode and for each unpaired surrogate.
constexpr char16_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(std::u16string& out, char32_t codePoint) {
    // Code points below 0x10000 fit one unit and larger ones become a pair. For example, 0x1F600
    // minus 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D, and its low ten bits, 0x200,
    // give DE00.
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// An invalid UTF-8 sequence reads as U+FFFD and consumes one byte.
char32_t nextUtf8(std::string_view text, std::size_t& pos) {
    return Utf8Text::nextCodePoint(text, pos).value_or(kReplacement);
}

}  // namespace

std::u16string Utf16Text::fromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) appendUtf16(out, nextUtf8(text, pos));
    return out;
}

std::string Utf16Text::toUtf8(std::u16string_view text) {
    std::string out;
    // A single UTF-16 unit yields at most three UTF-8 bytes and a surrogate pair's two units yield
    // four, so this reserve is an upper bound.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // A high unit joins only an immediately following low unit, so D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A low unit first, or a high unit at the end, falls to
        // the replacement branch.
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            Utf8Text::appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            Utf8Text::appendCodePoint(out, kReplacement);
        } else {
            Utf8Text::appendCodePoint(out, unit);
        }
    }
    return out;
}

std::u16string Utf16Text::fromBytes(std::span<const std::uint8_t> bytes) {
    // An odd trailing byte is dropped. A single byte gives zero units, so neither byte-order test
    // reads past the span.
    const std::size_t units = bytes.size() / 2;
    bool bigEndian = false;
    std::size_t first = 0;
    // FF FE selects little-endian, which is already the default. Either mark only moves the start
    // past the first unit.
    if (units > 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        first = 1;
    } else if (units > 0 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        first = 1;
        bigEndian = true;
    }
    std::u16string out;
    out.reserve(units - first);
    for (std::size_t i = first; i < units; ++i) {
        const std::uint8_t a = bytes[2 * i];
        const std::uint8_t b = bytes[2 * i + 1];
        out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return out;
}

std::string Utf16Text::toLittleEndianBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

int Utf16Text::intValue(std::u16string_view text) {
    std::size_t pos = 0;
    // Only space, tab, newline and carriage return are skipped before the sign.
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n' ||
                                 text[pos] == u'\r'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
        value = value * 10 + (text[pos] - u'0');
        // Clamping at INT_MAX + 1 keeps long digit runs from overflowing the long long while still
        // reaching INT_MIN exactly: "-2147483648" gives INT_MIN and "99999999999" gives INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}
