/*
 * Checks that NumberLocationTable reads files made by LocationFileBuilder and answers from them:
 * binarySearch over a section's blocks, attribution in the China-account and other-account forms,
 * interSubNumber and cityCode. It also checks that damaged files are refused. Most tests share
 * sampleFile, parsed anew for each test by the fixture, while others build tiny files of their
 * own. parsed turns a refused file into a test failure but still returns an empty table, so the
 * remaining expectations run.
 */
#include "Common/NumberLocationTable.h"

#include "tests/Common/LocationFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// China places (index: code name):
//   0: 10 北京   1: 755 广东 深圳   2: 24 辽宁 沈阳   3: 24 辽宁 铁岭   4: 410 辽宁 铁岭
//   5: 20 广东 广州   6: 0 安徽 亳州 (no area code)   7: 571 浙江 杭州
// Mobile sections: 138 blocks 0000->0, 0013->1, 5000->7, 9000->1023 (no place);
// 139 blocks 2000->5, 2001->2; 150 without blocks; 186 block 0000->6.
LocationFileBuilder sampleFile() {
    // Block starts rise strictly within each section, as the parser requires. The last block's
    // place 1023 lies past the eight China places, so its lookups come back empty.
    LocationFileBuilder file;
    file.section(138, {{0, 0}, {13, 1}, {5000, 7}, {9000, 1023}})
        .section(139, {{2000, 5}, {2001, 2}})
        .section(150, {})
        .section(186, {{0, 6}});
    // Place indexes are positions in this list. Code 24 is given twice, and the name 辽宁 铁岭 appears
    // under both 24 and 410; the shared-code and cityCode cases depend on this.
    file.china(10, u"北京")
        .china(755, u"广东 深圳")
        .china(24, u"辽宁 沈阳")
        .china(24, u"辽宁 铁岭")
        .china(410, u"辽宁 铁岭")
        .china(20, u"广东 广州")
        .china(0, u"安徽 亳州")
        .china(571, u"浙江 杭州");
    // Code 1 is listed along with 1876, and the names carry blanks and ASCII or full-width
    // brackets for the trimming cases. 852, 853 and 886 are left out so that the built-in
    // fallbacks answer.
    file.international(1, u"美国 (USA)")
        .international(1876, u"牙买加")
        .international(44, u"英 国（UK）")
        .international(9999, u"测试")
        .international(86, u"中国");
    return file;
}

NumberLocationTable parsed(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    auto table = NumberLocationTable::parse(bytes, &error);
    EXPECT_TRUE(table) << error;
    return table ? *table : NumberLocationTable();
}

// Expected answers for one number, first with a China account and then with any other account.
struct LocationCase {
    const char* number;
    const char* chinaAccount;
    const char* otherAccount;
};

class NumberLocationTableTest : public ::testing::Test {
protected:
    NumberLocationTable table = parsed(sampleFile().bytes());
};

// Section 150 is index 2, so its length is 0 and its record list is empty. Record [0][2] is the
// 5000 block of section 138.
TEST_F(NumberLocationTableTest, ReadsEveryRecord) {
    ASSERT_EQ(table.phoneAreaList().size(), 4u);
    EXPECT_EQ(table.phoneAreaList()[0].phoneAreaInt, 138);
    EXPECT_EQ(table.phoneAreaList()[2].lengthInt, 0u);
    ASSERT_EQ(table.chinaPlaces().size(), 8u);
    EXPECT_EQ(table.chinaPlaces()[1].aAttribution, 755);
    EXPECT_EQ(table.chinaPlaces()[1].strCity, u"广东 深圳");
    ASSERT_EQ(table.interPlaces().size(), 5u);
    EXPECT_EQ(table.interPlaces()[1].aAttribution, 1876);
    ASSERT_EQ(table.recordSections().size(), 4u);
    EXPECT_EQ(table.recordSections()[0].size(), 4u);
    EXPECT_EQ(table.recordSections()[0][2].aPhone, 5000);
    EXPECT_EQ(table.recordSections()[0][2].aArea, 7);
    EXPECT_TRUE(table.recordSections()[2].empty());
}

