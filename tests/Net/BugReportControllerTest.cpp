// Report upload against the local operator's report service: the filter, the report control,
// the upload at a call's end (Wi-Fi only) and the crash upload.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/BugReportController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;
using platform::NetworkType;

namespace {

// The report service's routes: the control route switches uploads on or off, and the list route
// receives the uploaded reports.
constexpr char kControlRoute[] = "/reportcontrol.action";
constexpr char kListRoute[] = "/reportlist.action";

// Takes the key first and the value second, the reverse of SetLocalDataString's argument order.
void store(const char* key, const std::string& value) { CommonFunc::SetLocalDataString(value, key); }

class BugReportTest : public ::testing::Test {
protected:
    // The server starts first because its baseUrl is stored as the report service address. The
    // brand list holds "vaso" and the platform list holds "linux", so the stored defaults pass the
    // filter. The controller is reset after the settings are stored.
    BugReportTest() {
        EXPECT_TRUE(server.start());
        store(setting_key::kBrandid, "vaso");
        store(setting_key::kPhoneType, "linux");
        store(setting_key::kVersion, "2.1.0");
        store(setting_key::zqid, "10001");
        store("phone", "13800138000");
        store(BugReportController::kReportServiceAddress, server.baseUrl());
        store(BugReportController::kReportBrandList, "tuvo,vaso,kc");
        store(BugReportController::kReportPlatformList, "iphone,iphone-app,linux");
        platform::Reachability::setShared(network);
        BugReportController::resetForTesting();
    }
    // Resets the singleton controller, the shared HTTP client and the shared reachability, so the
    // next test sees none of this test's state.
    ~BugReportTest() override {
        BugReportController::resetForTesting();
        platform::HttpClient::resetShared();
        platform::Reachability::setShared(nullptr);
    }

    BugReportController& controller() { return BugReportController::instance(); }

    // Sends the report control with this answer and waits until it has been handled.
    void control(HttpServerReply answer) {
        // The scripted answer is used for exactly one request on the control route.
        server.scriptOnce(kControlRoute, std::move(answer));
        // The count is taken before the call, so the wait below is for this request and not an
        // earlier one.
        const std::size_t before = server.requestCount();
        controller().getBugReportConfigure();
        ASSERT_TRUE(server.waitForRequests(before + 1, 10s));
        // The answer is handled on the main loop, after the request was recorded.
        platform::RunLoop::main().runUntil([] { return platform::HttpClient::shared().transferCount() == 0; }, 10s);
        // Runs any main-loop work still queued after the transfer count dropped to zero.
        platform::RunLoop::main().runPending();
    }
    // Result 0 with upflag 0 turns uploads on, as the switch cases below show. Size 0 means any
    // length is kept.
    void allowUploads() { control(HttpServerReply::json(R"({"result":0,"upflag":0,"size":0})")); }

    std::vector<operator_sim::RecordedRequest> uploads() const {
        std::vector<operator_sim::RecordedRequest> found;
        for (const auto& request : server.requests())
            if (request.route == kListRoute) found.push_back(request);
        return found;
    }
    // Runs the main loop while it waits. Returns false if fewer than count uploads have arrived
    // after 10 s.
    bool waitForUploads(std::size_t count) {
        return platform::RunLoop::main().runUntil([&] { return uploads().size() >= count; }, 10s);
    }

