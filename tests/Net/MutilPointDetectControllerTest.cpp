// The access-point and network detection against the local operator (a dead address is a
// closed port), with the fake pinger on the driven clock for the access-point and network
// pings. The test thread runs the main loop, where probes, answers and reports are handled.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/MutilPointDetectController.h"
#include "Net/MutilPointDetectControllerDelegate.h"
#include "Net/PingSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/IcmpPinger.h"
#include "platform/net/Reachability.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/net/PingAnswerClock.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;
using platform::FakeIcmpPinger;
using platform::Value;

namespace {

// The route every detector probe asks for; probes() counts requests on this route only, so other
// traffic the operator server logs does not change the count.
constexpr char kDefaultRoute[] = "/common_interface/appserver/default_config";

// Turns each delegate callback into one string in arrival order, with the index and the " end"
// mark included, so a test compares the whole sequence at once and "failed 2 end" differs from
// "failed 2".
struct Recorder : MutilPointDetectControllerDelegate {
    void currentServerAddressRight() override { events.push_back("right"); }
    void appDidCloseWeb() override { events.push_back("closeWeb"); }
    void detectMutilPointStart(int index) override { events.push_back("start " + std::to_string(index)); }
    void detectMutilPointSucess(int index, const std::string& accessPoint) override {
        events.push_back("success " + std::to_string(index) + " " + accessPoint);
    }
    void detectMutilPointFailed(int index, bool end) override {
        events.push_back("failed " + std::to_string(index) + (end ? " end" : ""));
    }
    void detectNetworkSucess() override { events.push_back("networkSuccess"); }
    void detectNetworkFailed() override { events.push_back("networkFailed"); }
    // Filled on the main loop as the detector calls back; heard() uses its size as the stop
    // condition, and NetworkCheckCountsItsHosts clears it between cases.
    std::vector<std::string> events;
};


// Builds a Value array of strings, the form in which these tests store the access-point and
// network host lists.
Value list(std::initializer_list<const char*> entries) {
    Value::Array array;
    for (const char* entry : entries) array.emplace_back(entry);
    return Value(array);
}

class DetectTest : public ::testing::Test {
protected:
    // The dead URL comes from a second server that is started and then stopped at once, so it
    // names a port that was bound and now refuses connections. The reachability, the pinger maker
    // and the stored address and brand are installed before the singleton is reset and given the
    // recorder, because the singleton outlives each fixture.
    DetectTest() {
        EXPECT_TRUE(server.start());
        // Started only to obtain a base URL; once stopped, nothing listens on its port.
        operator_sim::HttpApiServer closed;
        EXPECT_TRUE(closed.start());
        deadUrl = closed.baseUrl();
        closed.stop();
        platform::Reachability::setShared(network);
        platform::IcmpPinger::setMaker(FakeIcmpPinger::Script::makerFor(script));
        CommonFunc::SetLocalDataString(server.baseUrl(), setting_key::kServerAddress);
        CommonFunc::SetLocalDataString(std::string("vaso"), setting_key::kBrandid);
        MutilPointDetectController::resetForTesting();
        detector().setDelegate(&recorder);
    }
    // Undoes the shared installs: the detector is reset first, then the shared HTTP client, then
    // the pinger maker and the reachability are cleared, so no later test inherits this fixture's
    // fakes.
    ~DetectTest() override {
        MutilPointDetectController::resetForTesting();
        platform::HttpClient::resetShared();
        platform::IcmpPinger::setMaker(nullptr);
        platform::Reachability::setShared(nullptr);
    }

