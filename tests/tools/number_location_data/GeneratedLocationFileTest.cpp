// The bundle's generated upbkAtt.dat against what libphonenumber's public geocoder and ICU
// say for the same numbers: every 7-digit mobile prefix of every section, every area code,
// every calling code.
#include "Common/NumberLocationTable.h"
#include "tools/number_location_data/ChinaPlaceName.h"
#include "tools/number_location_data/LocationDataBuilder.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace pn = i18n::phonenumbers;

// Reads the whole file named by the build-time NETPHONE_UPBKATT_FILE into bytes and hands them to
// NumberLocationTable::parse; a stream that failed to open simply reads as no bytes.
std::optional<NumberLocationTable> generatedTable() {
    std::ifstream in(NETPHONE_UPBKATT_FILE, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return NumberLocationTable::parse(bytes);
}

class GeneratedLocationFileTest : public ::testing::Test {
protected:
    // The file is parsed once for the whole suite and held through a raw pointer, so every test
    // shares one table; TearDownTestSuite frees it.
    static void SetUpTestSuite() { table_ = new std::optional<NumberLocationTable>(generatedTable()); }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }

    // Dereferences both the pointer and the optional, which is why each test first asserts that
    // *table_ holds a value.
    const NumberLocationTable& table() const { return **table_; }

    // The place name the file should give for a Chinese number: one city by its name,
    // several cities by their province.
    std::string expectedPlace(std::uint64_t nationalNumber) const {
        pn::PhoneNumber number;
        number.set_country_code(86);
        number.set_national_number(nationalNumber);
        // The description is requested in Chinese for region CN, so it comes in the form
        // ChinaPlaceName parses.
        const std::string description = geocoder_.GetDescriptionForValidNumber(number, icu::Locale("zh"), "CN");
        if (description == "中国") return "";  // the geocoder's answer for a number it cannot place
        const auto names = ChinaPlaceName::placeNames(description);
        if (names.empty()) return "";
        // One name is returned as it is. Several cities, such as a prefix shared by Shenyang and
        // Tieling, collapse to the province alone.
        return names.size() == 1 ? names.front() : ChinaPlaceName::provinceOf(description);
    }

    static std::optional<NumberLocationTable>* table_;
    pn::PhoneNumberOfflineGeocoder geocoder_;
};

std::optional<NumberLocationTable>* GeneratedLocationFileTest::table_ = nullptr;

TEST_F(GeneratedLocationFileTest, Loads) {
    ASSERT_TRUE(*table_) << "generated upbkAtt.dat missing or unreadable";
    EXPECT_GE(table().phoneAreaList().size(), 30u);
    EXPECT_GE(table().chinaPlaces().size(), 300u);
    EXPECT_GE(table().interPlaces().size(), 190u);
}

TEST_F(GeneratedLocationFileTest, EveryMobilePrefixIsPlacedAsTheGeocoderPlacesIt) {
    ASSERT_TRUE(*table_);
    std::size_t placed = 0;
    for (const auto& area : table().phoneAreaList()) {
        for (int rest = 0; rest <= 9999; ++rest) {
            // A section value is the first digits of a mobile number, and appending four more
            // gives a 7-digit prefix; for example, section 138 with rest 12 gives 1380012.
            const std::uint64_t prefix = area.phoneAreaInt * 10000ull + rest;
            // Four trailing zeros make an 11-digit national number, such as 13800120000, dialled
            // with 0086. expectedPlace is given the same number as an integer.
            const std::string number = "0086" + std::to_string(prefix) + "0000";
            const std::string expected = expectedPlace(prefix * 10000);
            // ASSERT rather than EXPECT stops at the first mismatch instead of reporting one per
            // prefix. With true, attribution gives the bare place, or an empty string where the
            // geocoder cannot place the number.
            ASSERT_EQ(table().attribution(number, true), expected) << number;
            if (!expected.empty()) {
                ++placed;
                // With false, a placed number is wrapped in the country name and parentheses.
                ASSERT_EQ(table().attribution(number, false), "中国(" + expected + ")") << number;
            }
        }
    }
    // Guards against a table or geocoder that places almost nothing, which would let the loop pass
    // trivially.
    EXPECT_GT(placed, 300000u);
}

TEST_F(GeneratedLocationFileTest, EveryAreaCodeIsPlacedAsTheGeocoderPlacesIt) {
    ASSERT_TRUE(*table_);
    std::set<int> codes;
    // A zero aAttribution marks a place with no area code, and the set removes codes that several
    // places share.
    for (const auto& place : table().chinaPlaces())
        if (place.aAttribution != 0) codes.insert(place.aAttribution);
    for (int code : codes) {
        // Two-digit codes such as 10 or 20 get an 8-digit local part and longer ones a 7-digit
        // part, so 755 gives 7557654321.
        const std::string local = code < 100 ? "87654321" : "7654321";
        const std::string number = "00860" + std::to_string(code) + local;
        // The geocoder takes the national number without the leading 0, while the dialled string
        // keeps it after 0086.
        const std::string expected = expectedPlace(std::stoull(std::to_string(code) + local));
        EXPECT_FALSE(expected.empty()) << number;
        EXPECT_EQ(table().attribution(number, true), expected) << number;
    }
}

TEST_F(GeneratedLocationFileTest, CityCodesLeadBackToTheNumbersPlace) {
    ASSERT_TRUE(*table_);
    const std::pair<const char*, const char*> cases[] = {
        {"13800138000", "10"}, {"075512345678", "755"}, {"13912345678", "519"}, {"02012345678", "20"},
    };
    // cityCode gives the area code of the number's place as a string, and a mobile number leads to
    // its city's code too.
    for (const auto& [number, code] : cases) EXPECT_EQ(table().cityCode(number, true), code) << number;
}

TEST_F(GeneratedLocationFileTest, EveryCallingCodeNamesItsCountry) {
    ASSERT_TRUE(*table_);
    std::set<int> codes;
    pn::PhoneNumberUtil::GetInstance()->GetSupportedCallingCodes(&codes);
    for (int code : codes) {
        if (code == 86) continue;  // "0086" numbers are Chinese numbers, placed by city
        const std::string number = "00" + std::to_string(code) + "23456789";
        // The expected country name comes from LocationDataBuilder itself, except for 852, 853 and
        // 886, for which the test expects a fixed region name instead.
        std::string expected = LocationDataBuilder::countryName(code);
        if (code == 852) expected = "香港";
        if (code == 853) expected = "澳门";
        if (code == 886) expected = "台湾";
        EXPECT_EQ(table().attribution(number, true), expected) << number;
    }
    // Two checks independent of countryName. With false, a foreign number still gives only the
    // country name and no parentheses.
    EXPECT_EQ(table().attribution("0014155552671", true), "美国");
    EXPECT_EQ(table().attribution("0081312345678", false), "日本");
}

}  // namespace