// The seven digits split into a three-digit section prefix and a four-digit part. The answer is
// the place index of the block with the greatest start not above that part, or -1. For 1386000:
// section 138, part 6000, starts 0, 13, 5000 and 9000, so block 5000 and index 7.
TEST_F(NumberLocationTableTest, BinarySearchFindsTheBlockAtOrBelowThePrefix) {
    const std::pair<long long, int> cases[] = {
        {1380000, 0},     // first block, exact
        {1380013, 1},     // exact start
        {1380012, 0},     // between two blocks: the lower one
        {1384999, 1},     // just below the next start
        {1385000, 7},     // exact, middle of the section
        {1386000, 7},     // between
        {1389999, 1023},  // last block, whatever index it holds
        {1391999, -1},    // below the section's first block
        {1392000, 5},
        {1392001, 2},
        {1399999, 2},     // above the last block
        {1500000, -1},    // empty section
        {1501234, -1},
        {1700000, -1},    // no section
        {-1, -1},
        {0, -1},
    };
    for (const auto& [prefix, index] : cases) EXPECT_EQ(table.binarySearch(prefix), index) << prefix;
}

// After 0086, a number beginning with 1 goes through the mobile sections only when it has 11
// digits. One beginning with 0 is a fixed-line number, and its area code is tried at two digits
// before three. The other-account form wraps the same name in 中国(...), and an empty name stays
// empty in both forms.
TEST_F(NumberLocationTableTest, NumbersAfter0086AreChinesePlaces) {
    const LocationCase cases[] = {
        // mobile numbers
        {"008613800138000", "广东 深圳", "中国(广东 深圳)"},
        {"008613800000000", "北京", "中国(北京)"},
        {"008613800120000", "北京", "中国(北京)"},
        {"008613860000000", "浙江 杭州", "中国(浙江 杭州)"},
        {"008613899999999", "", ""},  // block without a place
        {"008613919990000", "", ""},  // below the first block
        {"008613920010000", "辽宁 沈阳", "中国(辽宁 沈阳)"},
        {"008615012345678", "", ""},  // empty section
        {"008617012345678", "", ""},  // no section
        {"00861380013800", "", ""},   // 10 digits
        {"0086138001380000", "", ""}, // 12 digits
        {"00861380", "", ""},         // fewer than 6 after 0086
        // fixed-line numbers: 2-digit code first, then 3-digit
        {"00860100000", "北京", "中国(北京)"},
        {"0086075512345678", "广东 深圳", "中国(广东 深圳)"},
        {"00860208888", "广东 广州", "中国(广东 广州)"},
        {"008602412345678", "辽宁", "中国(辽宁)"},  // shared code: the province
        {"00860410123456", "辽宁 铁岭", "中国(辽宁 铁岭)"},
        {"00860020123456", "", ""},  // second zero
        {"0086099912345", "", ""},   // unknown code
        {"00860755", "", ""},        // too short
        // neither mobile nor fixed line
        {"00862388888888", "", ""},
        {"0086x5512345", "", ""},
        // too short altogether
        {"", "", ""},
        {"00861", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.attribution(c.number, true), c.chinaAccount) << c.number;
        EXPECT_EQ(table.attribution(c.number, false), c.otherAccount) << c.number;
    }
}

// Without 0086, a leading + or any run of zeros is dropped and the code is matched against the
// international list, so 1876 numbers land on code 1 and +86 finds the listed 中国. The listed name
// loses its blanks and everything from its first bracket. 852, 853 and 886 are missing from the
// list, so they get built-in names, prefixed with 中国 for other accounts.
TEST_F(NumberLocationTableTest, OtherNumbersAreCountries) {
    const LocationCase cases[] = {
        {"0014155552671", "美国", "美国"},       // blanks removed, cut before "("
        {"+14155552671", "美国", "美国"},
        {"0018761234567", "美国", "美国"},       // the 1-digit code is tried first
        {"00442071234567", "英国", "英国"},      // cut before the full-width bracket
        {"0099991234567", "测试", "测试"},       // 4-digit code
        {"+8613800138000", "中国", "中国"},      // not written with 0086
        {"0085223456789", "香港", "中国 香港"},  // not in the list: fallbacks
        {"+85323456789", "澳门", "中国 澳门"},
        {"0088623456789", "台湾", "中国 台湾"},
        {"000852234567", "香港", "中国 香港"},   // any number of leading zeros
        {"0852123", "香港", "中国 香港"},
        {"0033123456789", "", ""},
        {"008512345", "", ""},
        {"abcdefgh", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.attribution(c.number, true), c.chinaAccount) << c.number;
        EXPECT_EQ(table.attribution(c.number, false), c.otherAccount) << c.number;
    }
}

