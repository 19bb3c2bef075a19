// A call without its screen: the session against the local operator's SIP server and voice
// peer (direct calls) and its API server (call-backs), heard through a recording listener.
// What the end of a call leaves behind: the call-log row, the cost summary, the reports sent
// and the dial tab's number forgotten.
#include "dial/call/CallSession.h"
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;

// What the session told, in order (the seconds talked apart).
class RecordingListener : public CallSessionListener {
public:
    // Each callback except callTimeChanged appends one text to events, so tests can compare the
    // whole order; reasons are written into the text, so callFailed(486) gives "failed 486".
    void callDialling() override { told("dialling"); }
    void registrationFailed(int reason) override { told("registration failed " + std::to_string(reason)); }
    void callRinging() override { told("ringing"); }
    void callConnected() override { told("connected"); }
    // The ticks go to their own list, so one tick per second does not crowd the event order the
    // tests compare.
    void callTimeChanged(int seconds) override { secondsTold.push_back(seconds); }
    void callFailed(int reason) override { told("failed " + std::to_string(reason)); }
    void callEnded() override { told("ended"); }
    void callBackAnswered() override { told("call-back answered"); }
    void callBackAccepted() override { told("call-back accepted"); }
    void callBackRefused(const std::string& reason) override { told("call-back refused: " + reason); }
    void callBackFailed() override { told("call-back failed"); }
    void callBackTimedOut() override { told("call-back timed out"); }

    // Exact match only; a refusal carries its reason, so heardAnyOf matches refusals by their
    // prefix instead.
    bool heard(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> events;
    std::vector<int> secondsTold;

private:
    void told(std::string event) { events.push_back(std::move(event)); }
};

// --- Direct calls ---------------------------------------------------------------------------

class DirectCallSessionTest : public ::testing::Test {
protected:
    // The harness starts first so its SIP server's port is known. The voip address and port are
    // stored (value first, key second) before the session is built.
    void SetUp() override {
        ASSERT_EQ(harness.start(), "");
        env = std::make_unique<CallScreenEnvironment>();
        CommonFunc::SetLocalDataString("127.0.0.1", "voip");
        CommonFunc::SetLocalDataString(std::to_string(harness.server().port()), "voipPort");
        // Person id 42 comes back as the logged row's personId; the session gets only the
        // environment's reporting and dial-number links.
        session = std::make_unique<CallSession>(listener, 42, env->links().reporting, env->links().dialNumber);
    }
    // Drops the session while the environment and harness it used still exist.
    void TearDown() override { session.reset(); }

    // Runs the main loop, moving the clock by `step` each round, until the condition holds.
    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds step,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return ui.pumpUntil(condition, step, timeout);
    }
    // The default 200 ms step moves the clock between rounds; 0ms keeps it standing, for events
    // that come from other threads.
    bool heard(const std::string& event, std::chrono::milliseconds step = 200ms) {
        return pump([&] { return listener.heard(event); }, step);
    }
    // Fails fatally unless the session reports connected and the harness sees the far end answer;
    // callers wrap it in ASSERT_NO_FATAL_FAILURE so such a failure ends the test.
    void connect() {
        session->start("13800138000", CallSession::kCallTypeDirect);
        ASSERT_TRUE(heard("connected")) << ::testing::PrintToString(listener.events);
        ASSERT_EQ(harness.awaitAnsweredCall(), "");
    }
    // Every REGISTER is answered with 403 before any challenge, so the stored password is refused
    // on the first attempt.
    void refusePassword() {
        operator_sim::SipScript refusal;
        refusal.answers = {operator_sim::sipFailure(403)};
        refusal.beforeChallenge = true;
        harness.server().scriptAlways("REGISTER", refusal);
    }
    // The only row of the call log is this direct call, never placed.
    void expectRefusedDirectCallLogged() {
        const CallRecord row = onlyLoggedCall(*env);
        // Calltype "4" is what the direct-call tests log, "00:00" means no talk time, and no
        // INVITE means the call never went out.
        EXPECT_EQ(row.calltype, "4");
        EXPECT_EQ(row.calltime, "00:00");
        EXPECT_TRUE(harness.server().requests("INVITE").empty());
    }
    std::string invitedUser() {
        const auto invites = harness.server().requests("INVITE");
        if (invites.empty()) return "<no INVITE>";
        const std::string& text = invites.front().text;
        const auto start = text.find("sip:");
        const auto end = text.find('@', start);
        return start == std::string::npos || end == std::string::npos ? text : text.substr(start + 4, end - start - 4);
    }

