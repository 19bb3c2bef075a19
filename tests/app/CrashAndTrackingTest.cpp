// The crash hand-off (its report reaches the report service with the escaped exception text
// and the device summary) and the channel-tracking ping against the in-process operator.
#include "LogicLayer/source/CommonFunc.h"
#include "Net/BugReportController.h"
#include "platform/device/DeviceInfo.h"
#include "tests/app/AppTestFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A key of 32 lowercase hex characters: the form the tracking ping puts into its path, unlike the
// keys rejected in the last test.
constexpr char kKey[] = "0123456789abcdef0123456789abcdef";

class CrashAndTrackingTest : public AppTest {
protected:
    // Returns a copy of every recorded request whose route starts with the prefix; rfind from
    // position 0 matches only at the start.
    std::vector<operator_sim::RecordedRequest> routed(const std::string& prefix) const {
        std::vector<operator_sim::RecordedRequest> found;
        for (const auto& recorded : server.requests())
            if (recorded.route.rfind(prefix, 0) == 0) found.push_back(recorded);
        return found;
    }
};

// Unreserved characters (letters, digits, "-._~") pass unchanged, every other byte becomes %XX in
// uppercase hex, and non-ASCII text is escaped byte by byte in UTF-8, so the two characters in the
// last row give six escapes.
TEST(StringEncodeString, EscapesEveryReservedCharacterAsUtf8) {
    struct Row {
        const char* text;
        const char* escaped;
    } rows[] = {
        {"", ""},
        {"Az09-._~", "Az09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\n\"<>", "a%20b%0A%22%3C%3E"},
        {"崩溃", "%E5%B4%A9%E6%BA%83"},
    };
    // Streaming the input text names the failing row.
    for (const auto& row : rows)
        EXPECT_EQ(DalmoClientAppDelegate::stringEncodeString(row.text), row.escaped) << row.text;
}

TEST_F(CrashAndTrackingTest, ACrashReportReachesTheReportServiceBeforeOnCrashReturns) {
    platform::DeviceInfo::shared().setMachineIdentifier("iPhone5,2");
    auto& app = launch();
    // Uploads must be on before the crash, or onCrash would send nothing, as the next test shows.
    ASSERT_TRUE(pumpUntil([] { return BugReportController::instance().isUpload(); })) << "uploads allowed by default";

    // The message mixes spaces, '&', '%' and quotes, so the detail check also covers escaping.
    const std::runtime_error crash("NSRangeException: index 3 beyond [0 .. 2] & 100% 'lost'");
    // Because onCrash blocks until its upload is done, the requests can be read without pumping.
    app.onCrash(&crash);  // waits for its own upload

    const auto uploads = routed("/reportlist.action");
    ASSERT_EQ(uploads.size(), 1u);
    // With value_or("[]"), a missing form field fails the size check instead of throwing in the
    // parser.
    const auto list = nlohmann::json::parse(uploads[0].request.formValue("list").value_or("[]"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["category"], "client_crash");
    EXPECT_EQ(list[0]["detail"], DalmoClientAppDelegate::stringEncodeString(crash.what()));
    EXPECT_EQ(list[0]["summary"], DalmoClientAppDelegate::stringEncodeString(CommonFunc::platformString()) + "_NO");
    // Ensures the machine identifier set above maps to a model, so the summary is not compared
    // against the fallback name.
    EXPECT_NE(CommonFunc::platformString(), "Unknown") << "a known model names itself";
}

TEST_F(CrashAndTrackingTest, NoExceptionOrUploadsOffSendsNothing) {
    auto& app = launch();
    ASSERT_TRUE(pumpUntil([] { return BugReportController::instance().isUpload(); }));
    // A null exception must send nothing even while uploads are allowed.
    app.onCrash(nullptr);

    // This configuration reply turns uploads off, as the pumpUntil below waits to observe.
    server.scriptAlways("/reportcontrol.action", operator_sim::HttpServerReply::json(R"({"result":0,"upflag":1,"size":0})"));
    BugReportController::instance().getBugReportConfigure();
    ASSERT_TRUE(pumpUntil([] { return !BugReportController::instance().isUpload(); }));
    const std::runtime_error crash("boom");
    app.onCrash(&crash);  // returns at once: nothing to wait for
    // The pause and drain give a stray upload time to arrive before the check that none did.
    std::this_thread::sleep_for(100ms);
    ui.drain();
    EXPECT_TRUE(routed("/reportlist.action").empty());
}

TEST_F(CrashAndTrackingTest, TheChannelTrackingPingCarriesTheDeviceNameAndAddress) {
    // The same address is expected back in uppercase, colon-separated form.
    platform::DeviceInfo::shared().setHardwareAddress(std::array<unsigned char, 6>{0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e});
    auto& app = launch();
    CommonFunc::SetLocalDataString(std::string(kKey), DalmoClientAppDelegate::kChannelTrackingKey);
    app.trackChannelMonitor();
    ASSERT_TRUE(pumpUntil([this] { return !routed("/ping/").empty(); }));

    const auto pings = routed("/ping/");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].request.method, "GET");
    // The key sits verbatim between "/ping/" and a trailing slash.
    EXPECT_EQ(pings[0].request.path, std::string("/ping/") + kKey + "/");
    EXPECT_EQ(pings[0].request.queryValue("devicename"), platform::DeviceInfo::shared().deviceName());
    EXPECT_EQ(pings[0].request.queryValue("mac"), "02:1A:2B:3C:4D:5E");
}

TEST_F(CrashAndTrackingTest, AKeyOfAnotherFormIsNeverPutInThePath) {
    auto& app = launch();
    // Keys with a non-hex character, uppercase letters, a path and query, or only 16 characters:
    // none may produce a ping.
    for (const char* key : {"0123456789abcdef0123456789abcdeg", "0123456789ABCDEF0123456789ABCDEF", "../../mobile/login?uid=1&x=0123456", "0123456789abcdef"}) {
        CommonFunc::SetLocalDataString(std::string(key), DalmoClientAppDelegate::kChannelTrackingKey);
        app.trackChannelMonitor();
    }
    // A valid key afterwards arrives alone.
    CommonFunc::SetLocalDataString(std::string(kKey), DalmoClientAppDelegate::kChannelTrackingKey);
    app.trackChannelMonitor();
    ASSERT_TRUE(pumpUntil([this] { return !routed("/ping/").empty(); }));
    // This waits long enough for any late ping from a rejected key to show up.
    std::this_thread::sleep_for(100ms);
    ui.drain();
    const auto requests = server.requests();
    std::size_t pings = 0;
    for (const auto& recorded : requests) {
        pings += recorded.route.rfind("/ping/", 0) == 0;
        // The path-like key must never reach the login route.
        EXPECT_NE(recorded.route, "/mobile/login");
    }
    EXPECT_EQ(pings, 1u);
}

}  // namespace