    MutilPointDetectController& detector() { return MutilPointDetectController::instance(); }
    // Posts the app-activation notification by name; the detector reacts on the main loop, so each
    // call is followed by heard(), settle() or runUntil().
    void activate() { platform::NotificationCenter::defaultCenter().post("UIApplicationDidBecomeActiveNotification"); }
    // Runs the main loop until the delegate has heard `count` events.
    bool heard(std::size_t count) {
        // Returns false when 15 s pass first, and ASSERT_TRUE on it then fails the test instead of
        // letting it hang.
        return platform::RunLoop::main().runUntil([&] { return recorder.events.size() >= count; }, 15s);
    }
    // Lets the main loop settle: nothing more arrives within a short while.
    void settle() { platform::RunLoop::main().runUntil([] { return false; }, 300ms); }
    std::size_t probes() const {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.route == kDefaultRoute; });
    }
    // An empty answer scripts a host whose echoes are never answered, so each echo runs to the
    // time-out.
    void pingScript(const std::string& host, std::optional<platform::Clock::Duration> answer) {
        FakeIcmpPinger::HostScript hostScript;
        hostScript.answerAfter = answer;
        script->set(host, hostScript);
    }
    // The clock moved from one ping answer or time-out to the next, each handed on by its thread
    // before the clock moves further; the pings are added before they start.
    netphone::test::PingAnswerClock pingClock() {
        // Each step advances the sandbox clock by the amount it is given and then runs pending
        // main-loop work, so a ping result handed on by a thread is handled before the clock moves
        // again; kEchoTimeout is the step used for an unanswered echo.
        return netphone::test::PingAnswerClock(script, PingSession::kEchoTimeout, [this](platform::Clock::Duration by) {
            sandbox.clock()->advance(by);
            platform::RunLoop::main().runPending();
        });
    }
    // Stores the three host names and maps a.test, b.test and c.test to the URLs a, b and c. The
    // answers at 10, 400 and 900 ms make B end first, then A, then C, so walk index 0 is b.test,
    // index 1 is a.test and index 2 is c.test.
    void accessPoints(const std::string& a, const std::string& b, const std::string& c) {
        CommonFunc::SetLocalDataValue(list({"a.test", "b.test", "c.test"}), MutilPointDetectController::kMutilPointTestAddress);
        Value servers{Value::Dictionary{}};
        servers.set("a.test", a);
        servers.set("b.test", b);
        servers.set("c.test", c);
        CommonFunc::SetLocalDataValue(servers, MutilPointDetectController::kAddreddToPingIpDic);
        // Pings end in the order B, A, C.
        pingScript("b.test", 10ms);
        pingScript("a.test", 400ms);
        pingScript("c.test", 900ms);
    }

    netphone::test::TestSandbox sandbox{true};
    operator_sim::HttpApiServer server;
    std::string deadUrl;
    std::shared_ptr<platform::FixedReachability> network =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    std::shared_ptr<FakeIcmpPinger::Script> script = std::make_shared<FakeIcmpPinger::Script>();
    Recorder recorder;
};

// With no network, activation sends no request at all and tells the delegate only "closeWeb".
TEST_F(DetectTest, OfflineActivationProbesNothingAndTellsTheDelegate) {
    network->setType(platform::NetworkType::None);
    activate();
    ASSERT_TRUE(heard(1));
    settle();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"closeWeb"});
    EXPECT_EQ(server.requestCount(), 0u);
}

// A probe to a live server gives exactly one request, on the default route and with a valid
// signature, and a single "right" event.
TEST_F(DetectTest, AnsweredProbeTellsTheServerIsRight) {
    activate();
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"right"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, kDefaultRoute);
    EXPECT_EQ(requests[0].signature, operator_sim::SignatureStatus::Valid);
}

// Only the next probe gets the scripted 101 answer; the detector still reports "right".
TEST_F(DetectTest, UnchangedAnswerWithoutConfigurationCountsAsAnswered) {
    server.scriptOnce(kDefaultRoute, HttpServerReply::json(R"({"result":101,"reason":"配置未更新"})"));
    activate();
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"right"});
}

// The first activation with a dead primary tries the stored second server, reports "right" and
// saves the second server as the primary. The second dead activation starts the network check
// instead, keeps the dead address and adds no delegate event.
TEST_F(DetectTest, DeadServerFallsBackToTheSecondServerOncePerProcess) {
    CommonFunc::SetLocalDataString(deadUrl, setting_key::kServerAddress);
    CommonFunc::SetLocalDataString(server.baseUrl(), MutilPointDetectController::kSubServerAddress);
    activate();
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"right"});
    EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::kServerAddress), server.baseUrl());

    // The fallback is used up: a dead server now starts the network check instead.
    CommonFunc::SetLocalDataString(deadUrl, setting_key::kServerAddress);
    EXPECT_FALSE(detector().isDetectNetWebFlag());
    activate();
    // This waits on the flag because no delegate event marks the start of the network check.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return detector().isDetectNetWebFlag(); }, 15s));
    settle();
    EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::kServerAddress), deadUrl);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"right"});
}