    netphone::test::TestSandbox sandbox;
    operator_sim::HttpApiServer server;
    // Starts on Wi-Fi. Tests switch the network type through setType on this same object.
    std::shared_ptr<platform::FixedReachability> network =
        std::make_shared<platform::FixedReachability>(NetworkType::WiFi);
};

// Each case resets the controller, sets the four filters and raises one report. The report is kept
// only if its level is keepable and the brand, platform, version and length all match. In "brand
// substring", "xx,avasob" still keeps the report because it contains "vaso". An empty version acts
// like "*". Size 100 keeps exactly 100 characters but not 101, so the limit is inclusive, and size
// 0 keeps any length.
TEST_F(BugReportTest, FilterTable) {
    struct Case {
        const char* name;
        std::string brand, pv, v;
        int level;  // the soft phone's level
        int size;
        std::size_t characters;
        bool kept;
    };
    const Case cases[] = {
        {"defaults: other failure", "vaso", "linux", "2.1.0", 4, 0, 10, true},
        {"caller-visible failure is never kept", "vaso", "linux", "2.1.0", 1, 0, 10, false},
        {"engine information", "vaso", "linux", "2.1.0", 2048, 0, 10, false},
        {"brand *", "*", "linux", "2.1.0", 4, 0, 10, true},
        {"brand substring", "xx,avasob", "linux", "2.1.0", 4, 0, 10, true},
        {"brand absent from the list", "tuvo,kc", "linux", "2.1.0", 4, 0, 10, false},
        {"platform *", "vaso", "*", "2.1.0", 4, 0, 10, true},
        {"platform absent", "vaso", "iphone,iphone-app", "2.1.0", 4, 0, 10, false},
        {"version *", "vaso", "linux", "*", 4, 0, 10, true},
        {"version empty", "vaso", "linux", "", 4, 0, 10, true},
        {"version absent", "vaso", "linux", "1.0,2.0", 4, 0, 10, false},
        {"size 0: any length", "vaso", "linux", "2.1.0", 4, 0, 5000, true},
        {"size 100, 100 characters", "vaso", "linux", "2.1.0", 4, 100, 100, true},
        {"size 100, 101 characters", "vaso", "linux", "2.1.0", 4, 100, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugReportController::resetForTesting();
        auto& reports = controller();
        reports.setBrand(c.brand);
        reports.setPv(c.pv);
        reports.setV(c.v);
        reports.setSize(c.size);
        // Summary and detail together: Chinese characters count one each.
        const std::string summary = "呼叫";
        std::string detail;
        // Builds characters − 2 x's, so with the two-character summary the total equals
        // characters: for 101 that is 99 x's plus 2.
        for (std::size_t i = 2; i < c.characters; ++i) detail += "x";
        reports.softPhoneReportWithLevel(c.level, detail, summary);
        EXPECT_EQ(reports.callReports().size(), c.kept ? 1u : 0u);
    }
}

TEST_F(BugReportTest, AbsentSettingNeverOccursInAList) {
    // With no brand stored, the report matches no entry in "tuvo,vaso,kc" and is not stored.
    CommonFunc::SetLocalDataString(std::nullopt, setting_key::kBrandid);
    controller().softPhoneReportWithLevel(4, "d", "s");
    EXPECT_TRUE(controller().callReports().empty());
}

TEST_F(BugReportTest, StoredReportCarriesItsSourceAndCategory) {
    // Passes level 3 and the category "client_crash", yet the stored report below has the category
    // "sp_call" and the expected src built from the settings.
    controller().storeBugReportReport(3, "detail", "summary", "client_crash");
    const auto reports = controller().callReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (BugReportController::Report{"tuvo_vaso_linux_2.1.0_", "sp_call", "summary", "detail"}));
    EXPECT_EQ(controller().getReportLevel(), "ERROR");
}

// For each case, before is whether uploads were already on, and after is the state expected once
// the answer is handled. Only an answer with status 200 and a result that reads as 0 applies
// upflag and size. Upflag 0 turns uploads on and 1 turns them off. A 503, result 3, a non-JSON
// body, or a missing or null result leave both the switch and size 5 unchanged.
TEST_F(BugReportTest, ReportControlAnswerSwitchesUploads) {
    struct Case {
        const char* name;
        HttpServerReply answer;
        bool before;
        bool after;
        int size;
    };
    const Case cases[] = {
        {"result 0 upflag 0", HttpServerReply::json(R"({"result":0,"upflag":0,"size":120})"), false, true, 120},
        {"result 0 upflag 1", HttpServerReply::json(R"({"result":0,"upflag":1,"size":0})"), true, false, 0},
        {"result 3 changes nothing", HttpServerReply::json(R"({"result":3,"upflag":0,"size":7})"), true, true, 5},
        {"refusal changes nothing", HttpServerReply::json(R"({"result":0,"upflag":1,"size":9})", 503), true, true, 5},
        {"not JSON changes nothing", HttpServerReply::text(200, "busy"), false, false, 5},
        // "result" read as every answer's is: a text holding 0 is 0; none at all is no 0.
        {"result as text 0", HttpServerReply::json(R"({"result":"0","upflag":0,"size":120})"), false, true, 120},
        {"result as other text", HttpServerReply::json(R"({"result":"3","upflag":1,"size":7})"), true, true, 5},
        {"result missing changes nothing", HttpServerReply::json(R"({"upflag":0,"size":7})"), false, false, 5},
        {"result null changes nothing", HttpServerReply::json(R"({"result":null,"upflag":0,"size":7})"), false, false,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugReportController::resetForTesting();
        if (c.before) allowUploads();
        // Size 5 is a marker: it remains 5 unless the answer's size is applied.
        controller().setSize(5);
        ASSERT_EQ(controller().isUpload(), c.before);
        control(c.answer);
        EXPECT_EQ(controller().isUpload(), c.after);
        EXPECT_EQ(controller().size(), c.size);
    }
    // The control's body: the filter lists and versions, as JSON in this order.
    const auto requests = server.requests();
    const auto& last = requests.back();
    EXPECT_EQ(last.route, kControlRoute);
    // The control body is JSON, sent under a form content type.
    EXPECT_EQ(last.request.body, R"({"bid":"tuvo,vaso,kc","pv":"iphone,iphone-app,linux","v":"2.1.0","sipv":"2.0"})");
    EXPECT_EQ(last.request.header("Content-Type"), "application/x-www-form-urlencoded");
}

// On Wi-Fi with uploads allowed, the reports are sent in one POST with the form fields content and
// list, in that order. content holds the sender's identity and list holds the reports in the order
// they were raised. The list is emptied as soon as uploadReport returns, before the request
// arrives.
TEST_F(BugReportTest, CallEndOnWiFiUploadsTheListEncodedAndEmptiesIt) {
    allowUploads();
    // The detail contains '&', '=', '+' and "%20" so the test can show that form encoding gives
    // back exactly this text.
    const std::string detail = "flow a&b=c+d%20e 呼叫失败";
    controller().softPhoneReportWithLevel(4, detail, "403 Forbidden");
    controller().softPhoneReportWithLevel(4, "second", "");
    controller().uploadReport();
    EXPECT_TRUE(controller().callReports().empty());
    ASSERT_TRUE(waitForUploads(1));
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = sent[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.formNames(), (std::vector<std::string>{"content", "list"}));
    EXPECT_EQ(request.formValue("content"),
              R"({"brandid":"vaso","uid":"10001","v":"2.1.0","pv":"linux","call":"13800138000","called":""})");
    const auto list = nlohmann::ordered_json::parse(request.formValue("list").value_or(""));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].dump(), nlohmann::ordered_json({{"src", "tuvo_vaso_linux_2.1.0_"},
                                                      {"category", "sp_call"},
                                                      {"summary", "403 Forbidden"},
                                                      {"detail", detail}})
                                  .dump());
    EXPECT_EQ(list[1]["detail"], "second");
}

