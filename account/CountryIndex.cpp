/*
 * Builds the country picker's lookups from a table of records: a name-to-code map, 26 letter
 * sections keyed by the first pinyin letter of each Chinese name, and a list of folded names that
 * search scans for a substring. All of it is computed once in the constructor, and the other
 * methods only read it.
 */
#include "account/CountryIndex.h"

#include "platform/kits/pinyin/Pinyin.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>

namespace {

// Case and diacritics removed, so "Cote" finds "Côte" and "chi" finds "Chi".
icu::UnicodeString folded(const std::string& text) {
    // NFD splits a letter such as "ô" into "o" plus a combining mark, which the loop below then
    // drops as a non-spacing mark. If the normalizer cannot be had or fails, the text is folded as
    // it came.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    icu::UnicodeString split = U_SUCCESS(status) ? decompose->normalize(source, status) : source;
    if (U_FAILURE(status)) split = source;
    icu::UnicodeString plain;
    for (int32_t i = 0; i < split.length();) {
        const UChar32 c = split.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) plain.append(c);
        i += U16_LENGTH(c);
    }
    return plain.foldCase();
}

std::u16string toU16(const icu::UnicodeString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

}  // namespace

CountryIndex::CountryIndex(std::span<const CountryRecord> records) {
    for (const CountryRecord& record : records) {
        const std::string code = record.code;
        const std::string name = record.chineseName;
        const std::string pinyin = platform::Pinyin::pinyinOf(name);
        // A repeated name keeps its first code and is folded only once, but each of its records
        // still goes into a letter section below.
        if (allCountries_.emplace(name, code).second) folded_.emplace_back(toU16(folded(name)), name);
        if (pinyin.empty()) continue;
        // Only a pinyin that starts with an uppercase A to Z lands in a section, at index letter -
        // kLetters, so "Z" gives 25. The *letter check turns away a match on the string's
        // terminating zero.
        const char* letter = std::strchr(kLetters, pinyin.front());
        if (letter && *letter) sections_[letter - kLetters].emplace_back(code, name);
    }
}

std::string CountryIndex::codeOf(const std::string& name) const {
    auto found = allCountries_.find(name);
    return found == allCountries_.end() ? std::string() : found->second;
}

std::vector<std::string> CountryIndex::search(const std::string& text) const {
    std::vector<std::string> names;
    const std::u16string wanted = toU16(folded(text));
    // Text that folds to nothing, such as combining marks alone, finds no names rather than every
    // name.
    if (wanted.empty()) return names;
    for (const auto& [fold, name] : folded_)
        if (fold.find(wanted) != std::u16string::npos) names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) < 0;
    });
    return names;
}
