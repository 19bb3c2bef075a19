// The console's commands against the local operator SIP server, with the recording media
// engine: register (again, and at another account), call, DTMF, mute, loudspeaker, hang up,
// unregister, each answered with one line and every soft-phone callback printed as one line;
// a wrong password; one timed call, and one the server ends before its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleOutput.h"
#include "tests/support/RowNames.h"
#include "tests/support/softphone/SoftPhoneSipServerTest.h"
#include "tools/netphone/ConsolePhone.h"
#include "tools/netphone/PhoneSession.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

using netphonetest::ConsoleOutput;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = std::chrono::seconds(10);

class PhoneSessionTest : public netphone::test::SoftPhoneSipServerTest {
protected:
    PhoneSessionTest() : SoftPhoneSipServerTest("8613800000041") {}
    void SetUp() override {
        const auto mark = console_->mark();
        ASSERT_EQ(startPhone(console_, console_), 0);
        ASSERT_TRUE(console_->waitFor(ConsolePhone::kEventReady, -1, kWait, mark));
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    std::string serverAddress() const { return "127.0.0.1:" + std::to_string(server_.port()); }

    PhoneAccount account(const std::string& password = "call-pw") const {
        PhoneAccount account;
        account.server = serverAddress();
        account.user = user_;
        account.password = password;
        return account;
    }

    bool run(PhoneSession& session, const std::string& line) {
        return session.run(PhoneCommand::parse(line));
    }

    bool waitForLine(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!output_.hasLine(line)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    ConsoleOutput output_;
    std::shared_ptr<ConsolePhone> console_ = std::make_shared<ConsolePhone>(output_);
};

TEST_F(PhoneSessionTest, CommandsDriveACallAndEveryCallbackIsOneLine) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(run(session, "register"));
    ASSERT_TRUE(output_.hasLine("result register 0")) << output_.text();
    EXPECT_TRUE(output_.hasLine("registered as " + user_ + " at " + serverAddress()));
    run(session, "registered");
    EXPECT_TRUE(output_.hasLine("registered yes"));

    auto mark = console_->mark();
    run(session, "call 13800138000");
    EXPECT_TRUE(output_.hasLine("result call 0")) << output_.text();
    ASSERT_TRUE(
        console_->waitFor(ConsolePhone::kEventCall, ConsolePhone::kStateAnswered, kWait, mark))
        << output_.text();

    run(session, "dtmf 12#");
    run(session, "mute on");
    run(session, "handsfree on");
    EXPECT_EQ(engine_->dtmfKeys(), "12#");
    EXPECT_TRUE(engine_->muted());
    EXPECT_TRUE(engine_->handsfree());
    run(session, "speaker off");
    run(session, "mute off");
    EXPECT_FALSE(engine_->handsfree());
    EXPECT_FALSE(engine_->muted());
    for (const char* line :
         {"dtmf 12# sent", "result mute 0", "result handsfree 0", "result speaker 0"})
        EXPECT_TRUE(output_.hasLine(line)) << line << "\n" << output_.text();

    mark = console_->mark();
    run(session, "hangup");
    EXPECT_TRUE(output_.hasLine("result hangup 0"));
    ASSERT_TRUE(console_->waitFor(ConsolePhone::kEventCallEnded, -1, kWait, mark));
    // The fake engine hands no quality figures: the summary says so rather than inventing any.
    EXPECT_TRUE(output_.hasLine("quality: no report from the media engine")) << output_.text();

    mark = console_->mark();
    run(session, "unregister");
    EXPECT_TRUE(output_.hasLine("result unregister 0"));
    // The library tells it at once, and once more when the server has answered the
    // un-REGISTER; the console says the server's answer, naming the server, before the
    // command's result.
    const std::string serverDone =
        "event 2 state 0 reason 200: Unregistration on sip:" + serverAddress() + " done.";
    EXPECT_TRUE(output_.hasLine(serverDone)) << output_.text();
    ASSERT_TRUE(console_->waitFor(ConsolePhone::kEventUnregistration, -1, kWait, mark));
    EXPECT_TRUE(server_.waitForBinding(user_, 0, kWait));
    ASSERT_TRUE(console_->waitFor(ConsolePhone::kEventUnregistration, -1, kWait, mark + 1))
        << output_.text();

    // Every callback, in order, one line each.
    std::vector<std::string> events;
    for (const auto& line : output_.lines())
        if (line.rfind("event ", 0) == 0) events.push_back(line.substr(0, line.find(" reason")));
    const std::vector<std::string> expected = {"event 0 state 0", "event 1 state 1",
                                               "event 3 state 3", "event 3 state 4",
                                               "event 5 state 1", "event 2 state 0"};
    EXPECT_EQ(events, expected) << output_.text();
    EXPECT_TRUE(output_.hasLine("event 0 state 0 reason 200: Ready"));
    EXPECT_TRUE(output_.hasLine("event 5 state 1 reason 0: Call ended"));
}

// Keys are said to have gone only when the phone took them; otherwise which did, and why the
// rest did not.
TEST_F(PhoneSessionTest, DtmfSaysWhichKeysWentAndWhyTheRestDidNot) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    run(session, "dtmf 1#");
    EXPECT_TRUE(output_.hasLine("netphone: dtmf none of 1# sent: no call is connected"))
        << output_.text();