// Off Wi-Fi, or before any control answer has allowed uploads, uploadReport sends nothing but
// still empties the list. A later call on Wi-Fi then has nothing to send.
TEST_F(BugReportTest, CallEndOffWiFiOrWithoutPermissionSendsNothingButEmptiesTheList) {
    struct Case {
        const char* name;
        NetworkType network;
        bool allowed;
    };
    const Case cases[] = {
        {"cellular", NetworkType::Other, true},
        {"no network", NetworkType::None, true},
        {"no report control answer", NetworkType::WiFi, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BugReportController::resetForTesting();
        if (c.allowed) allowUploads();
        network->setType(c.network);
        controller().softPhoneReportWithLevel(4, "detail", "summary");
        controller().uploadReport();
        EXPECT_TRUE(controller().callReports().empty());
        // A later Wi-Fi call end with nothing new sends nothing either.
        network->setType(NetworkType::WiFi);
        controller().uploadReport();
    }
    // Runs the main loop for 300 ms so that any upload that did start has time to reach the server
    // before the check.
    platform::RunLoop::main().runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(uploads().empty());
}

// A second thread adds 400 reports while this thread keeps calling uploadReport. Across all
// uploads, each report must appear exactly once: none lost and none sent twice.
TEST_F(BugReportTest, ReportsAddedDuringAnUploadLandInThisOrTheNextOne) {
    allowUploads();
    constexpr int kReports = 400;
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        for (int i = 0; i < kReports; ++i)
            controller().softPhoneReportWithLevel(4, "report " + std::to_string(i), "s");
        done = true;
    });
    std::size_t calls = 0;
    while (!done.load()) {
        controller().uploadReport();
        ++calls;
        platform::RunLoop::main().runPending();
    }
    reporter.join();
    // A final upload takes any reports added after the loop's last call.
    controller().uploadReport();
    // Waits until every transfer has finished, so the server has recorded every upload before they
    // are counted.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return platform::HttpClient::shared().transferCount() == 0; }, 20s));
    std::set<std::string> seen;
    for (const auto& upload : uploads()) {
        for (const auto& report : nlohmann::json::parse(upload.request.formValue("list").value_or("[]")))
            EXPECT_TRUE(seen.insert(report["detail"].get<std::string>()).second) << "sent twice";
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kReports)) << "after " << calls << " call ends";
}