    e2e::PhoneCallHarness harness{harnessOptions()};
    UiDriver ui;
    std::unique_ptr<CallScreenEnvironment> env;
    RecordingListener listener;
    std::unique_ptr<CallSession> session;
};

TEST_F(DirectCallSessionTest, EndAfterTheFarEndHungUpWritesOneRowWithTheSecondsTalked) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(invitedUser(), "013800138000") << "a mobile number goes out with the leading 0";
    EXPECT_TRUE(session->isCalling());
    // Three seconds on the clock give one tick per second.
    ui.advance(3s);
    EXPECT_EQ(listener.secondsTold, (std::vector<int>{1, 2, 3}));

    // The far end hangs up; that comes from the harness's side, so the wait below leaves the clock
    // standing.
    ASSERT_TRUE(harness.server().sendBye(harness.callId(), "", 200).sent);
    ASSERT_TRUE(heard("ended", 0ms));
    EXPECT_FALSE(session->isCalling());
    // Two more seconds must add no ticks once the call has ended.
    ui.advance(2s);
    EXPECT_EQ(listener.secondsTold.size(), 3u) << "the count stops with the call";

    // Without the "new_user_info" value that the next test sets, end() returns no summary; it
    // still writes the row, sends one report and clears the dial number once.
    EXPECT_FALSE(session->end()) << "no cost summary without the offer";
    const CallRecord row = onlyLoggedCall(*env);
    EXPECT_EQ(row.telephone, "13800138000");
    EXPECT_EQ(row.calltime, "00:03");
    EXPECT_EQ(row.calltype, "4");
    EXPECT_EQ(row.personId, "42");
    EXPECT_EQ(row.attribution, session->attribution());
    EXPECT_EQ(env->services().reportUploads, 1);
    EXPECT_EQ(env->services().dialNumberClears, 1);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"dialling", "connected", "ended"}));
}

TEST_F(DirectCallSessionTest, EndOfAConnectedCallWithTheOfferGivesTheCostSummary) {
    CommonFunc::SetLocalDataString("1", "new_user_info");
    ASSERT_NO_FATAL_FAILURE(connect());
    // 61 seconds talked are summarised as 2 minutes, with the cost and saving checked below.
    ui.advance(61s);
    const auto summary = session->end();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->minutes, 2);
    EXPECT_FLOAT_EQ(summary->cost, 0.2f);
    EXPECT_FLOAT_EQ(summary->saving, 0.58f);
    EXPECT_EQ(onlyLoggedCall(*env).calltime, "01:01");
    // The operator sees the hang-up.
    EXPECT_TRUE(pump([&] { return !harness.server().requests("BYE").empty(); }, 0ms, 10s));
}

TEST_F(DirectCallSessionTest, FailedCallLogsNoTimeAndGivesNoSummary) {
    CommonFunc::SetLocalDataString("1", "new_user_info");
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(486)};
    // The default scripts are dropped, so only the 486 answer to INVITE applies.
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", refusal);
    session->start("13800138000", CallSession::kCallTypeDirect);
    ASSERT_TRUE(heard("failed 486")) << ::testing::PrintToString(listener.events);
    EXPECT_FALSE(session->isCalling());
    // A call that never connected counts no talk time, logs "00:00" and still sends one report.
    EXPECT_FALSE(session->secondsTalked());

    EXPECT_FALSE(session->end());
    const CallRecord row = onlyLoggedCall(*env);
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.calltype, "4");
    EXPECT_EQ(env->services().reportUploads, 1);
}