// With a dead and b dead: b.test, which ends first, fails as index 0, and a.test fails as index 1.
// c.test succeeds as index 2, and its URL is saved both as the primary and as the second server.
TEST_F(DetectTest, WalkTriesAccessPointsInTheOrderTheirPingsEnded) {
    accessPoints(deadUrl, deadUrl, server.baseUrl());
    auto pings = pingClock();
    // Three pings are registered for each host before the walk starts, because pingClock needs the
    // pings added before they begin.
    for (const char* host : {"a.test", "b.test", "c.test"}) pings.add(host, 3);
    detector().startMultilPointDetect();
    ASSERT_TRUE(pings.run());
    ASSERT_TRUE(heard(6));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start 0", "failed 0", "start 1", "failed 1", "start 2",
                                                         "success 2 c.test"}));
    EXPECT_EQ(detector().sortedAddressArray(), (std::vector<std::string>{"b.test", "a.test", "c.test"}));
    EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::kServerAddress), server.baseUrl());
    EXPECT_EQ(CommonFunc::GetLocalDataText(MutilPointDetectController::kSubServerAddress), server.baseUrl());
    // The dead servers record nothing, so the single probe counted is c.test's on the live server.
    EXPECT_EQ(probes(), 1u);
}

// When all three access points are dead, the last failure carries " end", and the flag that was
// set before the walk is still set afterwards.
TEST_F(DetectTest, WalkWithEveryAccessPointDeadReportsTheEnd) {
    accessPoints(deadUrl, deadUrl, deadUrl);
    detector().setIsDetectNetWebFlag(true);
    auto pings = pingClock();
    for (const char* host : {"a.test", "b.test", "c.test"}) pings.add(host, 3);
    detector().startMultilPointDetect();
    ASSERT_TRUE(pings.run());
    ASSERT_TRUE(heard(6));
    settle();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start 0", "failed 0", "start 1", "failed 1", "start 2",
                                                         "failed 2 end"}));
    EXPECT_TRUE(detector().isDetectNetWebFlag());
}

// A network check over two hosts: if neither answers, one "networkFailed" is reported; if one
// answers, "networkSuccess" is heard twice. In both cases the success and fail counters add up to
// 2, one per host.
TEST_F(DetectTest, NetworkCheckCountsItsHosts) {
    struct Case {
        const char* name;
        std::optional<platform::Clock::Duration> first, second;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"both unanswered", std::nullopt, std::nullopt, {"networkFailed"}},
        {"one answered", 20ms, std::nullopt, {"networkSuccess", "networkSuccess"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the singleton, re-attaches the recorder and clears the events, so
        // counters and events from the previous case do not carry over.
        MutilPointDetectController::resetForTesting();
        detector().setDelegate(&recorder);
        recorder.events.clear();
        CommonFunc::SetLocalDataValue(list({"x.test", "y.test"}), MutilPointDetectController::kPingNetWebAddress);
        pingScript("x.test", c.first);
        pingScript("y.test", c.second);
        auto pings = pingClock();
        for (const char* host : {"x.test", "y.test"}) pings.add(host, 1);
        detector().startNetWorkDetect();
        ASSERT_TRUE(pings.run());
        ASSERT_TRUE(heard(c.heard.size()));
        settle();
        EXPECT_EQ(recorder.events, c.heard);
        EXPECT_EQ(detector().netWorlDetectSuccessNumber() + detector().netWorkDetectFailNumber(), 2);
    }
}

// The first activation has a dead primary and no second server stored. The second starts the
// network check, and the third finds it already running. The pings run only after every HTTP
// transfer has ended, and a single pinger started for x.test shows that the third activation
// started no second check.
TEST_F(DetectTest, FailedProbesWalkTheWholeChainThenStop) {
    CommonFunc::SetLocalDataString(deadUrl, setting_key::kServerAddress);
    CommonFunc::SetLocalDataValue(list({"x.test", "y.test"}), MutilPointDetectController::kPingNetWebAddress);
    activate();  // first failure: the second server is tried (none stored)
    settle();    // a probe replaces the one before it, so each is answered before the next
    EXPECT_FALSE(detector().isDetectNetWebFlag());
    auto pings = pingClock();
    for (const char* host : {"x.test", "y.test"}) pings.add(host, 1);
    activate();  // second: the network check starts
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return detector().isDetectNetWebFlag(); }, 15s));
    activate();  // third: the check is already under way, nothing more starts
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return platform::HttpClient::shared().transferCount() == 0; }, 15s));
    settle();
    ASSERT_TRUE(pings.run());
    ASSERT_TRUE(heard(1));
    settle();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"networkFailed"});
    EXPECT_EQ(script->pingersStarted("x.test"), 1);
}

}  // namespace
