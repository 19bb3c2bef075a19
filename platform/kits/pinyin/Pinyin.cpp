/*
 * Answers pinyin questions from the generated table. syllableOf finds a code point's syllable by
 * binary search over the sorted runs. The public operations build initials, readings, whole-text
 * pinyin and acronyms from that lookup.
 */
#include "platform/kits/pinyin/Pinyin.h"

#include "platform/kits/pinyin/PinyinTable.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace platform {
namespace {

// The table is constant data, so any thread may read it at any time.
std::string_view syllableOf(char32_t codePoint) {
    const PinyinTable::Run* begin = PinyinTable::kRuns;
    const PinyinTable::Run* end = begin + PinyinTable::kRunCount;
    // upper_bound gives the first run that starts after the code point, so the run before it is
    // the only one that can hold it. Example: with runs 0x4E00..0x4E05 and 0x4E10..0x4E20, U+4E03
    // lands in the first run at firstReading + 3. U+4E08 falls past that run's last code point and
    // gets no reading.
    const PinyinTable::Run* after = std::upper_bound(
        begin, end, codePoint, [](char32_t c, const PinyinTable::Run& run) { return c < run.first; });
    if (after == begin) return {};
    const PinyinTable::Run& run = *(after - 1);
    if (codePoint > run.last) return {};
    return PinyinTable::kSyllables[PinyinTable::kSyllableOf[run.firstReading + (codePoint - run.first)]];
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

char Pinyin::initialOf(char32_t codePoint) {
    // Outside U+4E00..U+9FA6 the table is not consulted at all.
    if (codePoint < kFirstIdeograph || codePoint > kLastIdeograph) return '#';
    const std::string_view syllable = syllableOf(codePoint);
    return syllable.empty() ? '#' : syllable.front();
}

std::string Pinyin::readingOf(char32_t codePoint) { return std::string(syllableOf(codePoint)); }

std::string Pinyin::pinyinOf(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 codePoint = 0;
        // U8_NEXT moves offset past one UTF-8 sequence. For an ill-formed sequence it gives a
        // negative code point, and those bytes are copied through unchanged.
        U8_NEXT(bytes, offset, length, codePoint);
        std::string read = codePoint < 0 ? std::string() : readingOf(static_cast<char32_t>(codePoint));
        if (read.empty()) {
            out.append(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(offset - start)));
        } else {
            // Each reading is capitalised so acronymOf can find where it starts.
            read.front() = upperAscii(read.front());
            out += read;
        }
    }
    // A leading ASCII letter that was not a reading is capitalised too: "abc张" becomes "AbcZhang",
    // whose acronym is "AZ".
    if (!out.empty()) out.front() = upperAscii(out.front());
    return out;
}

std::string Pinyin::acronymOf(std::string_view pinyin) {
    std::string letters;
    // Only ASCII capitals count; lower-case letters and every other byte are dropped.
    for (char c : pinyin)
        if (c >= 'A' && c <= 'Z') letters += c;
    return letters;
}

} // namespace platform
