#pragma once
// What the country picker shows: the built-in table grouped A to Z by the first letter of
// each Chinese name's pinyin, and the names that contain a search text.
#include "account/CountryTable.h"

#include <array>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CountryIndex {
public:
    static constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    using Entry = std::pair<std::string, std::string>;  // (code, Chinese name)

    CountryIndex() : CountryIndex(CountryTable::records()) {}
    explicit CountryIndex(std::span<const CountryRecord> records);

    // 26 lists, "A" to "Z", each in table order. A name whose pinyin starts with no letter is
    // in none of them but can still be found.
    const std::array<std::vector<Entry>, 26>& sectionArray() const { return sections_; }
    // Chinese name -> code, one entry per distinct name.
    const std::map<std::string, std::string>& allCountries() const { return allCountries_; }
    // The code of a name; empty when the table has no such name.
    std::string codeOf(const std::string& name) const;

    // The names containing the text, ignoring case and diacritics, sorted case-insensitively.
    std::vector<std::string> search(const std::string& text) const;

private:
    std::array<std::vector<Entry>, 26> sections_;
    std::map<std::string, std::string> allCountries_;
    // Each name folded for matching (case and diacritics removed), beside the name.
    std::vector<std::pair<std::u16string, std::string>> folded_;
};