// Listed names are trimmed like any others and used as they are for both accounts, so the 中国
// prefix comes only with the built-in fallbacks.
TEST(NumberLocationTableLists, ListedHongKongMacaoTaiwanWinOverTheFallbacks) {
    LocationFileBuilder file;
    file.international(852, u"香 港(HK)").international(853, u"澳门特别行政区").international(886, u"台湾");
    const NumberLocationTable table = parsed(file.bytes());
    for (bool chinaAccount : {true, false}) {
        EXPECT_EQ(table.attribution("0085223456789", chinaAccount), "香港");
        EXPECT_EQ(table.attribution("+85323456789", chinaAccount), "澳门特别行政区");
        EXPECT_EQ(table.attribution("0088623456789", chinaAccount), "台湾");
    }
}

// The cases show every + removed, leading zeros dropped and at most n characters kept. For
// example, 1+2+3 with 2 gives 12, 0012 with 4 gives only 12, and an n of 0 gives an empty string.
TEST(NumberLocationTableLists, InterSubNumberDropsPlusAndLeadingZeros) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"+0085223", 3, "852"}, {"0012", 4, "12"}, {"000", 2, ""},  {"+1", 1, "1"},
        {"85212345", 0, ""},    {"1+2+3", 2, "12"}, {"0044207", 9, "44207"},
    };
    for (const auto& [number, n, expected] : cases)
        EXPECT_EQ(NumberLocationTable::interSubNumber(number, n), expected) << number << " " << n;
}

// cityCode takes a number without 0086, finds its place name and returns the code of the first
// China place with exactly that name. For example, 0410123456 names 辽宁 铁岭, first listed at index 3
// with code 24. A place whose code is 0 gives an empty string.
TEST_F(NumberLocationTableTest, CityCodeIsTheCodeOfTheFirstPlaceWithTheLocationsName) {
    EXPECT_EQ(table.cityCode("13800138000", true), "755");
    EXPECT_EQ(table.cityCode("13800000000", true), "10");
    EXPECT_EQ(table.cityCode("075512345678", true), "755");
    EXPECT_EQ(table.cityCode("0410123456", true), "24");  // first "辽宁 铁岭" is listed under 24
    EXPECT_EQ(table.cityCode("024123456", true), "");     // "辽宁" names no place
    EXPECT_EQ(table.cityCode("18600000000", true), "");   // a place without area code
    EXPECT_EQ(table.cityCode("17000000000", true), "");
    EXPECT_EQ(table.cityCode("", true), "");
    EXPECT_EQ(table.cityCode("13800138000", false), "");  // other accounts: never
}

// The three blocks map digits 0000, 0001 and 0002 of section 138 to the three raw names in order,
// so each expectation reads one name.
TEST(NumberLocationTableNames, ByteOrderMarksAndOddLengths) {
    LocationFileBuilder file;
    file.section(138, {{0, 0}, {1, 1}, {2, 2}});
    file.chinaRaw(10, std::string("\xFE\xFF\x53\x17\x4E\xAC", 6))   // big-endian with mark
        .chinaRaw(21, std::string("\xFF\xFE\x0A\x4E\x77\x6D", 6))   // little-endian with mark
        .chinaRaw(22, std::string("\x29\x59\x25\x6D\x00", 5));      // odd length: last byte unused
    const NumberLocationTable table = parsed(file.bytes());
    EXPECT_EQ(table.attribution("008613800000000", true), "北京");
    EXPECT_EQ(table.attribution("008613800010000", true), "上海");
    EXPECT_EQ(table.attribution("008613800020000", true), "天津");
}

