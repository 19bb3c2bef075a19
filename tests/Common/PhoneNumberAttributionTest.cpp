/*
 * Tests PhoneNumberAttribution, one shared instance that loads a location file from a set path. It
 * loads either on a background queue (loadDataFromFile, then waitUntilLoaded) or in
 * getAttributionData, whose results are ready when it returns. Until a load succeeds it answers
 * nothing. The name form follows an account callback or, by default, the account country kept by
 * PublicFunc. Each test starts and ends with resetForTesting and writes its files into a folder of
 * its own.
 */
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"

#include "tests/Common/LocationFileBuilder.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two blocks in section 138, with 0000 pointing to the first China place and 0013 to the second,
// plus one international entry.
std::vector<std::uint8_t> smallFile() {
    LocationFileBuilder file;
    file.section(138, {{0, 0}, {13, 1}}).china(10, u"北京").china(755, u"广东 深圳").international(44, u"英国");
    return file.bytes();
}

class PhoneNumberAttributionTest : public ::testing::Test {
protected:
    // The instance outlives each test, so its state is reset before use. The folder name joins the
    // process id and the test name, so separate runs and tests do not share files.
    void SetUp() override {
        PhoneNumberAttribution::resetForTesting();
        folder_ = fs::temp_directory_path() / ("number_location_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    // The error_code overload keeps a failed removal from throwing during teardown.
    void TearDown() override {
        PhoneNumberAttribution::resetForTesting();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // The file is truncated on open, so writing the same name again replaces what the next load
    // reads.
    std::string write(const std::vector<std::uint8_t>& bytes, const std::string& name = "upbkAtt.dat") {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    PhoneNumberAttribution& lookup = PhoneNumberAttribution::instance();
    fs::path folder_;
};

// setDataFile alone starts no load, and before a load finishes even the built-in Hong Kong name is
// withheld.
TEST_F(PhoneNumberAttributionTest, AnswersNothingBeforeTheDataIsLoaded) {
    lookup.setDataFile(write(smallFile()));
    EXPECT_FALSE(lookup.bLoadDataing());
    EXPECT_FALSE(lookup.bLoadDataFinished());
    EXPECT_EQ(lookup.getAttribution("008613800138000"), "");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "");  // not even the built-in names
    EXPECT_EQ(lookup.binarySearch(1380013), -1);
    EXPECT_EQ(lookup.getCityCode("13800138000"), "");
}

TEST_F(PhoneNumberAttributionTest, LoadsInTheBackgroundAndThenAnswers) {
    lookup.setDataFile(write(smallFile()));
    lookup.loadDataFromFile();
    lookup.waitUntilLoaded();
    EXPECT_TRUE(lookup.bLoadDataFinished());
    EXPECT_FALSE(lookup.bLoadDataing());
    EXPECT_FALSE(lookup.bLoadDataFailed());
    EXPECT_EQ(lookup.getAttribution("008613800138000"), "广东 深圳");
    EXPECT_EQ(lookup.getAttribution("00442071234567"), "英国");
    EXPECT_EQ(lookup.binarySearch(1380013), 1);
    EXPECT_EQ(lookup.getCityCode("13800138000"), "755");
    EXPECT_EQ(PhoneNumberAttribution::getInterSubNumber("+00852123", 3), "852");
}

// The callback is read at every lookup, so flipping china after the load switches the form at
// once. cityCode gives a code only for a China account.
TEST_F(PhoneNumberAttributionTest, TheAccountPicksTheNameForm) {
    bool china = true;
    lookup.setAccountIsChina([&china] { return china; });
    lookup.setDataFile(write(smallFile()));
    lookup.getAttributionData();
    EXPECT_EQ(lookup.getAttribution("008613800000000"), "北京");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "香港");
    EXPECT_EQ(lookup.getCityCode("13800000000"), "10");
    china = false;
    EXPECT_EQ(lookup.getAttribution("008613800000000"), "中国(北京)");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "中国 香港");
    EXPECT_EQ(lookup.getCityCode("13800000000"), "");
}

// With no callback set, the name form follows PublicFunc's account country, which is China after
// resetAccountCountry.
TEST_F(PhoneNumberAttributionTest, ByDefaultTheAccountHelpersDecideTheNameForm) {
    netphone::test::TestSandbox sandbox;
    PublicFunc::resetAccountCountry();
    lookup.setDataFile(write(smallFile()));
    lookup.getAttributionData();
    EXPECT_EQ(lookup.getAttribution("008613800000000"), "北京");
    PublicFunc::SetAccountCountryCodeAndName(std::string("+44"), std::string("英国"));
    EXPECT_EQ(lookup.getAttribution("008613800000000"), "中国(北京)");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "中国 香港");
    PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    EXPECT_EQ(lookup.getAttribution("008613800000000"), "北京");
    PublicFunc::resetAccountCountry();
}