TEST_F(BugReportTest, CrashUploadReturnsAtOnceWhenNothingIsSent) {
    const auto begin = std::chrono::steady_clock::now();
    // Uploads were never allowed here, so this must return quickly without sending anything.
    controller().uploadClientCrashReportWithDetail("stack", "SIGSEGV");  // uploads off
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(BugReportTest, CrashUploadWaitsForTheAnswer) {
    allowUploads();
    // The server holds its answer for 300 ms, so a call that returned without waiting would find
    // the transfer still open.
    server.scriptOnce(kListRoute, HttpServerReply::json(R"({"result":0})").after(300ms));
    controller().uploadClientCrashReportWithDetail("stack", "SIGSEGV");
    // Returned only after the answer: the request is recorded and has finished.
    EXPECT_EQ(platform::HttpClient::shared().transferCount(), 0u);
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    const auto list = nlohmann::json::parse(sent[0].request.formValue("list").value_or("[]"));
    ASSERT_EQ(list.size(), 1u);
    // A crash upload sends one report with its own category and the given signal text as summary.
    EXPECT_EQ(list[0]["category"], "client_crash");
    EXPECT_EQ(list[0]["summary"], "SIGSEGV");
    EXPECT_TRUE(controller().callReports().empty()) << "a crash report is not stored";
}

TEST_F(BugReportTest, CrashUploadFromAnotherThreadWaitsForTheAnswer) {
    allowUploads();
    server.scriptOnce(kListRoute, HttpServerReply::json(R"({"result":0})").after(200ms));
    // Set by the crash thread once its upload call has returned.
    std::atomic<bool> returned{false};
    std::thread crash([&] {
        controller().uploadClientCrashReportWithDetail("stack", "SIGABRT");
        returned = true;
    });
    // Runs the main loop while the other thread waits on its upload, for up to 15 s, until that
    // thread reports that it has returned.
    platform::RunLoop::main().runUntil([&] { return returned.load(); }, 15s);
    crash.join();
    EXPECT_EQ(uploads().size(), 1u);
}

}  // namespace