    const auto mark = console_->mark();
    run(session, "call 13800138000");
    ASSERT_TRUE(
        console_->waitFor(ConsolePhone::kEventCall, ConsolePhone::kStateAnswered, kWait, mark))
        << output_.text();
    run(session, "dtmf 1#");
    EXPECT_TRUE(output_.hasLine("dtmf 1# sent")) << output_.text();
    engine_->setResult("SendDtmf", -1);
    run(session, "dtmf 2*");
    EXPECT_TRUE(output_.hasLine("netphone: dtmf none of 2* sent: the call refused key 2"))
        << output_.text();
    EXPECT_FALSE(output_.hasLine("dtmf 2* sent")) << output_.text();
    EXPECT_EQ(engine_->dtmfKeys(), "1#");
}

// Each un-REGISTER's answer is told, the second logout's after a new login too, and only once
// the server has answered it.
TEST_F(PhoneSessionTest, EachUnregistrationIsToldWhenTheServerAnswersIt) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    const std::string done =
        "event 2 state 0 reason 200: Unregistration on sip:" + serverAddress() + " done.";
    auto count = [&](const std::string& wanted) {
        std::size_t found = 0;
        for (const auto& line : output_.lines())
            if (line == wanted) ++found;
        return found;
    };
    for (const char* line : {"unregister", "register", "unregister"}) run(session, line);
    EXPECT_EQ(count(done), 2u) << output_.text();
    EXPECT_EQ(count("result unregister 0"), 2u) << output_.text();
    // Each answer's line before its command's result.
    const auto lines = output_.lines();
    const auto lastDone = std::find(lines.rbegin(), lines.rend(), done);
    const auto lastResult = std::find(lines.rbegin(), lines.rend(), "result unregister 0");
    EXPECT_GT(lastDone - lines.rbegin(), lastResult - lines.rbegin()) << output_.text();
}

// A server that never answers the un-REGISTER: the logout holds here, and the console says the
// server did not answer rather than that it is done.
TEST_F(PhoneSessionTest, AnUnansweredUnregistrationIsToldAsNotAnswered) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    operator_sim::SipScript silence;
    silence.user = user_;
    silence.beforeChallenge = true;
    server_.scriptOnce("REGISTER", silence);
    // The stack's short timers give the un-REGISTER up after 3.2 s.
    session.unregisterWait = 6s;
    run(session, "unregister");
    EXPECT_TRUE(output_.hasLine("netphone: sip:" + serverAddress() +
                                " did not answer the unregistration (logged out here all the same)"))
        << output_.text();
    for (const auto& line : output_.lines())
        EXPECT_EQ(line.find("Unregistration on"), std::string::npos) << output_.text();
    EXPECT_TRUE(output_.hasLine("result unregister 0")) << output_.text();
    EXPECT_FALSE(SoftPhoneController::share().sp_is_registered());
}

// A server that refuses the un-REGISTER: the refusal is told at once with the server's status
// (not as silence after the long wait), the challenge the stack answered before it is no
// refusal, and the logout holds here all the same.
struct UnregistrationRefusal {
    const char* name;
    int status;
    std::string reason;  // empty: the status's usual phrase
    std::string told;    // the status as the console tells it
};
void PrintTo(const UnregistrationRefusal& row, std::ostream* out) { *out << row.name; }

class UnregistrationRefusalTest : public PhoneSessionTest,
                                  public ::testing::WithParamInterface<UnregistrationRefusal> {};