// Every truncation of the small file, and a missing file, ends in the failed state with neither of
// the other load flags set and every lookup empty.
TEST_F(PhoneNumberAttributionTest, ShortOrMissingFilesLoadNothing) {
    const std::vector<std::uint8_t> bytes = smallFile();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        lookup.setDataFile(write({bytes.begin(), bytes.begin() + length}));
        lookup.getAttributionData();
        ASSERT_TRUE(lookup.bLoadDataFailed()) << length;
        EXPECT_FALSE(lookup.bLoadDataFinished());
        EXPECT_FALSE(lookup.bLoadDataing());
        EXPECT_EQ(lookup.getAttribution("008613800138000"), "") << length;
        EXPECT_EQ(lookup.getAttribution("0085223456789"), "") << length;
    }
    lookup.setDataFile((folder_ / "missing.dat").string());
    lookup.getAttributionData();
    EXPECT_TRUE(lookup.bLoadDataFailed());
    EXPECT_EQ(lookup.getAttribution("008613800138000"), "");
}

// A failed reload drops the table loaded before rather than keeping it.
TEST_F(PhoneNumberAttributionTest, ADamagedReloadForgetsTheEarlierData) {
    lookup.setDataFile(write(smallFile()));
    lookup.getAttributionData();
    ASSERT_EQ(lookup.getAttribution("008613800138000"), "广东 深圳");
    lookup.setDataFile(write({0x01, 0x00}, "short.dat"));
    lookup.getAttributionData();
    EXPECT_EQ(lookup.getAttribution("008613800138000"), "");
}

// Runs under ThreadSanitizer: lookups on this thread while the queue parses the file.
TEST_F(PhoneNumberAttributionTest, LookupsDuringTheLoadSeeNothingOrEverything) {
    // Each round starts another load of the same file while this thread keeps asking. An answer
    // may be empty or complete but never anything else, and after waiting it is complete.
    lookup.setDataFile(write(smallFile()));
    for (int round = 0; round < 20; ++round) {
        lookup.loadDataFromFile();
        for (int i = 0; i < 2000; ++i) {
            const std::string answer = lookup.getAttribution("008613800138000");
            ASSERT_TRUE(answer.empty() || answer == "广东 深圳") << answer;
        }
        lookup.waitUntilLoaded();
        EXPECT_EQ(lookup.getAttribution("008613800138000"), "广东 深圳");
    }
}

// The bundle's own file, generated at build time from libphonenumber and ICU.
TEST_F(PhoneNumberAttributionTest, TheGeneratedBundleFilePlacesKnownNumbers) {
    // No setDataFile here, so the bundle's default file is loaded. The ASSERT message names the
    // file to look for when the load fails.
    bool china = true;
    lookup.setAccountIsChina([&china] { return china; });
    lookup.loadDataFromFile();
    lookup.waitUntilLoaded();
    ASSERT_TRUE(lookup.bLoadDataFinished()) << "upbkAtt.dat missing from the generated bundle";

    EXPECT_EQ(lookup.getAttribution("008613800138000"), "北京");
    EXPECT_EQ(lookup.getAttribution("0086075512345678"), "广东 深圳");
    EXPECT_EQ(lookup.getAttribution("00860101234567"), "北京");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "香港");
    EXPECT_EQ(lookup.getAttribution("+85223456789"), "香港");
    EXPECT_EQ(lookup.getAttribution("0085366123456"), "澳门");
    EXPECT_EQ(lookup.getAttribution("0088622345678"), "台湾");
    EXPECT_EQ(lookup.getAttribution("0014155552671"), "美国");
    EXPECT_EQ(lookup.getAttribution("00442071234567"), "英国");
    EXPECT_EQ(lookup.getCityCode("13800138000"), "10");
    EXPECT_EQ(lookup.getCityCode("075512345678"), "755");

    china = false;
    EXPECT_EQ(lookup.getAttribution("008613800138000"), "中国(北京)");
    EXPECT_EQ(lookup.getAttribution("0086075512345678"), "中国(广东 深圳)");
    EXPECT_EQ(lookup.getAttribution("0085223456789"), "中国 香港");
    EXPECT_EQ(lookup.getCityCode("13800138000"), "");
}

}  // namespace
