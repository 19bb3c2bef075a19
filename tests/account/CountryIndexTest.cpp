// The built-in country table and the picker's model over it: sections by the pinyin's first
// letter and the search over the Chinese names.
#include "account/CountryIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

// Each row gives a table index and the code and Chinese name expected at that index.
struct TellingRow {
    std::size_t index;
    const char* code;
    const char* name;
};

// The rows chosen include codes that several countries share (1, 7, 44, 61), the two Congos told
// apart by their brackets, and the three China rows at the table's end, indexes 230 to 232.
const TellingRow kTellingRows[] = {
    {0, "355", "阿尔巴尼亚"}, {14, "1264", "安圭拉"},  {16, "61", "澳大利亚"},    {53, "7", "俄罗斯"},
    {65, "242", "刚果（布）"}, {66, "243", "刚果（金）"}, {77, "7", "哈萨克斯坦"},  {83, "1", "加拿大"},
    {96, "61", "科科斯群岛"}, {121, "44", "曼岛"},    {128, "1", "美国"},       {168, "61", "圣诞岛"},
    {185, "886", "台湾"},     {220, "44", "英国"},    {230, "86", "中国"},
    {231, "853", "中国澳门特别行政区"},                {232, "852", "中国香港特别行政区"},
};

}  // namespace

TEST(CountryTable, HoldsTheTellingRowsAtTheirPlaces) {
    const auto records = CountryTable::records();
    // The size is checked before the rows are indexed, so an index past the end fails here instead
    // of reading out of range.
    ASSERT_EQ(records.size(), 233u);
    for (const TellingRow& row : kTellingRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(records[row.index].code, row.code);
        EXPECT_STREQ(records[row.index].chineseName, row.name);
    }
}

TEST(CountryTable, NorthAmericanMembersCarryTheirAreaCodeAndEveryRowIsComplete) {
    std::map<std::string, std::string> codes;
    for (const CountryRecord& record : CountryTable::records()) {
        EXPECT_GT(std::strlen(record.code), 0u);
        // Every code is non-empty and digits only, with no plus sign.
        EXPECT_EQ(std::string(record.code).find_first_not_of("0123456789"), std::string::npos) << record.code;
        EXPECT_GT(std::strlen(record.chineseName), 0u);
        // Every byte of the English name is below 0x80, so English names hold ASCII only.
        for (const char* c = record.englishName; *c; ++c) EXPECT_LT(static_cast<unsigned char>(*c), 0x80) << record.englishName;
        codes[record.chineseName] = record.code;
    }
    // The map has one key per Chinese name, so it reaches 233 entries only if no name repeats.
    EXPECT_EQ(codes.size(), 233u) << "every Chinese name once";
    // Members of the shared +1 zone carry their area code too, for example 1242, not 1.
    EXPECT_EQ(codes["巴哈马"], "1242");
    EXPECT_EQ(codes["百慕大"], "1441");
    EXPECT_EQ(codes["波多黎各"], "1787");
    EXPECT_EQ(codes["牙买加"], "1876");
}

TEST(CountryIndex, SectionsFollowThePinyinAndKeepTableOrder) {
    const CountryIndex index;
    const auto& sections = index.sectionArray();
    std::size_t rows = 0;
    for (const auto& section : sections) rows += section.size();
    // Summed over all sections, the rows come to the table's 233.
    EXPECT_EQ(rows, 233u);
    EXPECT_EQ(index.allCountries().size(), 233u);

    // The search goes through the sections in order and returns the letter of the first section
    // that holds the name, or '?' when none does.
    auto letterOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < sections.size(); ++i)
            for (const auto& [code, entry] : sections[i])
                if (entry == name) return CountryIndex::kLetters[i];
        return '?';
    };
    EXPECT_EQ(letterOf("阿尔巴尼亚"), 'A');
    EXPECT_EQ(letterOf("美国"), 'M');
    EXPECT_EQ(letterOf("中国香港特别行政区"), 'Z');
    EXPECT_EQ(letterOf("英国"), 'Y');
    ASSERT_FALSE(sections[0].empty());
    // Albania is table row 0 and the first entry under A, so table order holds within a section.
    EXPECT_EQ(sections[0].front(), (CountryIndex::Entry{"355", "阿尔巴尼亚"}));
    // Letters no Chinese name starts with in pinyin.
    EXPECT_TRUE(sections['I' - 'A'].empty());
    EXPECT_TRUE(sections['U' - 'A'].empty());
    EXPECT_TRUE(sections['V' - 'A'].empty());
    // Canada and the United States share +1 under their own names.
    EXPECT_EQ(index.codeOf("加拿大"), "1");
    // codeOf finds each name's own row, though both rows hold the code 1.
    EXPECT_EQ(index.codeOf("美国"), "1");
}

TEST(CountryIndex, SearchFindsChineseNamesOnlySorted) {
    const CountryIndex index;
    // Results are the Chinese names that contain the query, in sorted order. Dialling codes and
    // English names are not searched, and an empty query finds nothing.
    EXPECT_EQ(index.search("中国"),
              (std::vector<std::string>{"中国", "中国澳门特别行政区", "中国香港特别行政区"}));
    EXPECT_TRUE(index.search("86").empty());
    EXPECT_TRUE(index.search("China").empty());
    EXPECT_TRUE(index.search("").empty());
    EXPECT_EQ(index.search("刚果"), (std::vector<std::string>{"刚果（布）", "刚果（金）"}));
}

TEST(CountryIndex, SearchIgnoresCaseAndDiacritics) {
    // Here the searched and sectioned names are the records' third strings: two Latin names, one
    // Chinese name and one that starts with a digit.
    const CountryRecord records[] = {{"1", "x", "Côte Ab"}, {"2", "y", "cote zz"}, {"3", "z", "中国"}, {"4", "w", "9号岛"}};
    const CountryIndex index(records);
    // Sorted without regard to case only: "t" comes before "ô".
    EXPECT_EQ(index.search("COTE"), (std::vector<std::string>{"cote zz", "Côte Ab"}));
    // "ô" finds the plain "cote" as well, so matching ignores diacritics even though the sort does
    // not.
    EXPECT_EQ(index.search("ô"), (std::vector<std::string>{"cote zz", "Côte Ab"}));
    // A name whose pinyin starts with no letter is searchable but in no section.
    std::size_t rows = 0;
    for (const auto& section : index.sectionArray()) rows += section.size();
    // Four records give three section rows; "9号岛" is the one left out.
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(index.search("号"), (std::vector<std::string>{"9号岛"}));
}