TEST_P(UnregistrationRefusalTest, IsToldAtOnceWithTheServersStatus) {
    const UnregistrationRefusal& row = GetParam();
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    auto sentChallenges = [&] {
        std::size_t found = 0;
        for (const auto& answer : server_.sentDatagrams())
            if (answer.status == 401 && answer.cseqMethod == "REGISTER") ++found;
        return found;
    };
    const std::size_t challengesBefore = sentChallenges();
    operator_sim::SipScript challenge;
    challenge.user = user_;
    challenge.beforeChallenge = true;
    challenge.answers = {operator_sim::SipAnswerScript{.status = 401}};
    server_.scriptOnce("REGISTER", challenge);
    operator_sim::SipScript refusal;
    refusal.user = user_;
    refusal.answers = {operator_sim::SipAnswerScript{.status = row.status, .reason = row.reason}};
    server_.scriptOnce("REGISTER", refusal);
    // Far longer than the un-REGISTER's own time-out: a refusal told only as silence at the
    // end of it would say "did not answer".
    session.unregisterWait = 20s;
    run(session, "unregister");
    const std::string refused = "netphone: sip:" + serverAddress() +
                                " refused the unregistration (" + row.told +
                                "; logged out here all the same)";
    EXPECT_TRUE(output_.hasLine(refused)) << output_.text();
    EXPECT_EQ(output_.text().find("did not answer"), std::string::npos) << output_.text();
    EXPECT_GT(sentChallenges(), challengesBefore) << "the un-REGISTER was not challenged";
    // The refusal before the command's result, and the account logged out.
    const auto lines = output_.lines();
    const auto refusedAt = std::find(lines.begin(), lines.end(), refused);
    const auto resultAt = std::find(lines.begin(), lines.end(), "result unregister 0");
    EXPECT_LT(refusedAt - lines.begin(), resultAt - lines.begin()) << output_.text();
    EXPECT_NE(resultAt, lines.end()) << output_.text();
    EXPECT_FALSE(SoftPhoneController::share().sp_is_registered());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnregistrationRefusalTest,
    ::testing::Values(UnregistrationRefusal{"Forbidden", 403, "", "403 Forbidden"},
                      UnregistrationRefusal{"ServerError", 500, "Database Down",
                                            "500 Database Down"},
                      UnregistrationRefusal{"Declined", 603, "", "603 Decline"}),
    netphone::test::RowName{});

TEST_F(PhoneSessionTest, RegisterTakesAnotherServerAndUserButThePasswordOnlyFromTheAccount) {
    PhoneAccount start;
    start.server = "127.0.0.1:9";
    start.user = "nobody";
    start.password = "call-pw";
    PhoneSession session(*console_, start);
    run(session, "register " + serverAddress() + " " + user_);
    EXPECT_TRUE(output_.hasLine("result register 0")) << output_.text();
    EXPECT_TRUE(output_.hasLine("registered as " + user_ + " at " + serverAddress()));
    EXPECT_TRUE(SoftPhoneController::share().sp_is_registered());
    EXPECT_TRUE(server_.waitForBinding(user_, 1, kWait));
}

TEST_F(PhoneSessionTest, AWrongPasswordIsNotRegistered) {
    PhoneSession session(*console_, account("not-the-password"));
    session.registerWait = 3s;
    run(session, "register");
    EXPECT_TRUE(output_.hasLine("result register -1")) << output_.text();
    EXPECT_FALSE(output_.hasLine("registered as " + user_ + " at " + serverAddress()));
    EXPECT_FALSE(SoftPhoneController::share().sp_is_registered());
    // Neither password is ever printed.
    EXPECT_EQ(output_.text().find("not-the-password"), std::string::npos) << output_.text();
    EXPECT_EQ(output_.text().find("call-pw"), std::string::npos);
}

TEST_F(PhoneSessionTest, ATimedCallSendsItsKeysAndEndsNormally) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    EXPECT_EQ(session.placeCall("13800138000", 1s, "1#"), 0) << output_.text();
    EXPECT_EQ(engine_->dtmfKeys(), "1#");
    EXPECT_TRUE(output_.hasLine("calling 13800138000"));
    EXPECT_TRUE(output_.hasLine("dtmf 1# sent")) << output_.text();
    EXPECT_TRUE(output_.hasLine("event 5 state 1 reason 0: Call ended")) << output_.text();
}

TEST_F(PhoneSessionTest, ATimedCallTheServerEndsEarlyIsAFailure) {
    PhoneSession session(*console_, account());
    ASSERT_TRUE(session.registerAccount());
    std::thread operatorSide([this] {
        operator_sim::SipDialogRecord dialog;
        if (server_.waitForDialogState("", operator_sim::SipDialogState::Confirmed, kWait, &dialog))
            server_.sendBye(dialog.callId, "no balance", 550);
    });
    const int result = session.placeCall("13800138000", 30s, "");
    operatorSide.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(output_.hasLine("netphone: the call ended before its time")) << output_.text();
    // The failure's report is one line too.
    EXPECT_TRUE(waitForLine("event 5 state 1 reason 3: Call terminated.(No balance)"))
        << output_.text();
}

}  // namespace
