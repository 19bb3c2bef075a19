#pragma once
// The built-in table of countries and regions the account country is chosen from: calling
// code (digits, no "+"), English name and Chinese name, in the order the picker shows them
// within a letter. Written by tools/country_table/make_country_table.
#include <cstddef>
#include <iterator>
#include <span>

struct CountryRecord {
    const char* code;
    const char* englishName;  // not shown or read by the picker
    const char* chineseName;
};

class CountryTable {
public:
    static constexpr std::size_t kCount = 233;
    static std::span<const CountryRecord> records();

    CountryTable() = delete;
};
