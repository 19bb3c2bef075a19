#pragma once
// Chinese-to-pinyin lookup: the reading of a Chinese character, its initial, and a text's
// pinyin and acronym as the contact index, the T9 search and the country list use them.
// Readings come from a table generated at build time (tools/pinyin_table) from ICU's
// "Han-Latin; Latin-ASCII" transliteration of each single character (tone marks and the umlaut
// dropped: 绿 reads "lu"); the program builds no transliterator of its own, which would hold a
// few megabytes for its whole life. Every operation may be called from any thread.
#include <string>
#include <string_view>

namespace platform {

class Pinyin {
public:
    // First and last code point whose initial is looked up (the unified ideographs).
    static constexpr char32_t kFirstIdeograph = 0x4E00;
    static constexpr char32_t kLastIdeograph = 0x9FA6;

    // 'a'..'z': the first letter of the character's reading; '#' for a character outside
    // U+4E00..U+9FA6 or one that has no reading.
    static char initialOf(char32_t codePoint);

    // The reading of a Han character in lower-case ASCII letters ("zhang"); empty for any
    // other character and for a Han character that has no reading.
    static std::string readingOf(char32_t codePoint);

    // The pinyin of a UTF-8 text: every Han character that has a reading is replaced by it,
    // first letter upper case ("张三" -> "ZhangSan"); other characters stay as they are; the
    // first character of the result is upper-cased when it is an ASCII letter. Invalid UTF-8
    // bytes are kept as they are.
    static std::string pinyinOf(std::string_view text);

    // The ASCII upper-case letters of a text, in order ("ZhangSan" -> "ZS").
    static std::string acronymOf(std::string_view pinyin);

    Pinyin() = delete;
};

} // namespace platform
