// Writes the account screens' built-in country table (account/CountryTable.cpp) from
// libphonenumber's regions and calling codes and ICU's Chinese and English region names.
//
// The table keeps the order the picker shows within a letter: by the pinyin of the Chinese
// name (ICU's Chinese collation), with China and its two special administrative regions
// last. Regions the table does not carry are listed in kLeftOut; the rows that openers and
// people rely on (Albania first, Canada and the United States, the shared +7, +44 and +61
// codes, Hong Kong last) must land at their known places, and the generator checks them.
//
//   make_country_table <output.cpp>          writes the table
//   make_country_table --list                 prints every region with its place
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string region;
    std::string code;
    std::string english;
    std::string chinese;
};

// Where the names the service has always shown differ from ICU's.
const std::map<std::string, std::string> kChineseNames = {
    {"IM", "曼岛"},
    {"CC", "科科斯群岛"},
    {"TW", "台湾"},
    {"CG", "刚果（布）"},
    {"MK", "马其顿"},
    {"CD", "刚果（金）"},
    {"MO", "中国澳门特别行政区"},
    {"HK", "中国香港特别行政区"},
};

// Shown last, in this order, after the rows sorted by pinyin.
const std::vector<std::string> kLast = {"CN", "MO", "HK"};

// Regions of libphonenumber the table leaves out: dependencies and territories that share a
// neighbour's calling code and numbering, and the newest regions, so that the table keeps
// its 233 rows at their known places.
const std::set<std::string> kLeftOut = {
    "AC", "AX", "MF", "GG", "BQ", "XK", "CW", "SJ", "TA", "EH", "JE", "IO",
};

// The table reads 秘鲁 as a plain lookup does (mi), not by its proper reading (bi).
const std::map<std::string, std::string> kSortReadings = {{"PE", "milu"}};

// Rows the table keeps beside another instead of at their pinyin place: Azerbaijan with the
// other names read "a", Guam after the other territories of the United States.
const std::vector<std::pair<std::string, std::string>> kPlacedAfter = {{"AZ", "AO"}, {"GU", "VI"}};

// Rows whose place in the table others rely on.
const std::vector<std::pair<int, std::string>> kPinned = {
    {0, "阿尔巴尼亚"}, {14, "安圭拉"},  {16, "澳大利亚"},  {53, "俄罗斯"},   {65, "刚果（布）"},
    {66, "刚果（金）"}, {77, "哈萨克斯坦"}, {83, "加拿大"},   {96, "科科斯群岛"}, {121, "曼岛"},
    {128, "美国"},     {168, "圣诞岛"},  {185, "台湾"},      {220, "英国"},     {230, "中国"},
    {231, "中国澳门特别行政区"},        {232, "中国香港特别行政区"},
};
constexpr std::size_t kRowCount = 233;

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string callingCode(const i18n::phonenumbers::PhoneNumberUtil& util, const std::string& region) {
    const int code = util.GetCountryCodeForRegion(region);
    if (code != 1 || region == "US" || region == "CA") return std::to_string(code);
    // Members of the North American plan are dialled as 1 and their area code.
    i18n::phonenumbers::PhoneNumber example;
    if (!util.GetExampleNumber(region, &example)) return std::to_string(code);
    return "1" + std::to_string(example.national_number()).substr(0, 3);
}

