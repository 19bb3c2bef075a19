// The launch's settings work without screens: the host of a server address, the SIM card's
// country, and the account country the launch picks.
#include "app/LaunchSettings.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The host is kept without scheme, user info, port, path or query, and IPv6 brackets stay. A
// string with no scheme is returned whole. An empty host or an empty string gives nullopt.
TEST(LaunchSettingsTest, HostOfAnAddress) {
    struct Case {
        const char* address;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {"http://127.0.0.1:18060", "127.0.0.1"},
        {"http://api.example.net/mobile/", "api.example.net"},
        {"https://user@host.example:443/x?y", "host.example"},
        {"http://[::1]:8080/", "[::1]"},
        {"host-only", "host-only"},
        {"http://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(launch::hostOfAddress(c.address), c.host) << c.address;
}

struct CountryCase {
    const char* name;
    // nullopt rows pass no stored value. The case is then decided by mcc, the carrier code given
    // to the device.
    std::optional<std::string> storedCode;
    std::optional<std::string> storedName;
    std::string mcc;
    // Expected result of currentMccCountry for this mcc, which is then passed to
    // setAccountCountry.
    int mccCountry;
    std::string code;
    std::string countryName;
};

class AccountCountryTest : public ::testing::TestWithParam<CountryCase> {
protected:
    // Device info and account country are shared, so both are reset before and after each case.
    // The sandbox holds the local data.
    void SetUp() override {
        platform::DeviceInfo::resetShared();
        PublicFunc::resetAccountCountry();
    }
    void TearDown() override {
        platform::DeviceInfo::resetShared();
        PublicFunc::resetAccountCountry();
    }
    netphone::test::TestSandbox sandbox;
};

TEST_P(AccountCountryTest, StoredCountryElseTheSimCardsCountry) {
    const auto& c = GetParam();
    CommonFunc::SetLocalDataString(c.storedCode, setting_key::countrycode);
    CommonFunc::SetLocalDataString(c.storedName, setting_key::countryname);
    platform::DeviceInfo::shared().setCarrier(c.mcc, "");
    const int mccCountry = launch::currentMccCountry();
    EXPECT_EQ(mccCountry, c.mccCountry);
    // Besides setting the account country, this writes the chosen code back to local data, as the
    // last check shows.
    launch::setAccountCountry(mccCountry);
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), c.code);
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), c.countryName);
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::countrycode), c.code);
}

// A stored code and name are kept together. A stored code without a name is dropped, and the SIM
// result decides, as with nothing stored. Result 0, from an unlisted code or no SIM, gives the
// same country as result 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountCountryTest,
    ::testing::Values(CountryCase{"StoredCodeAndName", "+852", "香港", "460", 1, "+852", "香港"},
                      CountryCase{"CodeWithoutNameChinaSim", "+852", std::nullopt, "460", 1, "+86", "中国"},
                      CountryCase{"Mcc460", std::nullopt, std::nullopt, "460", 1, "+86", "中国"},
                      CountryCase{"Mcc311", std::nullopt, std::nullopt, "311", 2, "+1", "美国"},
                      CountryCase{"Mcc234", std::nullopt, std::nullopt, "234", 0, "+1", "美国"},
                      CountryCase{"NoSim", std::nullopt, std::nullopt, "", 0, "+1", "美国"}),
    netphone::test::RowName{});

TEST(LaunchSettingsTest, CredentialsAbsentOrEmpty) {
    netphone::test::TestSandbox sandbox;
    EXPECT_TRUE(launch::needsRegistration());
    EXPECT_TRUE(launch::credentialsNeverStored());
    // Storing an empty id still needs registration. From then on the credentials count as stored,
    // though empty.
    CommonFunc::SetLocalDataString(std::string(), setting_key::zqid);
    EXPECT_TRUE(launch::needsRegistration());
    EXPECT_FALSE(launch::credentialsNeverStored()) << "an empty id is stored, not absent";
    CommonFunc::SetLocalDataString(std::string("10001"), setting_key::zqid);
    // An id without a password still needs registration. Only both together clear it.
    EXPECT_TRUE(launch::needsRegistration());
    CommonFunc::SetLocalDataString(std::string("123456"), setting_key::zqpsw);
    EXPECT_FALSE(launch::needsRegistration());
}

}  // namespace

namespace {

// The program's --server: the services the configuration places on its server follow it; those
// on other servers stay.
TEST(LaunchSettingsTest, AnotherServerCarriesTheServicesOfTheConfiguredOne) {
    netphone::test::TestSandbox sandbox;
    // With a main-server override, addresses on the configured server move to port 4567. Each
    // keeps its own path and trailing-slash form, and kAppReviewHost keeps only host and port.
    // Addresses on other servers stay.
    launch::initClientConfigure(platform::Bundle::main(), {std::string("http://127.0.0.1:4567/")});
    const auto stored = [](const char* key) { return ServerRequestSettings::configurationValue(key); };
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kServerAddress), "http://127.0.0.1:4567/");
    EXPECT_EQ(stored("kMobileSiteAddress"), "http://127.0.0.1:4567");
    EXPECT_EQ(stored("kNumberServiceAddress"), "http://127.0.0.1:4567");
    EXPECT_EQ(stored("kAppStoreLookupAddress"), "http://127.0.0.1:4567/");
    EXPECT_EQ(stored("kShareInviteSite"), "http://127.0.0.1:4567/i");
    EXPECT_EQ(stored("kAppReviewHost"), "127.0.0.1:4567");
    EXPECT_EQ(stored("kContactBackupAddress"), "http://127.0.0.1:2011") << "another server";
    EXPECT_EQ(stored("kSinaWeiboAddress"), "http://127.0.0.1:18062/sina") << "another server";
}

// The program's --contact-backup and --social: each server carries the configured addresses on
// it, and only those.
TEST(LaunchSettingsTest, TheContactBackupAndSocialServersFollowTheirOwnAddresses) {
    netphone::test::TestSandbox sandbox;
    // The override slots are main server, contact backup and social, in that order. nullopt leaves
    // the main server as configured. The social base's trailing slash is dropped before each
    // network's path is appended.
    launch::initClientConfigure(platform::Bundle::main(),
                                {std::nullopt, std::string("http://127.0.0.1:4001"), std::string("http://127.0.0.1:4002/")});
    const auto stored = [](const char* key) { return ServerRequestSettings::configurationValue(key); };
    EXPECT_EQ(CommonFunc::GetLocalDataString("kContactBackupAddress"), "http://127.0.0.1:4001");
    EXPECT_EQ(stored("kSinaWeiboAddress"), "http://127.0.0.1:4002/sina");
    EXPECT_EQ(stored("kTencentWeiboAddress"), "http://127.0.0.1:4002/tencent");
    EXPECT_EQ(stored("kRenrenAddress"), "http://127.0.0.1:4002/renren");
    EXPECT_EQ(stored("kQZoneSharePage"), "http://127.0.0.1:4002");
    EXPECT_EQ(stored("kMobileSiteAddress"), "http://127.0.0.1:18060") << "the API server's stays";
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kServerAddress), "http://127.0.0.1:18060");
}

TEST(LaunchSettingsTest, WithoutAnotherServerTheConfigurationStands) {
    netphone::test::TestSandbox sandbox;
    // Without an override list, the mobile site stays at the configured server's address.
    launch::initClientConfigure(platform::Bundle::main());
    EXPECT_EQ(ServerRequestSettings::configurationValue("kMobileSiteAddress"), "http://127.0.0.1:18060");
}

}  // namespace
