/*
 * Tests whether a byte belongs to a phone key, computes fixed-length numeric sort keys for names
 * and numbers, and compares texts with case folded, all byte by byte.
 */
#include "dial/t9/T9Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// Keys 0 and 1 carry no letters, so they match only their own digit.
constexpr std::array<std::string_view, 10> kKeyLetters{"", "", "ABC", "DEF", "GHI",
                                                        "JKL", "MNO", "PQRS", "TUV", "WXYZ"};

bool isUpper(unsigned char byte) { return byte >= 'A' && byte <= 'Z'; }
unsigned char folded(unsigned char byte) { return isUpper(byte) ? byte - 'A' + 'a' : byte; }

int keyMatches(int key, unsigned char byte, bool upperOnly) {
    if (key < 0 || key > 9) return -1;
    if (byte == '0' + key) return 0;
    // With upperOnly a lower-case letter fails the next test: key 7 accepts 's' in the plain form
    // but not in the upper-case one.
    const unsigned char letter = upperOnly ? byte : static_cast<unsigned char>(std::toupper(byte));
    if (!isUpper(letter)) return -1;
    return kKeyLetters[key].find(static_cast<char>(letter)) != std::string_view::npos ? 0 : -1;
}

int sign(int value) { return (value > 0) - (value < 0); }

} // namespace

int t9_key_matches_char(int key, unsigned char byte) { return keyMatches(key, byte, false); }
int t9_key_matches_upper(int key, unsigned char byte) { return keyMatches(key, byte, true); }

double t9_text_sort_key(const std::string& text) {
    double value = 0;
    // Shorter texts are padded with 0 digits: "ab" gives 1·36^8. Ten digits stay below 2^53, so
    // every key is exact in a double.
    for (std::size_t i = 0; i < 10; ++i) {
        int digit = 0;
        if (i < text.size()) {
            const unsigned char byte = folded(static_cast<unsigned char>(text[i]));
            if (byte >= 'a' && byte <= 'z') digit = byte - 'a';
            else if (byte >= '0' && byte <= '9') digit = byte - 23;
            else digit = 36;
        }
        value = value * 36 + digit;
    }
    return value;
}

double t9_phone_sort_key(const std::string& text) {
    double value = 0;
    for (std::size_t i = 0; i < 11; ++i) {
        int digit = 0;
        if (i < text.size()) {
            // Read signed, so a byte below '0' such as '+' counts 0: "+86" gives 8600000000.
            const auto byte = static_cast<signed char>(text[i]);
            if (byte >= '0' && byte <= '9') digit = byte - '0';
            else if (byte > '9') digit = 9;
        }
        value = value * 10 + digit;
    }
    return value;
}

int t9_compare_text(const std::string& a, const std::string& b) {
    // Both empty give 0, only a empty gives -1, only b empty gives 1.
    if (a.empty() || b.empty()) return sign(static_cast<int>(!a.empty()) - static_cast<int>(!b.empty()));
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<signed char>(folded(static_cast<unsigned char>(a[i])));
        const auto y = static_cast<signed char>(folded(static_cast<unsigned char>(b[i])));
        if (x != y) return x < y ? -1 : 1;
    }
    // Equal over the shorter length: the shorter text orders first, "ab" before "abc".
    return sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}