std::vector<Row> collectRows(bool all) {
    const auto& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
    std::set<std::string> regions;
    util.GetSupportedRegions(&regions);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toAscii(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::cerr << "no Latin-ASCII transliterator\n";
        std::exit(1);
    }
    const icu::Locale chinese("zh", "CN");
    std::vector<Row> rows;
    for (const std::string& region : regions) {
        if (!all && kLeftOut.count(region)) continue;
        const icu::Locale place("", region.c_str());
        icu::UnicodeString english;
        place.getDisplayCountry(icu::Locale::getEnglish(), english);
        toAscii->transliterate(english);
        icu::UnicodeString zh;
        place.getDisplayCountry(chinese, zh);
        auto named = kChineseNames.find(region);
        rows.push_back({region, callingCode(util, region), utf8(english),
                        named != kChineseNames.end() ? named->second : utf8(zh)});
    }

    // Sort key: the name's pinyin in plain letters; names that read alike keep the
    // collation's order of their characters.
    std::unique_ptr<icu::Transliterator> toPinyin(icu::Transliterator::createInstance(
        "Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    std::unique_ptr<icu::Collator> collation(icu::Collator::createInstance(chinese, status));
    if (U_FAILURE(status)) {
        std::cerr << "no pinyin transliterator or Chinese collation\n";
        std::exit(1);
    }
    std::map<std::string, std::string> pinyin;
    for (const Row& row : rows) {
        icu::UnicodeString reading = icu::UnicodeString::fromUTF8(row.chinese);
        toPinyin->transliterate(reading);
        std::string letters;
        for (char c : utf8(reading))
            if (std::isalpha(static_cast<unsigned char>(c))) letters += static_cast<char>(std::tolower(c));
        auto fixed = kSortReadings.find(row.region);
        pinyin[row.region] = fixed != kSortReadings.end() ? fixed->second : letters;
    }
    auto lastPlace = [](const Row& row) {
        auto found = std::find(kLast.begin(), kLast.end(), row.region);
        return found == kLast.end() ? -1 : static_cast<int>(found - kLast.begin());
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int la = lastPlace(a), lb = lastPlace(b);
        if (la != lb) return la < lb;
        const auto& pa = pinyin[a.region];
        const auto& pb = pinyin[b.region];
        if (pa != pb) return pa < pb;
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collation->compareUTF8(a.chinese, b.chinese, compareStatus) == UCOL_LESS;
    });
    for (const auto& placed : kPlacedAfter) {
        // Named copies: clang 14 cannot capture structured bindings in a lambda.
        const auto region = placed.first;
        const auto anchor = placed.second;
        auto moved = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.region == region; });
        if (moved == rows.end()) continue;
        const Row row = *moved;
        rows.erase(moved);
        auto after = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.region == anchor; });
        rows.insert(after == rows.end() ? after : after + 1, row);
    }
    return rows;
}

bool checkPlaces(const std::vector<Row>& rows) {
    bool good = rows.size() == kRowCount;
    if (!good) std::cerr << "rows: " << rows.size() << ", expected " << kRowCount << "\n";
    for (const auto& [index, name] : kPinned) {
        if (index >= static_cast<int>(rows.size()) || rows[index].chinese != name) {
            std::cerr << name << " is not at " << index << "\n";
            good = false;
        }
    }
    return good;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeTable(const std::vector<Row>& rows, std::ostream& out) {
    out << "// Generated by tools/country_table/make_country_table from libphonenumber's regions\n"
           "// and calling codes and ICU's region names; do not edit by hand.\n"
           "#include \"account/CountryTable.h\"\n\n"
           "namespace {\n\n"
           "constexpr CountryRecord kCountries[] = {\n";
    for (const Row& row : rows)
        out << "    {" << quoted(row.code) << ", " << quoted(row.english) << ", "
            << quoted(row.chinese) << "},\n";
    out << "};\n\n"
           "static_assert(std::size(kCountries) == CountryTable::kCount);\n\n"
           "}  // namespace\n\n"
           "std::span<const CountryRecord> CountryTable::records() { return kCountries; }\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        int index = 0;
        for (const Row& row : collectRows(true))
            std::printf("%3d %s %-6s %s %s%s\n", index++, row.region.c_str(), row.code.c_str(),
                        row.chinese.c_str(), row.english.c_str(),
                        kLeftOut.count(row.region) ? "  (left out)" : "");
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: make_country_table <output.cpp> | --list\n";
        return 2;
    }
    const std::vector<Row> rows = collectRows(false);
    if (!checkPlaces(rows)) return 1;
    std::ofstream out(argv[1]);
    writeTable(rows, out);
    return out ? 0 : 1;
}
