#pragma once
// The readings the pinyin kit answers from. tools/pinyin_table writes the definitions
// (PinyinTable.cpp in the build tree) from ICU's transliteration of every Han code point.
#include <cstddef>
#include <cstdint>

namespace platform {

struct PinyinTable {
    // Consecutive code points first..last; the syllable of code point c is number
    // kSyllableOf[firstReading + (c - first)]. Runs are sorted and do not overlap.
    struct Run {
        char32_t first;
        char32_t last;
        uint32_t firstReading;
    };

    // The longest syllable has six letters ("zhuang"); the generator refuses one that does not fit.
    static constexpr std::size_t kSyllableWidth = 8;

    // Zero-terminated lower-case syllables; number 0 is "", a code point without a reading.
    static const char kSyllables[][kSyllableWidth];
    static const Run kRuns[];
    static const std::size_t kRunCount;
    static const uint16_t kSyllableOf[];
};

} // namespace platform