TEST_F(DirectCallSessionTest, WrongPasswordIsToldOnceAndNothingMoreIsHeard) {
    refusePassword();
    session->start("13800138000", CallSession::kCallTypeDirect);
    ASSERT_TRUE(heard("registration failed 403", 0ms)) << ::testing::PrintToString(listener.events);
    // Half a second more with the clock standing gives a second refusal the chance to arrive;
    // exactly one must have been told, and no INVITE sent.
    pump([] { return false; }, 0ms, 500ms);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "registration failed 403"), 1);
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
}

// Holds the threads that reach it until the test opens it; it opens at the latest when it
// goes, so a failed check never leaves a thread waiting.
class Door {
public:
    Door() = default;
    // Copying is deleted so only one object opens the shared state when it is destroyed; waiters
    // keep that state alive through their own shared pointers.
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;
    ~Door() { open(); }
    void open() const {
        // The flag is set under the lock before notifying, so a waiter that arrives later sees the
        // door open and does not block.
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->opened.notify_all();
    }
    // What a thread calls to wait at the door; it may outlive the door.
    std::function<void()> waiter() const {
        // Captures the shared state by value, so a thread still waiting after the Door is gone
        // keeps the mutex, condition and flag alive.
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            // The predicate also covers spurious wake-ups.
            state->opened.wait(lock, [&] { return state->open; });
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A refused password and the registering thread's step reach the main loop from two threads,
// in either order; the call is logged as a direct one both ways.
TEST_F(DirectCallSessionTest, PasswordRefusedAfterTheDiallingStepLogsADirectCall) {
    refusePassword();
    Door answer;
    // Each received REGISTER blocks the thread that logs it until the door opens, so the 403 is
    // held back until dialling has been heard.
    harness.server().setLog([wait = answer.waiter()](const std::string& line) {
        if (line.rfind("recv REGISTER", 0) == 0) wait();
    });
    session->start("13800138000", CallSession::kCallTypeDirect);
    ASSERT_TRUE(heard("dialling", 0ms)) << ::testing::PrintToString(listener.events);
    answer.open();
    ASSERT_TRUE(heard("registration failed 403", 0ms)) << ::testing::PrintToString(listener.events);
    // Cleared so that later REGISTERs are no longer held.
    harness.server().setLog(nullptr);
    EXPECT_FALSE(session->end());
    expectRefusedDirectCallLogged();
}

TEST_F(DirectCallSessionTest, PasswordRefusedBeforeTheDiallingStepLogsADirectCall) {
    refusePassword();
    Door step;
    // The registration registers as usual, then holds the registering thread at the door, so the
    // refusal reaches the main loop before this thread's last step.
    session->setRegistration([wait = step.waiter()] {
        CallSession::registerSoftPhone();
        wait();
    });
    session->start("13800138000", CallSession::kCallTypeDirect);
    ASSERT_TRUE(heard("registration failed 403", 0ms)) << ::testing::PrintToString(listener.events);
    // Ended on the refusal while the registering thread has not yet handed its step over.
    EXPECT_FALSE(session->end());
    // The held step is let through only after the end; a second of pumping then must show no
    // dialling step.
    step.open();
    pump([] { return false; }, 200ms, 1s);
    EXPECT_FALSE(listener.heard("dialling")) << ::testing::PrintToString(listener.events);
    expectRefusedDirectCallLogged();
}

// The soft phone's refusal comes on its own thread and can reach the main loop before the
// registering thread's last step; once the phone is let go (as a refused password does), that
// step must not turn the screen back to dialling.
TEST_F(DirectCallSessionTest, ASessionWhosePhoneWasLetGoTakesNoDiallingStep) {
    session->start("13800138000", CallSession::kCallTypeDirect);
    // Lets the phone go straight after start, before the registering thread's step can reach the
    // main loop.
    session->detachSoftPhone();
    pump([] { return false; }, 200ms, 1s);
    EXPECT_FALSE(listener.heard("dialling")) << ::testing::PrintToString(listener.events);
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
}

// The logout of the account (as the More tab's does it) while the operator keeps silent to
// it, then a login of another account and a direct call: the session registers only when the
// soft phone does not say it is registered, so the call must find the logout done and go out
// on the account logged in since.
TEST_F(DirectCallSessionTest, CallAfterAnUnansweredLogoutGoesOutOnTheAccountLoggedInSince) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(harness.server().sendBye(harness.callId(), "", 200).sent);
    ASSERT_TRUE(heard("ended", 0ms));
    // The first call is ended; the phone is still registered, as checked below, before the logout.
    session->end();
    // From now on REGISTERs for the first account get no answer, so the logout below is never
    // confirmed.
    operator_sim::SipScript silence;
    silence.user = CallScreenEnvironment::kAccount;
    silence.beforeChallenge = true;
    harness.server().scriptAlways("REGISTER", silence);
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_TRUE(phone.sp_is_registered());
    phone.sp_unregister();

    const std::string other = "13900139000";
    const std::string otherPassword = "654321";
    // The server now accepts the second account with its password's MD5, and the stored login
    // switches to it.
    harness.server().setAccount(other + "@127.0.0.1", vaso_md5::shareUtility().md5(otherPassword));
    CommonFunc::SetLocalDataString(other, "zqid");
    CommonFunc::SetLocalDataString(otherPassword, "zqpsw");
    RecordingListener nextListener;
    // A new listener and person id 43 keep the second call's events apart from the first call's.
    CallSession next(nextListener, 43, env->links().reporting, env->links().dialNumber);
    next.start("13800138000", CallSession::kCallTypeDirect);
    ASSERT_TRUE(pump([&] { return nextListener.heard("connected"); }, 200ms))
        << ::testing::PrintToString(nextListener.events);
    const auto invites = harness.server().transactionRequests("INVITE");
    // Two INVITEs, the first call's and this one; the latest must come from the account logged in
    // since.
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites.back().fromUser, other);
    next.end();
    // Ending the second call must reach the operator as a BYE.
    EXPECT_TRUE(pump([&] { return !harness.server().requests("BYE").empty(); }, 0ms, 10s));
}

