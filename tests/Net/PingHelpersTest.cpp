// The ping objects and the ping run of ClientPingControl over the fake pinger, on the driven
// clock: each host pings on a thread of its own, so the test waits for a thread's echo to be
// sent before it moves the clock past that echo's answer or time-out.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/AddressPingHelper.h"
#include "Net/ClientPingControl.h"
#include "Net/EchoPingHelper.h"
#include "platform/net/IcmpPinger.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using platform::FakeIcmpPinger;

namespace {

// Limits the real-time waits of eventually() and waitUntilIdle(); the driven clock never moves by
// itself.
constexpr auto kPingHelpersTestWait = 10s;

// Polls every 2 ms on the steady clock until the condition holds, or returns false once 10 s have
// passed. It is used where another thread changes state without any script signal to wait on.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPingHelpersTestWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Reads the stored voip setting; the optional is empty when nothing is stored, which
// DestroyingTheControlEndsItsPings checks.
std::optional<std::string> voip() { return CommonFunc::GetLocalDataString(setting_key::voip); }

class PingHelpersTest : public ::testing::Test {
protected:
    // Every test pings through the fake pinger's script; the destructor clears the maker again.
    PingHelpersTest() { platform::IcmpPinger::setMaker(FakeIcmpPinger::Script::makerFor(script)); }
    ~PingHelpersTest() override { platform::IcmpPinger::setMaker(nullptr); }

    // The host resolves to the given address and answers each echo after `after`; an empty `after`
    // means it never answers.
    void answers(const std::string& host, const std::string& address, std::optional<platform::Clock::Duration> after) {
        FakeIcmpPinger::HostScript hostScript;
        hostScript.address = address;
        hostScript.answerAfter = after;
        script->set(host, hostScript);
    }
    // The host does not resolve, so its pinger fails and sends no echo.
    void unresolved(const std::string& host) {
        FakeIcmpPinger::HostScript hostScript;
        hostScript.resolves = false;
        script->set(host, hostScript);
    }
    // Moves the clock once the host's thread has sent its n-th echo.
    void advanceAfterEcho(const std::string& host, int echo, platform::Clock::Duration by) {
        ASSERT_TRUE(script->waitForEchoes(host, echo)) << host << " echo " << echo;
        clock().advance(by);
    }
    platform::ManualClock& clock() { return *sandbox.clock(); }
    // Driven time since the fixture was built, converted to Clock::Duration, so a test can compare
    // exact values such as 150ms.
    platform::Clock::Duration elapsed() const {
        return std::chrono::duration_cast<platform::Clock::Duration>(sandbox.clock()->now() - start);
    }