// The builder with nothing added writes a zero section count and two empty lists. This parses to a
// table that still has the built-in fallbacks.
TEST(NumberLocationTableNames, EmptyFileAnswersOnlyTheFallbacks) {
    const NumberLocationTable table = parsed(LocationFileBuilder().bytes());
    EXPECT_EQ(table.attribution("008613800138000", true), "");
    EXPECT_EQ(table.attribution("0086075512345678", true), "");
    EXPECT_EQ(table.attribution("0014155552671", true), "");
    EXPECT_EQ(table.attribution("0085223456789", false), "中国 香港");
}

// --- damaged files --------------------------------------------------------------------------

TEST(NumberLocationTableDamage, EveryTruncationIsRefused) {
    // The whole file must parse first, so each refusal below comes from cutting it. Every shorter
    // length, zero included, must fail with a message.
    const std::vector<std::uint8_t> bytes = sampleFile().bytes();
    ASSERT_TRUE(NumberLocationTable::parse(bytes));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        std::string error;
        EXPECT_FALSE(NumberLocationTable::parse(prefix, &error)) << length;
        EXPECT_FALSE(error.empty());
    }
}

// Overwrites four bytes in place, low byte first, matching the builder's header fields.
void putU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (value >> (8 * i)) & 0xFF;
}

TEST(NumberLocationTableDamage, InconsistentFieldsAreRefused) {
    const std::vector<std::uint8_t> good = sampleFile().bytes();
    struct Damage {
        const char* what;
        void (*apply)(std::vector<std::uint8_t>&);
    };
    // The first section entry sits at byte 2, with its offset at 4 and its length at 8. With 4
    // sections the China count is at 42, the first place's code at 44 and its name length at 46.
    // 0xFFFFFFF0 plus a length of 0x30 wraps past 2^32 to 0x20.
    const Damage damages[] = {
        {"offset wraps past 4 GiB", [](auto& b) { putU32At(b, 4, 0xFFFFFFF0u); putU32At(b, 8, 0x30); }},
        {"offset beyond the end", [](auto& b) { putU32At(b, 4, static_cast<std::uint32_t>(b.size())); }},
        {"length beyond the end", [](auto& b) { putU32At(b, 8, 0x7FFFFFFFu); }},
        {"length not a multiple of 3", [](auto& b) { putU32At(b, 8, 11); }},
        {"too many sections", [](auto& b) { b[0] = 0xFF; b[1] = 0xFF; }},
        {"too many China places", [](auto& b) { b[42] = 0xFF; b[43] = 0xFF; }},
        {"place name past the end", [](auto& b) { b[46] = 0xFF; }},
    };
    ASSERT_EQ(good[42] | (good[43] << 8), 8);  // the China count follows 4 section headers
    for (const Damage& damage : damages) {
        std::vector<std::uint8_t> bytes = good;
        damage.apply(bytes);
        EXPECT_FALSE(NumberLocationTable::parse(bytes)) << damage.what;
    }
}

// Block starts within a section must rise strictly, so both a fall and a repeat are refused.
TEST(NumberLocationTableDamage, BlocksOutOfOrderAreRefused) {
    LocationFileBuilder descending;
    descending.section(138, {{10, 0}, {5, 0}}).china(10, u"北京");
    EXPECT_FALSE(NumberLocationTable::parse(descending.bytes()));
    LocationFileBuilder repeated;
    repeated.section(138, {{10, 0}, {10, 0}}).china(10, u"北京");
    EXPECT_FALSE(NumberLocationTable::parse(repeated.bytes()));
}

// Each byte is flipped with four masks. The file may parse or be refused, but any table that
// parses must get through every lookup. The answers are not checked, and cityCode gets each number
// past its first four characters.
TEST(NumberLocationTableDamage, FlippedBytesNeverBreakTheLookups) {
    const std::vector<std::uint8_t> good = sampleFile().bytes();
    const char* numbers[] = {"008613800138000", "008613920010000", "0086075512345678", "008602412345678",
                             "0014155552671",   "0085223456789",   "0099991234567"};
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            std::vector<std::uint8_t> bytes = good;
            bytes[at] ^= mask;
            const auto table = NumberLocationTable::parse(bytes);
            if (!table) continue;
            for (const char* number : numbers) {
                (void)table->attribution(number, true);
                (void)table->attribution(number, false);
                (void)table->cityCode(number + 4, true);
            }
        }
    }
}

}  // namespace