// --- Call-backs -----------------------------------------------------------------------------

class CallBackSessionTest : public ::testing::Test {
protected:
    CallBackSessionTest() {
        std::string error;
        EXPECT_TRUE(server.start(0, "127.0.0.1", &error)) << error;
        CommonFunc::setClientConfigureData(*CommonFunc::clientConfigureFromBundle());
        CommonFunc::SetLocalDataString(server.baseUrl(), "kServerAddress");
    }
    ~CallBackSessionTest() override {
        // Drops the session before the server stops.
        session.reset();
        server.stop();
    }
    bool heardAnyOf(std::initializer_list<const char*> events) {
        // Waits in real time for any of the given events, or for any refusal, matched by its
        // "call-back refused" prefix since the reason text varies.
        return waitFor(ui, [&] {
            return std::any_of(events.begin(), events.end(), [&](const char* e) { return listener.heard(e); }) ||
                   std::any_of(listener.events.begin(), listener.events.end(),
                               [](const std::string& e) { return e.rfind("call-back refused", 0) == 0; });
        });
    }

    // Declared before the driver, which is built on its clock, because members are built in
    // declaration order.
    TestSandbox sandbox_{true};
    UiDriver ui{sandbox_.clock()};
    CallScreenEnvironment env;
    operator_sim::HttpApiServer server;
    RecordingListener listener;
    std::unique_ptr<CallSession> session =
        std::make_unique<CallSession>(listener, 5, env.links().reporting, env.links().dialNumber);
};

// One table row: its name for the test's name, the reply the server gives to /mobile/call, and the
// events expected in order.
struct CallBackAnswer {
    const char* name;
    std::function<operator_sim::HttpServerReply()> reply;
    std::vector<std::string> told;
};

class CallBackAnswerTest : public CallBackSessionTest, public ::testing::WithParamInterface<CallBackAnswer> {};

