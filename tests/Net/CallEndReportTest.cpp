// The end of a call through to the report upload: the soft phone over the whole library and
// the local operator's SIP server, with the report upload as its report delegate and the
// operator's report service behind it. A hang-up is reported at the user's level; the upload
// keeps that report when its level asks for it, with the call's flow log as detail.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/BugReportController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "tests/support/RowNames.h"
#include "tests/support/softphone/SoftPhoneSipServerTest.h"
#include "tests/voip/signalling/session/SessionRecorder.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;

namespace {

// The report service's routes: the control route switches uploads on, and the list route receives
// uploaded reports.
constexpr char kControlRoute[] = "/reportcontrol.action";
constexpr char kListRoute[] = "/reportlist.action";
// The longest each wait below lasts before the test fails.
constexpr auto kWait = 10s;

// Takes the key first and the value second, the reverse of SetLocalDataString's argument order.
void store(const char* key, const std::string& value) { CommonFunc::SetLocalDataString(value, key); }

// Hands each report to the report upload, as the application does, and counts them.
class Observer : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    // State events go only to the recorder, which waitForState polls.
    void softPhoneCallBack(int event, int state, const std::string& description, int reason) override {
        recorder.stateCallback()(event, state, description, reason);
    }
    // The controller is called before the recorder, so once waitForReports sees a report the
    // controller has already kept or dropped it.
    void softPhoneReportWithLevel(int level, const std::string& detail, const std::string& summary) override {
        BugReportController::instance().softPhoneReportWithLevel(level, detail, summary);
        recorder.reportCallback()(summary, detail, level);
    }
    sessiontest::SessionRecorder recorder;
};

struct LevelCase {
    const char* name;
    int level;  // the report upload's lowest level kept
    bool kept;
};

// Lets gtest print a case by its name.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class CallEndReportTest : public netphone::test::SoftPhoneSipServerTest,
                          public ::testing::WithParamInterface<LevelCase> {
protected:
    CallEndReportTest() : SoftPhoneSipServerTest("8613800000033") {}

    // The filter lists hold only the stored brand and platform, so only the level decides whether
    // the hang-up report is kept. The phone starts with the observer as both of its delegates. The
    // SIP server starts only after the first state has arrived.
    void SetUp() override {
        ASSERT_TRUE(reportService_.start());
        store(setting_key::kBrandid, "vaso");
        store(setting_key::kPhoneType, "linux");
        store(setting_key::kVersion, "2.1.0");
        store(setting_key::zqid, "10001");
        store("phone", "13800138000");
        store(BugReportController::kReportServiceAddress, reportService_.baseUrl());
        store(BugReportController::kReportBrandList, "vaso");
        store(BugReportController::kReportPlatformList, "linux");
        platform::Reachability::setShared(network_);
        BugReportController::resetForTesting();
        ASSERT_EQ(startPhone(observer_, observer_), 0);
        ASSERT_TRUE(observer_->recorder.waitForStates(1));
        ASSERT_NO_FATAL_FAILURE(startServer());
    }
    void TearDown() override {
        // The base class's teardown runs before the controller, HTTP client and reachability are
        // reset.
        SoftPhoneSipServerTest::TearDown();
        BugReportController::resetForTesting();
        platform::HttpClient::resetShared();
        platform::Reachability::setShared(nullptr);
    }

    // The report control allows uploads, as the operator's service answers by default.
    void allowUploads() {
        reportService_.scriptOnce(kControlRoute, HttpServerReply::json(R"({"result":0,"upflag":0,"size":0})"));
        BugReportController::instance().getBugReportConfigure();
        // Waits for the switch itself rather than for the request, since uploads depend on the
        // answer having been handled.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [] { return BugReportController::instance().isUpload(); }, kWait));
    }

    std::vector<operator_sim::RecordedRequest> uploads() const {
        std::vector<operator_sim::RecordedRequest> found;
        for (const auto& request : reportService_.requests())
            if (request.route == kListRoute) found.push_back(request);
        return found;
    }

    // Polls the recorded states every 5 ms and returns false if the pair has not appeared within
    // kWait.
    bool waitForState(int event, int state) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& s : observer_->recorder.states())
                if (s.event == event && s.state == state) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Registers, calls, waits for the answer and hangs up here.
    void callAndHangUp() {
        SoftPhoneController& phone = SoftPhoneController::share();
        phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
        phone.setUserId(user_);
        phone.setUserPwd(kPassword);
        ASSERT_EQ(phone.sp_register_login(), 0);
        // Each step waits for its event and state pair before the next action is taken.
        ASSERT_TRUE(waitForState(1, 1));
        ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
        ASSERT_TRUE(waitForState(3, 4));
        ASSERT_EQ(phone.sp_hangup_call(), 0);
        ASSERT_TRUE(waitForState(5, 1));
        // Waits until the report raised by the hang-up has reached the controller.
        ASSERT_TRUE(observer_->recorder.waitForReports(1));
    }

    operator_sim::HttpApiServer reportService_;
    std::shared_ptr<platform::FixedReachability> network_ =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    std::shared_ptr<Observer> observer_ = std::make_shared<Observer>();
};

// The hang-up is always raised at level 1. Level 0 keeps it and level 2 drops it.
TEST_P(CallEndReportTest, HangUpReportIsKeptWhenTheLevelAsksForIt) {
    const LevelCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(allowUploads());
    BugReportController::instance().setLevel(c.level);
    ASSERT_NO_FATAL_FAILURE(callAndHangUp());
    const auto raised = observer_->recorder.reports();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].level, 1);

    const auto kept = BugReportController::instance().callReports();
    // When the report was dropped, an upload has nothing to send, even after 300 ms.
    if (!c.kept) {
        EXPECT_TRUE(kept.empty());
        BugReportController::instance().uploadReport();
        platform::RunLoop::main().runUntil([] { return false; }, 300ms);
        EXPECT_TRUE(uploads().empty());
        return;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].category, "sp_call");
    EXPECT_EQ(kept[0].summary, "Call ended");
    // The detail is the call's flow log: it starts with "(S)INVITE" and ends with "(E)Call ended".
    EXPECT_EQ(kept[0].detail.rfind("(S)INVITE", 0), 0u) << kept[0].detail;
    const std::string endLine = "(E)Call ended";
    ASSERT_GE(kept[0].detail.size(), endLine.size());
    EXPECT_EQ(kept[0].detail.substr(kept[0].detail.size() - endLine.size()), endLine) << kept[0].detail;

    // The call screen's close uploads it on Wi-Fi.
    BugReportController::instance().uploadReport();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !uploads().empty(); }, kWait));
    const auto list = nlohmann::json::parse(uploads()[0].request.formValue("list").value_or("[]"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["summary"], "Call ended");
    // The uploaded detail must equal the kept detail exactly, as it was before form encoding.
    EXPECT_EQ(list[0]["detail"], kept[0].detail);
}

INSTANTIATE_TEST_SUITE_P(Levels, CallEndReportTest,
                         ::testing::Values(LevelCase{"LevelZeroKeepsIt", 0, true},
                                           LevelCase{"DefaultLevelTwoDropsIt", 2, false}),
                         netphone::test::RowName{});

}  // namespace
