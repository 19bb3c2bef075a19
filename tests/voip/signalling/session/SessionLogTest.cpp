// The library's log output: line format, the log file with report-only lines, and the levels
// of session_set_log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/FileBytes.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/TestSandbox.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/SessionLog.h"

namespace fs = std::filesystem;

namespace {

using netphone::test::readFileBytes;

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Setting TZ to UTC before tzset makes the local-time stamp match the wall time set below,
        // so lines read "3:4-5:6:7" with the month printed one past tm_mon.
        setenv("TZ", "UTC", 1);
        tzset();
        // 2026-03-04 05:06:07 UTC
        sandbox_.clock()->setWallTime(std::chrono::system_clock::from_time_t(1772600767));
        // Both shared singletons are reset so that a log file, mask or media engine left by an
        // earlier test cannot change this one.
        SessionLog::shared().reset();
        SessionLibrary::shared().reset();
    }
    void TearDown() override {
        SessionLog::shared().reset();
        SessionLibrary::shared().reset();
    }

    // Supplies the scratch root directory for log files and the settable clock that the log
    // timestamps come from.
    netphone::test::TestSandbox sandbox_{true};
};

TEST(SessionLogLine, Format) {
    std::tm t{};
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // Fields print unpadded as month:day-hour:minute:second; tm_mon 0 prints as 1.
    EXPECT_EQ(core_log_line(CoreLogWarning, "session_init is OK!!", t),
              "1:2-3:4:5 warning-session_init is OK!!\n");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    // The text goes in verbatim, so "%s" is not taken as a format directive.
    EXPECT_EQ(core_log_line(CoreLogReport, "a%sb", t), "12:31-23:59:58 report-a%sb\n");
    const std::pair<int, const char*> names[] = {{1, "debug"},  {2, "message"}, {4, "warning"},
                                                 {8, "error"},  {16, "fatal"},  {64, "report"},
                                                 {3, "unknown"}};
    // Each single-bit level has a name; 3 combines two bits and maps to "unknown".
    for (const auto& [level, name] : names) EXPECT_EQ(core_log_level_name(level), name);
}

TEST_F(SessionLogTest, ReportOnlyFileAppendsAndKeepsOnlyReportLines) {
    const fs::path path = sandbox_.root() / "voip.log";
    // The text written here must survive, which shows the log file is opened for appending.
    std::ofstream(path) << "earlier\n";
    EXPECT_EQ(session_set_log(kSessionLogReportOnly, path.string()), 0);
    EXPECT_EQ(CoreLog::mask(), CoreLogReport);
    // Error and warning lines fall outside the report-only mask and never reach the file.
    core_error("not kept");
    CoreLog::write(CoreLogReport, "single pass:uplink");
    // This line shows up with the "report-" prefix, so event logs are written at report level.
    session_event_log("loss level high");
    session_warning("not kept either");
    SessionLog::shared().closeFile();
    EXPECT_EQ(readFileBytes(path),
              "earlier\n3:4-5:6:7 report-single pass:uplink\n3:4-5:6:7 report-loss level "
              "high\n\n\n");
    // Nothing reaches the file once it is closed.
    CoreLog::write(CoreLogReport, "after close");
    EXPECT_EQ(readFileBytes(path).find("after close"), std::string::npos);
}

TEST_F(SessionLogTest, LevelZeroAndMissingPath) {
    EXPECT_EQ(session_set_log(0, ""), 0);
    // Any non-zero level without a path fails and leaves the mask at its default.
    EXPECT_EQ(session_set_log(kSessionLogReportOnly, ""), -1);
    EXPECT_EQ(session_set_log(4, ""), -1);
    EXPECT_EQ(CoreLog::mask(), CoreLog::kDefaultMask);
}

TEST_F(SessionLogTest, UnopenableFileFallsBackToStandardOutput) {
    const fs::path path = sandbox_.root() / "missing-dir" / "voip.log";
    // A path that cannot be opened still returns 0, and it creates neither the directory nor the
    // file.
    EXPECT_EQ(session_set_log(kSessionLogReportOnly, path.string()), 0);
    EXPECT_FALSE(fs::exists(path));
    CoreLog::write(CoreLogReport, "to standard output");
    SessionLog::shared().closeFile();
}

TEST_F(SessionLogTest, OtherLevelsGoToTheEngineTrace) {
    netphone::test::FakeMediaEngine engine;
    // Levels outside report-only need a media engine, so without one they fail.
    EXPECT_EQ(session_set_log(31, "/tmp/trace"), -1);  // no engine yet
    session_set_media_engine(&engine);
    EXPECT_EQ(session_set_log(31, (sandbox_.root() / "trace").string()), 0);
    EXPECT_EQ(engine.callCount("SetTraceFilter"), 1);
    EXPECT_EQ(engine.callCount("SetTraceFile"), 1);
    engine.setResult("SetTraceFile", -1);
    // A failing SetTraceFile is passed back as -1. Neither this path nor the successful one
    // touches the CoreLog mask.
    EXPECT_EQ(session_set_log(31, (sandbox_.root() / "trace").string()), -1);
    EXPECT_EQ(CoreLog::mask(), CoreLog::kDefaultMask);
    // The fake engine is a local, so it is unregistered before it goes out of scope.
    session_clear_media_engine();
}

}  // namespace