TEST_P(CallBackAnswerTest, AnswerIsToldAndTheEndLogsTheCallBack) {
    const CallBackAnswer& c = GetParam();
    // Every request to /mobile/call gets this row's reply.
    server.scriptAlways("/mobile/call", c.reply());
    session->start("13900139000", CallSession::kCallTypeCallBack);
    ASSERT_TRUE(heardAnyOf({"call-back accepted", "call-back failed"}));
    EXPECT_EQ(listener.events, c.told);
    // Exactly one request, carrying the dialled number as called_number.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].request.queryValue("called_number").value_or(""), "13900139000");

    // Whatever the answer, the end gives no summary and logs one row with calltype "3", no time
    // and person 5, after sending one report.
    EXPECT_FALSE(session->end());
    const CallRecord row = onlyLoggedCall(env);
    EXPECT_EQ(row.calltype, "3");
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.personId, "5");
    EXPECT_EQ(env.services().reportUploads, 1);
}

// Every reply but the closed connection is first told as answered. A body without result is a
// refusal with its reason. A 500 status is a refusal with the busy text, even when the body says
// result 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CallBackAnswerTest,
    ::testing::Values(
        CallBackAnswer{"accepted", [] { return operator_sim::HttpServerReply::json(R"({"result":0})"); },
                       {"call-back answered", "call-back accepted"}},
        CallBackAnswer{"refused_with_text",
                       [] { return operator_sim::HttpServerReply::json(R"({"result":1,"reason":"余额不足，回拨失败"})"); },
                       {"call-back answered", "call-back refused: 余额不足，回拨失败"}},
        CallBackAnswer{"no_result_is_a_refusal",
                       [] { return operator_sim::HttpServerReply::json(R"({"reason":"ok"})"); },
                       {"call-back answered", "call-back refused: ok"}},
        CallBackAnswer{"server_error_is_a_refusal_with_the_busy_text",
                       [] {
                           return operator_sim::HttpServerReply::text(500, "<html><body>Internal Server Error</body></html>",
                                                                      "text/html");
                       },
                       {"call-back answered", "call-back refused: 系统繁忙，请稍后再试"}},
        CallBackAnswer{"error_page_saying_success_is_no_success",
                       [] { return operator_sim::HttpServerReply::json(R"({"result":0})", 500); },
                       {"call-back answered", "call-back refused: 系统繁忙，请稍后再试"}},
        CallBackAnswer{"closed_connection", [] { return operator_sim::HttpServerReply::closeWithoutAnswer(); },
                       {"call-back failed"}}),
    netphone::test::RowName{});

TEST_F(CallBackSessionTest, UnansweredRequestTimesOutAfterSixtySeconds) {
    server.scriptAlways("/mobile/call", operator_sim::HttpServerReply::neverAnswer());
    session->start("13900139000", CallSession::kCallTypeCallBack);
    // Waits in real time for the request to reach the server, so the clock counts from a sent
    // request.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // Nothing is told at 59 s; the sixtieth second brings the time-out.
    ui.advance(59s);
    EXPECT_TRUE(listener.events.empty());
    ui.advance(1s);
    EXPECT_EQ(listener.events, std::vector<std::string>{"call-back timed out"});
}

TEST_F(CallBackSessionTest, AbandonedCallBackLogsWithoutReportOrHangUpAndHearsNothingMore) {
    server.scriptAlways("/mobile/call", operator_sim::HttpServerReply::neverAnswer());
    session->start("13900139000", CallSession::kCallTypeCallBack);
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // Abandoning leaves the session active but silent: 61 s pass, beyond the time-out, with
    // nothing told.
    session->abandon();
    EXPECT_TRUE(session->isActive());
    ui.advance(61s);
    ui.drain();
    EXPECT_TRUE(listener.events.empty());
    // The row is still written, but no report is sent and the dial number is not cleared.
    const CallRecord row = onlyLoggedCall(env);
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.calltype, "3");
    EXPECT_EQ(env.services().reportUploads, 0);
    EXPECT_EQ(env.services().dialNumberClears, 0);
}

}  // namespace
}  // namespace netphone::test
