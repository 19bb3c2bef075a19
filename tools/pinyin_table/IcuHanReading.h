#pragma once
// The reading of one Han character as ICU's "Han-Latin; Latin-ASCII" transliteration gives it:
// the source of the pinyin kit's generated table, and what its test holds that table against.
#include <unicode/translit.h>

#include <memory>
#include <string>

namespace tools {

class IcuHanReading {
public:
    // Throws std::runtime_error when ICU cannot make the transliterator.
    IcuHanReading();
    ~IcuHanReading();
    IcuHanReading(const IcuHanReading&) = delete;
    IcuHanReading& operator=(const IcuHanReading&) = delete;

    // Lower-case ASCII letters ("zhang", "lu" for 绿); empty for a code point below U+2E80, one
    // whose script is not Han, and a Han character the transliteration leaves unread.
    std::string readingOf(char32_t codePoint) const;

    // Nothing below the CJK radicals is written in Han.
    static constexpr char32_t kFirstHanBlock = 0x2E80;
    static constexpr char32_t kLastCodePoint = 0x10FFFF;

private:
    std::unique_ptr<icu::Transliterator> transliterator_;
};

} // namespace tools