    netphone::test::TestSandbox sandbox{true};
    const platform::Clock::TimePoint start = sandbox.clock()->now();
    std::shared_ptr<FakeIcmpPinger::Script> script = std::make_shared<FakeIcmpPinger::Script>();
};

// pingEnd is called on the helper's thread, so the mutex guards hosts against the test thread;
// reported() returns a copy taken under the lock.
struct EchoRecorder : EchoPingHelperDelegate {
    void pingEnd(const std::string& host) override {
        std::lock_guard lock(mutex);
        hosts.push_back(host);
    }
    std::vector<std::string> reported() {
        std::lock_guard lock(mutex);
        return hosts;
    }
    std::mutex mutex;
    std::vector<std::string> hosts;
};

// Uses the same locking pattern as EchoRecorder, keeping the host, type and success of each
// report.
struct AddressRecorder : AddressPingHelperDelegate {
    struct Report {
        std::string host;
        int type;
        bool success;
    };
    void pingEnd(const std::string& host, int type, bool success) override {
        std::lock_guard lock(mutex);
        reports.push_back({host, type, success});
    }
    std::vector<Report> reported() {
        std::lock_guard lock(mutex);
        return reports;
    }
    std::mutex mutex;
    std::vector<Report> reports;
};

// Three echoes answered after 50 ms each: one report naming the numeric address instead of the
// host name, and a count of 3.
TEST_F(PingHelpersTest, EchoHelperReportsTheNumericAddressAfterItsEchoes) {
    answers("a.test", "10.0.0.1", 50ms);
    EchoRecorder recorder;
    EchoPingHelper helper;
    helper.setDelegate(&recorder);
    std::thread thread([&] { helper.pingHostName("a.test", 3); });
    for (int echo = 1; echo <= 3; ++echo) advanceAfterEcho("a.test", echo, 50ms);
    thread.join();
    EXPECT_EQ(recorder.reported(), std::vector<std::string>{"10.0.0.1"});
    EXPECT_EQ(helper.host(), "10.0.0.1");
    EXPECT_EQ(helper.currentPingCount(), 3);
}

// At 1999 ms the first echo is still waiting and no second echo has been sent; 1 ms more reaches
// the 2 s time-out, the second echo goes out, and 2000 ms later it times out too, yet the address
// is still reported.
TEST_F(PingHelpersTest, EchoHelperGivesUpEachEchoAfterTwoSecondsAndStillReports) {
    answers("b.test", "10.0.0.2", std::nullopt);
    EchoRecorder recorder;
    EchoPingHelper helper;
    helper.setDelegate(&recorder);
    std::thread thread([&] { helper.pingHostName("b.test", 2); });
    advanceAfterEcho("b.test", 1, 1999ms);
    EXPECT_EQ(script->echoesSent("b.test"), 1) << "the first echo is not given up before 2.0 s";
    clock().advance(1ms);
    advanceAfterEcho("b.test", 2, 2000ms);
    thread.join();
    EXPECT_EQ(recorder.reported(), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(PingHelpersTest, EchoHelperEndsWithoutReportWhenThePingerFails) {
    unresolved("nowhere.test");
    EchoRecorder recorder;
    EchoPingHelper helper;
    helper.setDelegate(&recorder);
    // This runs on the test thread, because the failing pinger makes the call return without
    // waiting on the clock.
    helper.pingHostName("nowhere.test", 3);  // returns without the clock moving
    EXPECT_TRUE(recorder.reported().empty());
    EXPECT_EQ(script->echoesSent("nowhere.test"), 0);
}

// The type set with setCurrentPingtype comes back in the report. Success is false both when the
// host never answers and when it does not resolve.
TEST_F(PingHelpersTest, AddressHelperSuccessFollowsTheLastEcho) {
    struct Case {
        const char* name;
        std::optional<platform::Clock::Duration> answer;
        bool resolves;
        bool success;
    };
    const Case cases[] = {
        {"answered", 30ms, true, true},
        {"never answered", std::nullopt, true, false},
        {"unresolved: counted as unanswered", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = std::string(c.name) + ".test";
        FakeIcmpPinger::HostScript hostScript;
        hostScript.resolves = c.resolves;
        hostScript.answerAfter = c.answer;
        script->set(host, hostScript);
        AddressRecorder recorder;
        AddressPingHelper helper;
        helper.setDelegate(&recorder);
        helper.setCurrentPingtype(1);
        std::thread thread([&] { helper.pingHostName(host, 3); });
        // For each echo the test waits until the helper counts it, then advances by the answer
        // delay, or by the 2000 ms time-out when the host never answers.
        for (int echo = 1; echo <= 3; ++echo) {
            if (c.resolves) {
                ASSERT_TRUE(script->waitForEchoes(host, echo));
            }
            // A failed pinger sends nothing: wait until its echo is counted by the helper.
            ASSERT_TRUE(eventually([&] { return helper.currentPingCount() >= echo; }));
            clock().advance(c.answer.value_or(2000ms));
        }
        thread.join();
        const auto reports = recorder.reported();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].host, host);
        EXPECT_EQ(reports[0].type, 1);
        EXPECT_EQ(reports[0].success, c.success);
    }
}

// a.test answers three echoes at 50 ms each, so it ends at 150 ms and its address becomes the
// stored voip. b.test sent its first echo at 0, so 1850 ms more reaches its 2000 ms time-out; its
// later echoes time out at 4000 and 6000 ms, and its report then leaves the voip unchanged.
TEST_F(PingHelpersTest, FirstHostToFinishBecomesTheSipServerAndLaterOnesChangeNothing) {
    answers("a.test", "10.0.0.1", 50ms);
    answers("b.test", "10.0.0.2", std::nullopt);
    auto control = ClientPingControl::create();
    control->startPingWithHostList({"a.test", "b.test"}, 3);
    EXPECT_TRUE(control->isPinging());
    // Waiting for b.test's first echo before the clock moves makes its time-out count from 0.
    ASSERT_TRUE(script->waitForEchoes("b.test", 1));
    for (int echo = 1; echo <= 3; ++echo) advanceAfterEcho("a.test", echo, 50ms);
    ASSERT_TRUE(eventually([&] { return !control->isPinging(); }));
    EXPECT_EQ(voip(), "10.0.0.1");
    EXPECT_EQ(elapsed(), 150ms);

    // B gives up its third echo at 6 s and reports; the run already has its winner.
    clock().advance(2000ms - 150ms);
    advanceAfterEcho("b.test", 2, 2000ms);
    advanceAfterEcho("b.test", 3, 2000ms);
    ASSERT_TRUE(control->waitUntilIdle(kPingHelpersTestWait));
    EXPECT_EQ(elapsed(), 6000ms);
    EXPECT_EQ(voip(), "10.0.0.1");
}

// The second run is queued: c.test starts no pinger until a.test's second echo ends the first run.
// The voip holds a.test's address first, then c.test's once the second run ends.
TEST_F(PingHelpersTest, SecondRunWaitsForTheFirstRunsWinner) {
    answers("a.test", "10.0.0.1", 50ms);
    answers("c.test", "10.0.0.3", 10ms);
    auto control = ClientPingControl::create();
    control->startPingWithHostList({"a.test"}, 2);
    control->startPingWithHostList({"c.test"}, 1);
    advanceAfterEcho("a.test", 1, 50ms);
    EXPECT_EQ(script->pingersStarted("c.test"), 0) << "the second run started while the first was pinging";
    advanceAfterEcho("a.test", 2, 50ms);
    ASSERT_TRUE(eventually([&] { return script->pingersStarted("c.test") == 1; }));
    EXPECT_EQ(voip(), "10.0.0.1");
    advanceAfterEcho("c.test", 1, 10ms);
    ASSERT_TRUE(control->waitUntilIdle(kPingHelpersTestWait));
    EXPECT_EQ(voip(), "10.0.0.3");
}

TEST_F(PingHelpersTest, RunWhoseHostsAllFailEndsAndLetsTheNextRunStart) {
    unresolved("x.test");
    unresolved("y.test");
    answers("c.test", "10.0.0.3", 10ms);
    CommonFunc::SetLocalDataString(std::string("10.9.9.9"), setting_key::voip);
    auto control = ClientPingControl::create();
    control->startPingWithHostList({"x.test", "y.test"}, 3);
    ASSERT_TRUE(eventually([&] { return !control->isPinging(); }));
    EXPECT_EQ(voip(), "10.9.9.9");
    control->startPingWithHostList({"c.test"}, 1);
    advanceAfterEcho("c.test", 1, 10ms);
    ASSERT_TRUE(control->waitUntilIdle(kPingHelpersTestWait));
    EXPECT_EQ(voip(), "10.0.0.3");
}

// An empty host list or an echo count of 0 starts no run and no pinger.
TEST_F(PingHelpersTest, NothingRunsForAnEmptyListOrNoEchoes) {
    auto control = ClientPingControl::create();
    control->startPingWithHostList({}, 3);
    control->startPingWithHostList({"a.test"}, 0);
    EXPECT_FALSE(control->isPinging());
    EXPECT_EQ(script->pingersStarted("a.test"), 0);
}

// b.test's echo is still unanswered when the control is destroyed; the reset returns without the
// clock moving, and no voip is stored.
TEST_F(PingHelpersTest, DestroyingTheControlEndsItsPings) {
    answers("b.test", "10.0.0.2", std::nullopt);
    auto control = ClientPingControl::create();
    control->startPingWithHostList({"b.test"}, 3);
    ASSERT_TRUE(script->waitForEchoes("b.test", 1));
    control.reset();  // returns without the clock moving
    EXPECT_FALSE(voip().has_value());
}

}  // namespace
