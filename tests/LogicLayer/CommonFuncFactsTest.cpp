/*
 * Checks `CommonFunc` helpers against platform fakes: a shared reachability monitor, shared device
 * info, a sandbox clock with a fixed time zone, and a log sink. Network tests install a monitor
 * and clear it with `setShared(nullptr)` when done; device tests reset the shared device info in
 * the fixture destructor. Time tests express each stamp as its distance from "now" and compare
 * that with the seconds since local midnight. Table-driven cases print the failing input with each
 * expectation.
 */
#include "LogicLayer/source/CommonFunc.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Logger.h"
#include "platform/net/Reachability.h"
#include "tests/LogicLayer/LocalWallTime.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ScopedLogSink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CommonFuncNetwork, TypeFromTheConnectivityMonitor) {
    // Wi-Fi maps to 1, any other connection to 2, and none to 0.
    const std::pair<platform::NetworkType, int> table[] = {
        {platform::NetworkType::WiFi, 1},
        {platform::NetworkType::Other, 2},
        {platform::NetworkType::None, 0},
    };
    auto monitor = std::make_shared<platform::FixedReachability>(platform::NetworkType::None);
    platform::Reachability::setShared(monitor);
    for (const auto& [type, expected] : table) {
        monitor->setType(type);
        EXPECT_EQ(CommonFunc::GetCurrentPhoneNetType(), expected);
    }
    platform::Reachability::setShared(nullptr);
}

// Wi-Fi wins over a cellular route that exists at the same time.
TEST(CommonFuncNetwork, WifiEvenWithACellularRoute) {
    netphone::test::TestSandbox sandbox;
    const auto root = sandbox.root();
    // Only wlan0 gets a "wireless" subfolder in the fake net tree; wwan0 has none.
    std::filesystem::create_directories(root / "net" / "wlan0" / "wireless");
    std::filesystem::create_directories(root / "net" / "wwan0");
    const std::string header =
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    const std::string wwan = "wwan0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n";
    const std::string wlan = "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    // "route" lists a default route (destination 00000000) for both interfaces, "route-cellular"
    // only for wwan0, and "route-none" has just the header. The IPv6 table is left empty.
    std::ofstream(root / "route") << header << wwan << wlan;
    std::ofstream(root / "route-cellular") << header << wwan;
    std::ofstream(root / "route-none") << header;
    std::ofstream(root / "ipv6_route");

    const std::pair<const char*, int> table[] = {
        {"route", 1}, {"route-cellular", 2}, {"route-none", 0}};
    for (const auto& [file, expected] : table) {
        platform::Reachability::setShared(std::make_shared<platform::LinuxReachability>(
            (root / file).string(), (root / "ipv6_route").string(), (root / "net").string()));
        EXPECT_EQ(CommonFunc::GetCurrentPhoneNetType(), expected) << file;
    }
    platform::Reachability::setShared(nullptr);
}

class CommonFuncDevice : public ::testing::Test {
protected:
    // Clears the fake device values so they cannot reach a later test.
    ~CommonFuncDevice() override { platform::DeviceInfo::resetShared(); }
};

TEST_F(CommonFuncDevice, HardwareAddressAsUpperCaseColonHex) {
    // Each byte becomes two upper-case hex digits joined by colons, whatever case the input
    // literal uses, e.g. 0x2B becomes "2B" and 0x09 becomes "09".
    platform::DeviceInfo::shared().setHardwareAddress(
        std::array<unsigned char, 6>{0x00, 0x1a, 0x2B, 0xc3, 0xFF, 0x09});
    EXPECT_EQ(CommonFunc::getMacAddress(), "00:1A:2B:C3:FF:09");
}

TEST_F(CommonFuncDevice, NoHardwareAddressGivesNothingAndALogLine) {
    std::vector<std::string> lines;
    const netphone::test::ScopedLogSink logSink(
        [&lines](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    // The interface name is set so the check below can find it in the log line.
    platform::DeviceInfo::shared().setHardwareInterface(std::string("no-such-if0"));
    platform::DeviceInfo::shared().setHardwareAddress(std::nullopt);
    EXPECT_FALSE(CommonFunc::getMacAddress());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no-such-if0"), std::string::npos) << lines.back();
}

TEST_F(CommonFuncDevice, ModelNames) {
    // Identifiers not in the helper's list, the empty string and non-Apple machine names all give
    // "Unknown"; both i386 and x86_64 give "Simulator".
    const std::pair<const char*, const char*> table[] = {
        {"iPhone1,1", "iPhone 2G"},
        {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPod5,1", "iPod Touch (5 Gen)"},
        {"iPad2,4", "iPad 2"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
        {"iPhone6,1", "Unknown"},
        {"", "Unknown"},
        {"aarch64", "Unknown"},
    };
    for (const auto& [identifier, model] : table) {
        platform::DeviceInfo::shared().setMachineIdentifier(std::string(identifier));
        EXPECT_EQ(CommonFunc::platformString(), model) << identifier;
    }
}

// --- relative time text --------------------------------------------------------------------

class CommonFuncTime : public ::testing::Test {
protected:
    // Builds a local wall time, adds the milliseconds, and sets it on the sandbox clock.
    void setNow(int year, int month, int day, int hour, int minute, int second, int millis = 0) {
        const auto wall = logiclayer_test::localWallTime(year, month, day, hour, minute, second) +
                          std::chrono::milliseconds(millis);
        sandbox.clock()->setWallTime(wall);
    }

    netphone::test::TestSandbox sandbox{true};
    netphone::test::ScopedTimeZone zone_{"CST-8"};  // UTC+8 all year, no daylight saving
};

struct StampCase {
    const char* stamp;
    const char* expected;
};

TEST_F(CommonFuncTime, AcrossMidnightAndTheYearEnd) {
    // Worked cases: 09:30 today is e = 1800 < m, so it prints the time. 20:00 yesterday is e =
    // 50400, past m but under m + 86400, so "昨天". A stamp a full day before midnight or earlier
    // prints month and day without leading zeros.
    setNow(2013, 1, 1, 10, 0, 0);  // m = 36000 s since midnight
    const StampCase cases[] = {
        {"2013-01-01 09:30:00", "09:30"},    {"2013-01-01 00:00:01", "00:00"},
        {"2013-01-01 00:00:00", "1月1日"},  // e == m exactly
        {"2012-12-31 23:59:59", "昨天"},     {"2012-12-31 20:00:00", "昨天"},
        {"2012-12-31 00:00:01", "昨天"},     {"2012-12-31 00:00:00", "12月31日"},  // e == m + 86400
        {"2012-12-29 08:00:00", "12月29日"}, {"2012-02-03 10:00:00", "2月3日"},
        {"2013-01-01 11:15:00", "11:15"},  // future stamps read as today
        {"2014-06-30 08:05:00", "08:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonFunc::intervalSinceNow(c.stamp), c.expected) << c.stamp;
    }
}

TEST_F(CommonFuncTime, JustAfterMidnight) {
    // 23:59 yesterday is e = 360, just past m = 300, so it gives "昨天".
    setNow(2013, 3, 10, 0, 5, 0);  // m = 300 s
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-03-10 00:01:00"), "00:01");
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-03-09 23:59:00"), "昨天");
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-03-09 00:00:01"), "昨天");
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-03-09 00:00:00"), "3月9日");  // e == m + 86400
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-03-08 23:59:59"), "3月8日");
}

TEST_F(CommonFuncTime, ClockMovesTheAnswer) {
    setNow(2013, 12, 31, 23, 59, 0);
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-12-31 12:00:00"), "12:00");
    // Two minutes later it is the next day, so the same stamp moves from a time to "昨天", and one
    // more day moves it to a date.
    sandbox.clock()->advance(std::chrono::minutes(2));  // 2014-01-01 00:01
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-12-31 12:00:00"), "昨天");
    sandbox.clock()->advance(std::chrono::hours(24));
    EXPECT_EQ(CommonFunc::intervalSinceNow("2013-12-31 12:00:00"), "12月31日");
}

TEST_F(CommonFuncTime, UnparsableStampsGiveNothing) {
    setNow(2013, 1, 1, 10, 0, 0);
    // Only "YYYY-MM-DD HH:MM:SS" with two-digit fields, nothing after the seconds, a real calendar
    // date, hour below 24 and minute below 60 parses.
    const char* invalid[] = {"",
                             "2013-1-1 10:00:00",
                             "2013-01-01T10:00:00",
                             "2013-01-01 10:00",
                             "2013-01-01 10:00:00 ",
                             "2013-02-30 10:00:00",
                             "2013-13-01 10:00:00",
                             "2013-01-01 24:00:00",
                             "2013-01-01 10:60:00",
                             "abcd-ef-gh ij:kl:mn",
                             "2013-01-01 10:00:0x"};
    for (const char* stamp : invalid) {
        EXPECT_FALSE(CommonFunc::intervalSinceNow(stamp)) << '"' << stamp << '"';
    }
    EXPECT_EQ(CommonFunc::intervalSinceNow("2012-02-29 10:00:00"), "2月29日");  // leap day
}

// --- text tests and hex ----------------------------------------------------------------------

TEST(CommonFuncText, ContainsChinese) {
    // Only code points U+4E00 to U+9FFF count: the neighbours U+4DFF and U+A000 do not, and
    // neither does a four-byte emoji.
    const std::pair<const char*, bool> table[] = {
        {"abc中", true},       {"abc", false},
        {"，。「」", false},  // CJK punctuation, outside the ideograph block
        {"", false},           {"\u4E00", true},
        {"\u9FFF", true},      {"\u4DFF", false},
        {"\uA000", false},     {"\xF0\x9F\x98\x80", false},  // outside the BMP
        {"x\xff\xfe中", true},  // stray bytes do not hide a later ideograph
    };
    for (const auto& [text, expected] : table) {
        EXPECT_EQ(CommonFunc::IsContainChinese(text), expected) << text;
    }
}

TEST(CommonFuncText, PureInteger) {
    // Leading whitespace and one sign are allowed, then digits must run to the end. Trailing
    // spaces, a second sign or a decimal point fail, and length is not limited, as the 20-digit
    // case shows.
    const std::pair<const char*, bool> table[] = {
        {"123", true},    {" -45", true}, {"+7", true},
        {"\t\n12", true}, {"0", true},    {"99999999999999999999", true},
        {"12a", false},   {"", false},    {" ", false},
        {"-", false},     {"12 ", false}, {"1.5", false},
        {"a12", false},   {"--1", false}, {"1 2", false},
    };
    for (const auto& [text, expected] : table) {
        EXPECT_EQ(CommonFunc::IsNSStringPureInt(text), expected) << '"' << text << '"';
    }
}

TEST(CommonFuncHex, ByteToHex) {
    const Bytes bytes = {0x0A, 0xFF};
    EXPECT_EQ(CommonFunc::ByteToHex(bytes.data(), bytes.size()), "0AFF");
    EXPECT_EQ(CommonFunc::ByteToHex(Bytes{0x00, 0x01, 0x9c, 0xe7}), "00019CE7");
    EXPECT_EQ(CommonFunc::ByteToHex(Bytes{}), "");
    // A null pointer gives no result, while an empty vector gives the empty string.
    EXPECT_FALSE(CommonFunc::ByteToHex(nullptr, 0));
}

TEST(CommonFuncHex, HexToByte) {
    // Only 0-9 and A-F pass. The cases use the characters just outside those ranges (':' to '@',
    // '/', 'G'), an odd length ("ABC"), empty input and a leading space, all of which give no
    // result.
    const std::pair<const char*, std::optional<Bytes>> table[] = {
        {"0AFF", Bytes{0x0A, 0xFF}}, {"00", Bytes{0x00}},  {"09AF", Bytes{0x09, 0xAF}},
        {"0aff", std::nullopt},  // lower case is refused
        {"3:", std::nullopt},        {"3;", std::nullopt}, {"<0", std::nullopt},
        {"=0", std::nullopt},        {">0", std::nullopt}, {"?0", std::nullopt},
        {"@0", std::nullopt},        {"G0", std::nullopt}, {"0/", std::nullopt},
        {"ABC", std::nullopt},       {"", std::nullopt},   {" 0A", std::nullopt},
    };
    for (const auto& [text, expected] : table) {
        EXPECT_EQ(CommonFunc::HexToByte(text), expected) << '"' << text << '"';
    }
    EXPECT_FALSE(CommonFunc::HexToByte(static_cast<const char*>(nullptr)));

    // All 256 byte values must survive a round trip through `ByteToHex` and back.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(CommonFunc::HexToByte(CommonFunc::ByteToHex(all)), all);
}

}  // namespace
