// The whole library from the soft phone down: the call core and our SIP user agent against
// the local operator SIP server, with the recording media engine. Register, call, ring,
// answer, DTMF, mute and loudspeaker, hang up; a server hang-up for lack of balance.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Logger.h"
#include "tests/support/softphone/SoftPhoneSipServerTest.h"
#include "tests/voip/signalling/LogCapture.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/session/SessionRecorder.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/session/PresenceCallCore.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/SessionReportHold.h"
#include "voip/signalling/session/VoipInterface.h"
#include "voip/signalling/softphone/SoftPhoneController.h"
#include "tests/support/ScopedLogSink.h"
#include "tests/support/UdpRelay.h"
#include "voip/signalling/sal/Sal.h"

using sessiontest::ReportCall;
using sessiontest::SessionRecorder;
using sessiontest::StateCall;

namespace {

constexpr auto kWait = std::chrono::seconds(10);

class Observer : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override {
        recorder.stateCallback()(event, state, description, reason);
    }
    void softPhoneReportWithLevel(int level, const std::string& detail,
                                  const std::string& summary) override {
        recorder.reportCallback()(summary, detail, level);
    }
    SessionRecorder recorder;
};

class SoftPhoneCallTest : public netphone::test::SoftPhoneSipServerTest {
protected:
    SoftPhoneCallTest() : SoftPhoneSipServerTest("8613800000031") {}
    void SetUp() override {
        ASSERT_EQ(startPhone(observer_, observer_), 0);
        ASSERT_TRUE(observer_->recorder.waitForStates(1));
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    void registerAccount() {
        SoftPhoneController& phone = SoftPhoneController::share();
        phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
        phone.setUserId(user_);
        phone.setUserPwd("call-pw");
        ASSERT_EQ(phone.sp_register_login(), 0);
        ASSERT_TRUE(observer_->recorder.waitForStates(2));
        ASSERT_TRUE(waitUntil([] { return SoftPhoneController::share().sp_is_registered(); }));
    }

    template <typename Condition>
    bool waitUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // A state callback among those that came after the first `from`.
    bool waitForStateSince(std::size_t from, int event, int state) {
        return waitUntil([&] {
            const auto states = observer_->recorder.states();
            for (std::size_t i = from; i < states.size(); ++i)
                if (states[i].event == event && states[i].state == state) return true;
            return false;
        });
    }

    bool waitForState(int event, int state) {
        return waitUntil([&] {
            for (const auto& s : observer_->recorder.states())
                if (s.event == event && s.state == state) return true;
            return false;
        });
    }

    // Registers, calls, and once the call is answered the server hangs up with that reason;
    // returns when the end's report has come.
    void callAndHangUpFromServer(const std::string& reasonText, int cause) {
        ASSERT_NO_FATAL_FAILURE(registerAccount());
        ASSERT_EQ(SoftPhoneController::share().sp_call_phone("13800138000"), 0);
        ASSERT_TRUE(waitForState(3, 4));
        operator_sim::SipDialogRecord dialog;
        ASSERT_TRUE(server_.waitForDialogState("", operator_sim::SipDialogState::Confirmed, kWait,
                                               &dialog));
        ASSERT_TRUE(server_.sendBye(dialog.callId, reasonText, cause).sent);
        ASSERT_TRUE(waitForState(5, 1));
        ASSERT_TRUE(observer_->recorder.waitForReports(1));
    }

    std::vector<std::pair<int, int>> eventsAndStates() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& s : observer_->recorder.states()) out.emplace_back(s.event, s.state);
        return out;
    }

    // Reads the running core's presence state under the core's lock.
    template <typename Read>
    auto withPresence(Read read) {
        std::shared_ptr<PresenceCallCore> core = runningCore();
        CallCoreLock lock(core->core().mutex());
        return read(core->presence());
    }

    operator_sim::SipSentRequest requestFromServer(const std::string& method,
                                                   const std::string& fromUser,
                                                   const std::string& body = "") {
        operator_sim::SipOutgoingRequest request;
        request.method = method;
        request.user = user_;
        request.fromUser = fromUser;
        if (method == "SUBSCRIBE") request.headers = {{"Event", "presence"}, {"Expires", "600"}};
        if (!body.empty()) {
            request.contentType = "text/plain";
            request.body = body;
        }
        return server_.sendRequest(request);
    }

    void TearDown() override {
        CoreLog::reset();
        SoftPhoneSipServerTest::TearDown();
    }

    // The stack traces each message just before it goes out; a pause there holds its thread
    // between what it hands the call core and the message itself. Once a call, for the
    // messages of that method's transaction (its request or the answer to it).
    void slowDownTheFirstSendOfEachCall(const std::string& method) {
        CoreLog::setMask(CoreLog::kDefaultMask | CoreLogMessage);
        CoreLog::setHandler([this, method](int, const std::string& text) {
            if (text.rfind("Message sent:", 0) != 0) return;
            const std::string cseq = headerOf(text, "CSeq");
            const std::string tail = " " + method;
            if (cseq.size() < tail.size() ||
                cseq.compare(cseq.size() - tail.size(), tail.size(), tail) != 0)
                return;
            {
                std::lock_guard lock(slowedMutex_);
                if (!slowedCalls_.insert(headerOf(text, "Call-ID")).second) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    }

    // The value of a header line of a SIP message text ("" without one).
    static std::string headerOf(const std::string& message, const std::string& name) {
        const std::size_t start = message.find("\n" + name + ":");
        if (start == std::string::npos) return "";
        std::size_t value = start + name.size() + 2;
        while (value < message.size() && message[value] == ' ') ++value;
        const std::size_t end = message.find_first_of("\r\n", value);
        return message.substr(value, end == std::string::npos ? std::string::npos : end - value);
    }

    std::shared_ptr<Observer> observer_ = std::make_shared<Observer>();
    std::mutex slowedMutex_;
    std::set<std::string> slowedCalls_;
};

TEST_F(SoftPhoneCallTest, ReadyThenRegistered) {
    registerAccount();
    const auto states = observer_->recorder.states();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], (StateCall{0, 0, "Ready", 200}));
    EXPECT_EQ(states[1].event, 1);
    EXPECT_EQ(states[1].state, 1);
    EXPECT_EQ(states[1].reason, 200);
    EXPECT_NE(states[1].text.find("successful"), std::string::npos) << states[1].text;
}

TEST_F(SoftPhoneCallTest, CallAnswerEngineControlsAndHangUp) {
    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_TRUE(waitUntil([&] { return engine_->callCount("StartAudio") == 1; }));

    EXPECT_EQ(phone.sp_send_DTMF('5'), 0);
    EXPECT_EQ(phone.sp_set_mute(true), 0);
    EXPECT_EQ(phone.sp_set_handsfree(true), 0);
    EXPECT_EQ(engine_->dtmfKeys(), "5");
    EXPECT_TRUE(engine_->muted());
    EXPECT_TRUE(engine_->handsfree());

    EXPECT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {3, 3}, {3, 4}, {5, 1}};
    EXPECT_EQ(eventsAndStates(), expected);
    const auto states = observer_->recorder.states();
    EXPECT_EQ(states.back(), (StateCall{5, 1, "Call ended", 0}));
    // The hang-up is reported at the user's level, with the call's flow log and its end line.
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const auto reports = observer_->recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].summary, "Call ended");
    EXPECT_EQ(reports[0].level, 1);
    EXPECT_EQ(reports[0].detail.rfind("(S)INVITE", 0), 0u) << reports[0].detail;
    const std::string endLine = "(E)Call ended";
    ASSERT_GE(reports[0].detail.size(), endLine.size());
    EXPECT_EQ(reports[0].detail.substr(reports[0].detail.size() - endLine.size()), endLine)
        << reports[0].detail;
    EXPECT_NE(reports[0].detail.find("(S)BYE"), std::string::npos) << reports[0].detail;
    EXPECT_TRUE(waitUntil([&] { return engine_->callCount("StopAudio") == 1; }));
}

TEST_F(SoftPhoneCallTest, ServerHangUpIsReportedAtTheUsersLevel) {
    ASSERT_NO_FATAL_FAILURE(callAndHangUpFromServer("", 200));
    EXPECT_EQ(observer_->recorder.states().back(),
              (StateCall{5, 1, "Call terminated.(other side hangup)", 1}));
    const auto report = observer_->recorder.reports()[0];
    EXPECT_EQ(report.summary, "Call terminated.(other side hangup)");
    EXPECT_EQ(report.level, 1);
    EXPECT_NE(report.detail.find("(R)BYE->"), std::string::npos) << report.detail;
    EXPECT_NE(report.detail.find("(E)Call terminated.(other side hangup)"), std::string::npos)
        << report.detail;
}

TEST_F(SoftPhoneCallTest, ServerHangUpForLackOfBalance) {
    ASSERT_NO_FATAL_FAILURE(callAndHangUpFromServer("no balance", 550));
    EXPECT_EQ(observer_->recorder.states().back(),
              (StateCall{5, 1, "Call terminated.(No balance)", 3}));
    const auto report = observer_->recorder.reports()[0];
    EXPECT_EQ(report.summary, "Call terminated.(No balance)");
    EXPECT_EQ(report.level, 1);
    // The detail is the call's flow log, ending with the failure line.
    EXPECT_NE(report.detail.find("(E)Call terminated.(No balance)"), std::string::npos)
        << report.detail;
}

// How a call ends: who hangs up, and how soon the BYE and its answer go.
struct HangUpCase {
    const char* name;
    bool serverHangsUp;
    const char* reasonText;  // the server's BYE: its Reason text ("" none) and cause
    int cause;
    std::chrono::milliseconds byeAnswerDelay;  // the client's BYE: the server's 200 this late
    // The SIP stack's thread is held up just before it sends the client's BYE or its 200 to
    // the server's BYE (once a call), as a busy machine may hold it.
    bool slowByeSend;
    // What the end's report detail ends with (regular expressions, one after the other).
    const char* detailEnd;
    const char* endReason;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class SoftPhoneHangUpTest : public SoftPhoneCallTest,
                            public ::testing::WithParamInterface<HangUpCase> {
protected:
};

// The end's report carries the call's flow log: the hang-up's own messages, sent and
// received, stand in it before the end's line, whichever side hangs up and however late the
// server answers. Call after call, since each end races the SIP stack's thread.
TEST_P(SoftPhoneHangUpTest, TheEndsReportHoldsTheByeAndItsAnswerBeforeTheEndsLine) {
    const HangUpCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    if (c.slowByeSend) slowDownTheFirstSendOfEachCall("BYE");
    if (!c.serverHangsUp) {
        operator_sim::SipAnswerScript answer;
        answer.delay = c.byeAnswerDelay;
        server_.scriptAlways("BYE", operator_sim::SipScript{"", {answer}});
    }
    const std::regex wholeLog(std::string(R"re(^\(S\)INVITE.*)re") + c.detailEnd + c.endReason +
                              "$");
    SoftPhoneController& phone = SoftPhoneController::share();
    constexpr int kCalls = 5;
    for (int call = 1; call <= kCalls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        const std::size_t seen = observer_->recorder.states().size();
        ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
        ASSERT_TRUE(waitForStateSince(seen, 3, 4));
        operator_sim::SipDialogRecord dialog;
        ASSERT_TRUE(server_.waitForDialogState("", operator_sim::SipDialogState::Confirmed, kWait,
                                               &dialog));
        if (c.serverHangsUp) {
            ASSERT_TRUE(server_.sendBye(dialog.callId, c.reasonText, c.cause).sent);
        } else {
            ASSERT_EQ(phone.sp_hangup_call(), 0);
        }
        ASSERT_TRUE(waitForStateSince(seen, 5, 1));
        ASSERT_TRUE(observer_->recorder.waitForReports(call));
        const ReportCall report = observer_->recorder.reports()[call - 1];
        EXPECT_EQ(report.level, 1);
        EXPECT_TRUE(std::regex_search(report.detail, wholeLog)) << report.detail;
        ASSERT_TRUE(server_.waitForDialogState(dialog.callId,
                                               operator_sim::SipDialogState::Terminated, kWait));
    }
}

// The hang-up's messages, then the end's line, at the end of the report's detail.
constexpr const char* kClientByeAnswered =
    R"re(\(S\)BYE\[RURI:[^\]]*\]->\(R\)200 OK->\(E\)Call ended)re";
constexpr const char* kServerByeAnswered = R"re(\(R\)BYE->\(S\)200 OK->\(E\)Call terminated\.)re";

INSTANTIATE_TEST_SUITE_P(
    Ends, SoftPhoneHangUpTest,
    ::testing::Values(HangUpCase{"ClientByeAnsweredAtOnce", false, "", 0,
                                 std::chrono::milliseconds(0), false, kClientByeAnswered, ""},
                      HangUpCase{"ClientByeSentLate", false, "", 0, std::chrono::milliseconds(0),
                                 true, kClientByeAnswered, ""},
                      HangUpCase{"ClientByeAnsweredLate", false, "", 0,
                                 std::chrono::milliseconds(300), false, kClientByeAnswered, ""},
                      HangUpCase{"ServerPlainBye", true, "", 200, std::chrono::milliseconds(0),
                                 false, kServerByeAnswered, R"re(\(other side hangup\))re"},
                      HangUpCase{"ServerPlainByeAnsweredLate", true, "", 200,
                                 std::chrono::milliseconds(0), true, kServerByeAnswered,
                                 R"re(\(other side hangup\))re"},
                      HangUpCase{"ServerByeForLackOfBalanceAnsweredLate", true, "no balance", 550,
                                 std::chrono::milliseconds(0), true, kServerByeAnswered,
                                 R"re(\(No balance\))re"}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

// A hang-up while the call rings cancels it: the CANCEL, its answer, the INVITE's 487 and its
// ACK stand before the end's line, call after call.
TEST_F(SoftPhoneCallTest, AHangUpWhileRingingHoldsTheCancelAndItsAnswersBeforeTheEndsLine) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    operator_sim::SipCallSettings ringing;
    ringing.answers.resize(2);  // 100 and 180, then nothing until the CANCEL
    server_.setCalls(ringing);
    slowDownTheFirstSendOfEachCall("CANCEL");
    SoftPhoneController& phone = SoftPhoneController::share();
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        const std::size_t seen = observer_->recorder.states().size();
        ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
        ASSERT_TRUE(waitForStateSince(seen, 3, 3));
        ASSERT_EQ(phone.sp_hangup_call(), 0);
        ASSERT_TRUE(observer_->recorder.waitForReports(call));
        const std::string detail = observer_->recorder.reports()[call - 1].detail;
        const std::size_t cancel = detail.find("(S)CANCEL->");
        ASSERT_NE(cancel, std::string::npos) << detail;
        const std::string end = detail.substr(cancel);
        EXPECT_NE(end.find("(R)200 OK->"), std::string::npos) << detail;
        EXPECT_TRUE(std::regex_search(end, std::regex(R"re(\(R\)487 [^>]*->\(S\)ACK\[)re")))
            << detail;
        EXPECT_TRUE(std::regex_search(end, std::regex(R"re(->\(E\)Call ended$)re"))) << detail;
    }
}

// A server that never answers the BYE does not keep the end from the application: it comes,
// with the unanswered BYE last before its line.
TEST_F(SoftPhoneCallTest, AnUnansweredByeStillEndsTheCall) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    server_.scriptAlways("BYE", operator_sim::SipScript{"", {}});
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4));
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const std::string detail = observer_->recorder.reports()[0].detail;
    EXPECT_TRUE(
        std::regex_search(detail, std::regex(R"re(\(S\)BYE\[RURI:[^\]]*\]->\(E\)Call ended$)re")))
        << detail;
    EXPECT_EQ(detail.find("(R)200 OK->(E)"), std::string::npos) << detail;
}

// The far end transfers the call (REFER, RFC 3515) and, once told that the new call is
// answered, ends the call it transferred (RFC 5589). The user's call is the new one now: that
// end is not the end of the user's call, whose audio runs on until the user hangs it up.
TEST_F(SoftPhoneCallTest, TheTransferorsByeOfTheOldCallLeavesTheNewCallUp) {
    using operator_sim::SipDialogState;
    server_.setMediaAddress("127.0.0.1", 40000);
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4));
    operator_sim::SipDialogRecord old;
    ASSERT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &old));

    operator_sim::SipOutgoingRequest refer;
    refer.method = "REFER";
    refer.headers = {{"Refer-To", "<sip:10010@127.0.0.1:" + std::to_string(server_.port()) + ">"}};
    ASSERT_TRUE(server_.sendInDialog(old.callId, refer).sent);
    operator_sim::SipDialogRecord transferred;
    ASSERT_TRUE(server_.waitForDialog(
        "",
        [&](const operator_sim::SipDialogRecord& d) {
            return d.callId != old.callId && d.state == SipDialogState::Confirmed;
        },
        kWait, &transferred))
        << ::testing::PrintToString(eventsAndStates());
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& notify : sip_test::first_copies(server_, "NOTIFY"))
            if (notify.callId == old.callId &&
                notify.text.find("SIP/2.0 200 Ok") != std::string::npos)
                return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return engine_->callCount("StartAudio") == 2; }));
    const std::size_t seen = observer_->recorder.states().size();
    const int audioStops = engine_->callCount("StopAudio");

    ASSERT_TRUE(server_.sendBye(old.callId, "", 200).sent);
    // Once the core has let the old call go, whatever its end posted is queued ahead of the
    // hang-up's own end.
    ASSERT_TRUE(waitUntil([&] {
        std::shared_ptr<PresenceCallCore> core = runningCore();
        CallCoreLock lock(core->core().mutex());
        return core->core().calls.size() == 1;
    }));
    EXPECT_EQ(engine_->callCount("StopAudio"), audioStops) << "the new call's audio was stopped";
    EXPECT_EQ(server_.dialog(transferred.callId)->state, SipDialogState::Confirmed);

    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(server_.waitForDialogState(transferred.callId, SipDialogState::Terminated, kWait));
    ASSERT_TRUE(waitForStateSince(seen, 5, 1));
    // The one end the user hears is the hang-up's (a second end in a row would be dropped).
    const auto states = observer_->recorder.states();
    std::vector<StateCall> ends;
    for (std::size_t i = seen; i < states.size(); ++i)
        if (states[i].event == 5) ends.push_back(states[i]);
    ASSERT_EQ(ends.size(), 1u) << ::testing::PrintToString(eventsAndStates());
    EXPECT_EQ(ends[0], (StateCall{5, 1, "Call ended", 0}));
    const auto byes = sip_test::first_copies(server_, "BYE");
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byes[0].callId, transferred.callId);
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    EXPECT_EQ(observer_->recorder.reports()[0].summary, "Call ended");
}

// What follows at once the hang-up of a call whose BYE the server leaves unanswered.
enum class AfterTheUnansweredBye { NextCallHungUpHere, NextCallHungUpByTheServer, Logout };

void PrintTo(AfterTheUnansweredBye after, std::ostream* os) {
    *os << (after == AfterTheUnansweredBye::NextCallHungUpHere          ? "NextCallHungUpHere"
            : after == AfterTheUnansweredBye::NextCallHungUpByTheServer ? "NextCallHungUpByTheServer"
                                                                        : "Logout");
}

class SoftPhoneHeldEndTest : public SoftPhoneCallTest,
                             public ::testing::WithParamInterface<AfterTheUnansweredBye> {};

// One call's unanswered BYE holds back nothing else: the next call connects and ends, and its
// report (its own messages only) comes while the first call's report still waits for its BYE's
// answer; the first call's report then holds its own messages only, never the next call's
// INVITE or a logout's REGISTER.
TEST_P(SoftPhoneHeldEndTest, AnotherCallsUnansweredByeHoldsBackNothing) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4));
    operator_sim::SipDialogRecord first;
    ASSERT_TRUE(server_.waitForDialogState("", operator_sim::SipDialogState::Confirmed, kWait,
                                           &first));
    server_.scriptOnce("BYE", operator_sim::SipScript{"", {}});
    const std::size_t seen = observer_->recorder.states().size();

    ASSERT_EQ(phone.sp_hangup_call(), 0);
    if (GetParam() == AfterTheUnansweredBye::Logout) {
        ASSERT_EQ(phone.sp_unregister(), 0);
        ASSERT_TRUE(waitForStateSince(seen, 2, 0));
    } else {
        ASSERT_EQ(phone.sp_call_phone("13800138001"), 0);
        ASSERT_TRUE(waitForStateSince(seen, 3, 4)) << ::testing::PrintToString(eventsAndStates());
        operator_sim::SipDialogRecord next;
        ASSERT_TRUE(server_.waitForDialog(
            "",
            [&](const operator_sim::SipDialogRecord& d) {
                return d.callId != first.callId &&
                       d.state == operator_sim::SipDialogState::Confirmed;
            },
            kWait, &next));
        if (GetParam() == AfterTheUnansweredBye::NextCallHungUpHere) {
            ASSERT_EQ(phone.sp_hangup_call(), 0);
        } else {
            ASSERT_TRUE(server_.sendBye(next.callId, "", 200).sent);
        }
        // The next call's report comes first: the first call's still waits for its BYE.
        ASSERT_TRUE(observer_->recorder.waitForReports(1));
        const std::string detail = observer_->recorder.reports()[0].detail;
        const std::regex ownEnd(
            GetParam() == AfterTheUnansweredBye::NextCallHungUpHere
                ? R"re(^\(S\)INVITE\[RURI:13800138001@[^\]]*\]->.*\(S\)BYE\[[^\]]*\]->\(R\)200 OK->\(E\)Call ended$)re"
                : R"re(^\(S\)INVITE\[RURI:13800138001@[^\]]*\]->.*\(R\)BYE->\(S\)200 OK->\(E\)Call terminated\.\(other side hangup\)$)re");
        EXPECT_TRUE(std::regex_search(detail, ownEnd)) << detail;
        EXPECT_EQ(detail.find("13800138000"), std::string::npos) << detail;
    }

    const std::size_t reports = GetParam() == AfterTheUnansweredBye::Logout ? 1 : 2;
    ASSERT_TRUE(observer_->recorder.waitForReports(reports));
    const ReportCall held = observer_->recorder.reports()[reports - 1];
    EXPECT_EQ(held.summary, "Call ended");
    EXPECT_TRUE(std::regex_search(
        held.detail,
        std::regex(R"re(^\(S\)INVITE\[RURI:13800138000@[^\]]*\]->.*\(S\)BYE\[[^\]]*\]->\(E\)Call ended$)re")))
        << held.detail;
    EXPECT_EQ(held.detail.find("13800138001"), std::string::npos) << held.detail;
    EXPECT_EQ(held.detail.find("REGISTER"), std::string::npos) << held.detail;
    EXPECT_EQ(held.detail.find("(R)200 OK->(E)"), std::string::npos) << held.detail;
}

INSTANTIATE_TEST_SUITE_P(Ends, SoftPhoneHeldEndTest,
                         ::testing::Values(AfterTheUnansweredBye::NextCallHungUpHere,
                                           AfterTheUnansweredBye::NextCallHungUpByTheServer,
                                           AfterTheUnansweredBye::Logout),
                         [](const ::testing::TestParamInfo<AfterTheUnansweredBye>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// How a connected call ends after calls came in from the server during it.
enum class ConnectedCallEnd { HungUpHere, RtpTimeout };

struct CallsRefusedDuringACallCase {
    const char* name;
    int refusedCalls;  // incoming calls the phone refuses busy while the call goes on
    ConnectedCallEnd end;
    const char* detailEnd;  // what the report's detail ends with (a regular expression)
};

void PrintTo(const CallsRefusedDuringACallCase& c, std::ostream* os) { *os << c.name; }

class SoftPhoneRefusedDuringACallTest
    : public SoftPhoneCallTest,
      public ::testing::WithParamInterface<CallsRefusedDuringACallCase> {};

// Calls the server offers during a call are refused busy, each with its own Call-ID; however
// many, the call's end is reported with the call's own messages from its INVITE on, none of
// the refused calls' INVITEs or 486s, and the end's line last.
TEST_P(SoftPhoneRefusedDuringACallTest, TheEndsReportHoldsTheCallsOwnMessagesOnly) {
    const CallsRefusedDuringACallCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    for (int incoming = 1; incoming <= c.refusedCalls; ++incoming) {
        SCOPED_TRACE("incoming call " + std::to_string(incoming));
        operator_sim::SipOutgoingRequest invite;
        invite.method = "INVITE";
        invite.user = user_;
        invite.fromUser = "1390000000" + std::to_string(incoming % 10);
        invite.withSdp = true;
        const operator_sim::SipSentRequest sent = server_.sendRequest(invite);
        ASSERT_TRUE(sent.sent);
        const auto refusal = server_.waitForAnswer(sent.callId, "INVITE", 400, kWait);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->status, 486);
    }
    if (c.end == ConnectedCallEnd::HungUpHere) {
        ASSERT_EQ(phone.sp_hangup_call(), 0);
    } else {
        engine_->raiseText(qx_media_engine::MediaEventRtpTimeout,
                           qx_media_engine::kMediaCodeRtpTimeout, "rtp timeout");
    }
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const std::string detail = observer_->recorder.reports()[0].detail;
    EXPECT_TRUE(std::regex_search(
        detail, std::regex(std::string(R"re(^\(S\)INVITE\[RURI:13800138000@[^\]]*\]->.*)re") +
                           c.detailEnd + "$")))
        << detail;
    EXPECT_EQ(detail.find("(R)INVITE"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("486"), std::string::npos) << detail;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SoftPhoneRefusedDuringACallTest,
    ::testing::Values(
        CallsRefusedDuringACallCase{"NineRefusedThenHungUpHere", 9, ConnectedCallEnd::HungUpHere,
                                    kClientByeAnswered},
        CallsRefusedDuringACallCase{
            "OneRefusedThenRtpTimeout", 1, ConnectedCallEnd::RtpTimeout,
            R"re(\(S\)BYE\[RURI:[^\]]*\]->\(R\)200 OK->\(E\)rtp timeout)re"}),
    [](const ::testing::TestParamInfo<CallsRefusedDuringACallCase>& info) {
        return std::string(info.param.name);
    });

// An INVITE the server never answers fails by its timer once the SIP stack has given the call
// up; its report still carries the call's own messages (the INVITE and its resends), not the
// MESSAGE the server sent meanwhile, and the failure's line last.
TEST_F(SoftPhoneCallTest, AnUnansweredInvitesFailureCarriesItsOwnMessages) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    server_.scriptAlways("INVITE", operator_sim::SipScript{"", {}});
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(server_.waitForRequests("INVITE", 1, kWait));
    const operator_sim::SipSentRequest message = requestFromServer("MESSAGE", "10086", "hello");
    ASSERT_TRUE(message.sent);
    ASSERT_TRUE(server_.waitForAnswer(message.callId, "MESSAGE", 200, kWait));
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const ReportCall report = observer_->recorder.reports()[0];
    EXPECT_EQ(report.summary, "No response.");
    EXPECT_TRUE(std::regex_search(
        report.detail,
        std::regex(R"re(^\(S\)INVITE\[RURI:13800138000@[^\]]*\]->.*\(E\)408 No response\.$)re")))
        << report.detail;
    EXPECT_EQ(report.detail.find("MESSAGE"), std::string::npos) << report.detail;
}

// A registration failure after a call names no call: its report carries the shared log of the
// new login (the old registration's un-REGISTER and the new REGISTER, both refused), not the
// ended call's record.
TEST_F(SoftPhoneCallTest, ARegistrationFailureAfterACallCarriesNoneOfTheCallsMessages) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(observer_->recorder.waitForReports(1));

    operator_sim::SipAnswerScript forbidden;
    forbidden.status = 403;
    operator_sim::SipScript refusal;
    refusal.answers = {forbidden};
    refusal.beforeChallenge = true;
    server_.scriptAlways("REGISTER", refusal);
    ASSERT_EQ(phone.sp_register_login(), 0);
    ASSERT_TRUE(observer_->recorder.waitForReports(2));
    const ReportCall report = observer_->recorder.reports()[1];
    EXPECT_TRUE(std::regex_search(
        report.detail,
        std::regex(R"re(^\(S\)REGISTER->(\(S\)REGISTER->|\(R\)403 [^>]*->)*\(E\)403 )re")))
        << report.detail;
    EXPECT_EQ(report.detail.find("INVITE"), std::string::npos) << report.detail;
}

// The library stopped and started again, and the account logged in, while a hung-up call's
// report still waits for its unanswered BYE: that report belongs to the stopped run and is
// never raised in the new one, not even once its wait is over.
TEST_F(SoftPhoneCallTest, AReportHeldAcrossAStopAndStartIsNotRaisedAfterTheLogin) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    server_.scriptOnce("BYE", operator_sim::SipScript{"", {}});
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    const auto heldSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForState(5, 1));
    ASSERT_TRUE(server_.waitForRequests("BYE", 1, kWait));
    ASSERT_TRUE(observer_->recorder.reports().empty()) << "the report waits for the BYE's answer";

    ASSERT_EQ(phone.sp_destory(), 0);
    const std::size_t beforeStart = observer_->recorder.states().size();
    ASSERT_EQ(phone.sp_start(), 0);
    ASSERT_TRUE(observer_->recorder.waitForStates(beforeStart + 1));
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    // Past the longest a report is held, then every event queued before a mark has come.
    std::this_thread::sleep_until(heldSince + SessionReportHold::kLimit +
                                  std::chrono::milliseconds(200));
    session_post_event(0, "mark", 0);
    ASSERT_TRUE(waitUntil([&] { return observer_->recorder.states().back().text == "mark"; }));
    EXPECT_TRUE(observer_->recorder.reports().empty())
        << observer_->recorder.reports()[0].summary << ": "
        << observer_->recorder.reports()[0].detail;
}

// A server whose answers name, in their Contact, another address than the configured one (a
// plain relay in front of the operator, so the Contact is the operator's own port): the ACK
// and the BYE go there, as requests inside a dialog go, and the BYE's answer from there is
// heard. The hang-up's report holds it, and the BYE is not sent again.
TEST_F(SoftPhoneCallTest, TheAnswersOfACallsFarEndAreHeard) {
    int clientPort = 0;
    {
        std::shared_ptr<PresenceCallCore> core = runningCore();
        CallCoreLock lock(core->core().mutex());
        clientPort = sal_get_listening_port(core->core().sal.get());
    }
    ASSERT_GT(clientPort, 0);
    netphone::test::UdpRelay relay({clientPort, clientPort + 1},
                                   {server_.port(), server_.port() + 1});
    const int relayPort = relay.ports(netphone::test::UdpRelay::Side::A).rtp;
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("127.0.0.1:" + std::to_string(relayPort));
    phone.setUserId(user_);
    phone.setUserPwd("call-pw");
    ASSERT_EQ(phone.sp_register_login(), 0);
    ASSERT_TRUE(waitForState(1, 1)) << ::testing::PrintToString(eventsAndStates());

    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const std::string detail = observer_->recorder.reports()[0].detail;
    EXPECT_TRUE(std::regex_search(detail, std::regex(std::string(kClientByeAnswered) + "$")))
        << detail;
    EXPECT_EQ(sip_test::first_copies(server_, "BYE").size(), 1u);
}

TEST_F(SoftPhoneCallTest, StopAndStartAHundredTimes) {
    SoftPhoneController& phone = SoftPhoneController::share();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(phone.sp_destory(), 0);
        ASSERT_FALSE(phone.hasMediaEngine());
        const std::size_t before = observer_->recorder.states().size();
        ASSERT_EQ(phone.sp_start(), 0);
        ASSERT_TRUE(observer_->recorder.waitForStates(before + 1));
        EXPECT_EQ(observer_->recorder.states().back(), (StateCall{0, 0, "Ready", 200}));
    }
    registerAccount();
    ASSERT_EQ(phone.sp_destory(), 0);
    const std::size_t seen = observer_->recorder.states().size();
    session_post_event(0, "Ready", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing may deliver it
    EXPECT_EQ(observer_->recorder.states().size(), seen);
}

TEST_F(SoftPhoneCallTest, ServerSubscribeAndMessagesReachTheCore) {
    registerAccount();
    const auto subscribe = requestFromServer("SUBSCRIBE", "watcher");
    ASSERT_TRUE(subscribe.sent);
    const auto answer = server_.waitForAnswer(subscribe.callId, "SUBSCRIBE", 200, kWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
    ASSERT_TRUE(waitUntil(
        [&] { return withPresence([](CorePresence& p) { return p.subscribers.size(); }) == 1u; }));

    // A second subscription from the same watcher makes no second subscriber.
    requestFromServer("SUBSCRIBE", "watcher");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(withPresence([](CorePresence& p) { return p.subscribers.size(); }), 1u);

    const auto message = requestFromServer("MESSAGE", "alice", "hello");
    requestFromServer("MESSAGE", "alice", "again");
    requestFromServer("MESSAGE", "bob", "hi");
    const auto messageAnswer = server_.waitForAnswer(message.callId, "MESSAGE", 200, kWait);
    ASSERT_TRUE(messageAnswer);
    EXPECT_EQ(messageAnswer->status, 200);
    ASSERT_TRUE(waitUntil(
        [&] { return withPresence([](CorePresence& p) { return p.chatRooms.size(); }) == 2u; }));
}

// What the server's presence SUBSCRIBE and REFER outside any dialog get, idle and in a call:
// a 202 to the SUBSCRIBE is followed at once by a NOTIFY of our status, and our status
// changes reach the subscription; a REFER, which nothing here acts on outside a call, is
// refused 405 rather than promised a 202.
TEST_F(SoftPhoneCallTest, TheServersSubscriptionIsNotifiedAndItsReferOutsideACallRefused) {
    registerAccount();
    const auto notifyBodies = [this](const std::string& callId) {
        std::vector<std::string> bodies;
        for (const auto& notify : sip_test::first_copies(server_, "NOTIFY"))
            if (notify.callId == callId)
                bodies.push_back(notify.text.substr(notify.text.find("\r\n\r\n") + 4));
        return bodies;
    };
    const auto waitForNotifies = [&](const std::string& callId, std::size_t count) {
        return server_.waitFor(
            [&](const auto& records) {
                std::size_t found = 0;
                for (const auto& record : records)
                    found += record.method == "NOTIFY" && record.callId == callId;
                return found >= count;
            },
            kWait);
    };
    const auto referRefused = [this] {
        operator_sim::SipOutgoingRequest refer;
        refer.method = "REFER";
        refer.user = user_;
        refer.headers = {{"Refer-To", "<sip:10086@127.0.0.1>"}};
        const auto sent = server_.sendRequest(refer);
        const auto answer = server_.waitForAnswer(sent.callId, "REFER", 200, kWait);
        return answer ? answer->status : 0;
    };

    const auto idle = requestFromServer("SUBSCRIBE", "watcher");
    ASSERT_TRUE(idle.sent);
    const auto accepted = server_.waitForAnswer(idle.callId, "SUBSCRIBE", 200, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202);
    ASSERT_TRUE(waitForNotifies(idle.callId, 1)) << "the 202 was followed by nothing";
    EXPECT_NE(notifyBodies(idle.callId)[0].find("<basic>open</basic>"), std::string::npos);
    EXPECT_EQ(notifyBodies(idle.callId)[0].find("on-the-phone"), std::string::npos);
    EXPECT_EQ(referRefused(), 405);

    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4));
    ASSERT_TRUE(waitForNotifies(idle.callId, 2)) << "the subscriber was not told of the call";
    EXPECT_NE(notifyBodies(idle.callId)[1].find("on-the-phone"), std::string::npos);
    const auto inCall = requestFromServer("SUBSCRIBE", "second-watcher");
    ASSERT_TRUE(waitForNotifies(inCall.callId, 1));
    EXPECT_NE(notifyBodies(inCall.callId)[0].find("on-the-phone"), std::string::npos)
        << notifyBodies(inCall.callId)[0];
    EXPECT_EQ(referRefused(), 405);
    EXPECT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
}

// After a registration the core thread sleeps until signalling or its next timed work wakes
// it, as through a call: the first account, replaced by the second registration (the window
// program registers for each direct call), is dropped some 5 s later; the friends' first
// subscriptions go out 3 s after the start. Through those seconds a thread on 10-ms rounds runs
// hundreds of passes whatever the machine's load; the answers and the two timed steps need a
// few dozen at most.
TEST_F(SoftPhoneCallTest, TheCoreThreadSleepsAfterARegistrationUntilItsWorkIsDue) {
    const auto inCore = [this](auto read) {
        std::shared_ptr<PresenceCallCore> core = runningCore();
        CallCoreLock lock(core->core().mutex());
        return read(core->core());
    };
    registerAccount();
    const std::size_t seen = observer_->recorder.states().size();
    const std::uint64_t before = inCore([](CallCore& c) { return c.iterations; });
    ASSERT_EQ(SoftPhoneController::share().sp_register_login(), 0);
    ASSERT_EQ(inCore([](CallCore& c) { return c.removed_proxies.size(); }), 1u);
    ASSERT_TRUE(observer_->recorder.waitForStates(seen + 1));

    const auto done = [&] {
        return inCore([](CallCore& c) {
            return c.removed_proxies.empty() && c.initial_subscribes_sent;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + 3 * kWait;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(done()) << "the replaced account dropped and the first subscriptions sent";
    const std::uint64_t passes = inCore([](CallCore& c) { return c.iterations; }) - before;
    EXPECT_LT(passes, 100u);
    EXPECT_TRUE(SoftPhoneController::share().sp_is_registered());
}

// A logout while the server keeps silent: the unregistered event comes at once, and when the
// un-REGISTER has timed out no registration failure (event 1, state 0) or report follows; the
// phone then says it is not registered, and the next login and a call work as the
// application does them once the server answers again.
TEST_F(SoftPhoneCallTest, LogoutWithASilentServerIsUnregisteredWithoutAFailure) {
    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    operator_sim::SipScript silence;
    silence.beforeChallenge = true;
    server_.scriptAlways("REGISTER", silence);
    const std::size_t registersBefore = server_.requests("REGISTER").size();
    EXPECT_EQ(phone.sp_unregister(), 0);
    // Logged out as soon as the un-REGISTER has gone out, not once the server answers.
    EXPECT_FALSE(phone.sp_is_registered());
    EXPECT_EQ(voip_get_register_state(), 10);
    ASSERT_TRUE(waitForState(2, 0)) << ::testing::PrintToString(eventsAndStates());
    EXPECT_EQ(observer_->recorder.states().back(),
              (StateCall{2, 0, "Unregistration on done.", 200}));
    ASSERT_TRUE(waitUntil([&] { return server_.requests("REGISTER").size() > registersBefore; }));
    // The un-REGISTER gives up after 64 T1 (3.2 s on these timers): failed, still not
    // registered.
    ASSERT_TRUE(waitUntil([&] { return voip_get_register_state() == 12; }));
    EXPECT_FALSE(phone.sp_is_registered());
    // Events come in order: once a mark posted now has come, a failure queued with the
    // time-out would have come before it.
    session_post_event(0, "mark", 0);
    ASSERT_TRUE(waitUntil([&] { return observer_->recorder.states().back().text == "mark"; }));
    const std::vector<std::pair<int, int>> afterLogout = {{0, 0}, {1, 1}, {2, 0}, {0, 0}};
    EXPECT_EQ(eventsAndStates(), afterLogout);
    EXPECT_TRUE(observer_->recorder.reports().empty());

    server_.clearScripts();
    ASSERT_EQ(phone.sp_register_login(), 0);
    ASSERT_TRUE(waitUntil([&] { return phone.sp_is_registered(); }));
    ASSERT_TRUE(observer_->recorder.waitForStates(5));
    EXPECT_EQ(observer_->recorder.states()[4].event, 1);
    EXPECT_EQ(observer_->recorder.states()[4].state, 1);
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    // The hang-up's own report is the only one: the logout left none.
    ASSERT_TRUE(observer_->recorder.waitForReports(1));
    const auto reports = observer_->recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].summary, "Call ended");
    EXPECT_EQ(reports[0].level, 1);
}

// A password longer than 63 characters registers with its first 63: those are what the
// server's digest check finds.
TEST_F(SoftPhoneCallTest, APasswordOverSixtyThreeCharactersRegistersWithItsFirstSixtyThree) {
    const std::string password(63, 'k');
    server_.setAccount(user_ + "@127.0.0.1", password);
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
    phone.setUserId(user_);
    phone.setUserPwd(password + "-and-more");
    ASSERT_EQ(phone.sp_register_login(), 0);
    ASSERT_TRUE(waitUntil([&] { return phone.sp_is_registered(); }));
    EXPECT_TRUE(server_.binding(user_).has_value());
    EXPECT_TRUE(observer_->recorder.reports().empty());
}

// A logout and the library's stop at once, as a program that logs out on its way out does.
// The server challenges the un-REGISTER a moment late; the stop answers the challenge and
// waits for the server's answer, so the server holds no registration once it has returned,
// and the un-REGISTER went out only once more, with the credentials.
TEST_F(SoftPhoneCallTest, LogoutThenStopAtOnceLeavesNoRegistrationOnTheServer) {
    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    operator_sim::SipAnswerScript challenge;
    challenge.status = 401;
    challenge.delay = std::chrono::milliseconds(300);
    operator_sim::SipScript lateChallenge;
    lateChallenge.user = user_;
    lateChallenge.answers = {challenge};
    lateChallenge.beforeChallenge = true;
    server_.scriptOnce("REGISTER", lateChallenge);
    EXPECT_EQ(phone.sp_unregister(), 0);
    EXPECT_EQ(phone.sp_destory(), 0);
    EXPECT_FALSE(server_.binding(user_).has_value());
    std::vector<operator_sim::SipDatagramRecord> unregisters;
    for (const auto& request : server_.transactionRequests("REGISTER"))
        if (request.text.find("Expires: 0") != std::string::npos) unregisters.push_back(request);
    ASSERT_EQ(unregisters.size(), 2u);
    EXPECT_EQ(unregisters[1].digest, operator_sim::SipDatagramRecord::Digest::Valid);
}

// Logouts the server does not answer at once. The call entry logs in only when the phone
// does not say it is registered, as here; every line of the library is kept, to see when it
// has taken the server's late answer.
class SoftPhoneLogoutTest : public SoftPhoneCallTest {
protected:
    void SetUp() override {
        SoftPhoneCallTest::SetUp();
        // After the start, which points the library's log at the standard error stream.
        coreLog_.emplace();
    }

    void loginUnlessRegistered(const std::string& user, const std::string& password) {
        SoftPhoneController& phone = SoftPhoneController::share();
        if (phone.sp_is_registered()) return;
        phone.setUserId(user);
        phone.setUserPwd(password);
        ASSERT_EQ(phone.sp_register_login(), 0);
    }

    int eventCount(int event, int state) const {
        int count = 0;
        for (const auto& s : observer_->recorder.states())
            count += s.event == event && s.state == state ? 1 : 0;
        return count;
    }

    // The hang-up's own report is the only one: the logout and its late or missing answer
    // left none.
    void expectOnlyTheHangUpsReport() {
        ASSERT_TRUE(observer_->recorder.waitForReports(1));
        const auto reports = observer_->recorder.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].summary, "Call ended");
        EXPECT_EQ(reports[0].level, 1);
    }

    // Once a mark posted now has come, every event queued before it has come too.
    bool eventsDelivered() {
        session_post_event(0, "mark", 0);
        return waitUntil([&] { return observer_->recorder.states().back().text == "mark"; });
    }

    // The replaced account is kept 5 s for its answers, then dropped with its operation: an
    // answer still finds it (the first line), or finds nothing at all on a slow run.
    bool tookAnswerForTheOldAccount(const std::string& whileKept, const std::string& afterwards) {
        return coreLog_->has(CoreLogMessage, whileKept) || coreLog_->has(CoreLogError, afterwards);
    }

    // Outlives the library's threads: the fixture stops them before its members go.
    std::optional<presencetest::LogCapture> coreLog_;
};

// The server keeps silent to the logged-out account; another account logs in at once and
// calls: it registers, and the INVITE goes out on it.
TEST_F(SoftPhoneLogoutTest, AnotherAccountLoggingInAfterAnUnansweredLogoutCallsOnItsOwn) {
    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    operator_sim::SipScript silence;
    silence.user = user_;
    silence.beforeChallenge = true;
    server_.scriptAlways("REGISTER", silence);
    ASSERT_EQ(phone.sp_unregister(), 0);
    EXPECT_FALSE(phone.sp_is_registered());

    const std::string other = "8613800000032";
    server_.setAccount(other + "@127.0.0.1", "other-pw");
    loginUnlessRegistered(other, "other-pw");
    ASSERT_TRUE(waitUntil([&] { return phone.sp_is_registered(); }));
    EXPECT_TRUE(server_.binding(other).has_value());
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    const auto invites = server_.transactionRequests("INVITE");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites.front().fromUser, other);
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    // The first account's un-REGISTER gives up unanswered after 64 T1 (3.2 s on these
    // timers); that changes nothing of the second account and reports nothing.
    ASSERT_TRUE(waitUntil([&] {
        return tookAnswerForTheOldAccount("Registration failed for removed proxy config, ignored",
                                          "Receiving register failure for unknown operation");
    }));
    ASSERT_TRUE(eventsDelivered());
    EXPECT_TRUE(phone.sp_is_registered());
    EXPECT_EQ(eventCount(1, 0), 0);
    expectOnlyTheHangUpsReport();
}

// The server keeps silent to the logout for a while, then accepts it. The same account
// logged in again meanwhile: it registers afresh, its call connects, and the late answer to
// the old un-REGISTER neither logs it out nor raises a second unregistered event.
TEST_F(SoftPhoneLogoutTest, LoggingInAgainStaysRegisteredWhenTheLogoutIsAnsweredLate) {
    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    operator_sim::SipScript lateAnswer;
    operator_sim::SipAnswerScript accepted;
    accepted.delay = std::chrono::milliseconds(1500);
    lateAnswer.answers = {accepted};
    lateAnswer.beforeChallenge = true;
    server_.scriptOnce("REGISTER", lateAnswer);
    ASSERT_EQ(phone.sp_unregister(), 0);
    EXPECT_FALSE(phone.sp_is_registered());

    loginUnlessRegistered(user_, kPassword);
    ASSERT_TRUE(waitUntil([&] { return phone.sp_is_registered(); }));
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_TRUE(waitUntil([&] {
        return tookAnswerForTheOldAccount("Registration success for removed proxy config, ignored",
                                          "Receiving register response for unknown operation");
    }));
    ASSERT_TRUE(eventsDelivered());
    EXPECT_TRUE(phone.sp_is_registered());
    EXPECT_EQ(eventCount(2, 0), 1);  // the logout's own, at once
    EXPECT_EQ(eventCount(5, 1), 0);  // the call is still up
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    expectOnlyTheHangUpsReport();
}

// A second start without a stop in between is refused and touches nothing: the library runs
// on with the engine it was started with, and a call gets its audio there.
TEST_F(SoftPhoneCallTest, SecondStartIsRefusedAndTheCallRunsOnTheFirstEngine) {
    SoftPhoneController& phone = SoftPhoneController::share();
    netphone::test::FakeMediaEngine* const first = engine_;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(phone.sp_start(), -1);
    EXPECT_EQ(engine_, first);  // no second engine was made
    EXPECT_TRUE(phone.hasMediaEngine());
    EXPECT_EQ(first->callCount("Init"), 1);
    registerAccount();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4)) << ::testing::PrintToString(eventsAndStates());
    ASSERT_TRUE(waitUntil([&] { return first->callCount("StartAudio") == 1; }));
    EXPECT_EQ(phone.sp_send_DTMF('7'), 0);
    EXPECT_EQ(first->dtmfKeys(), "7");
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    int readies = 0;
    for (const auto& state : observer_->recorder.states()) readies += state.text == "Ready";
    EXPECT_EQ(readies, 1);  // the library was not started twice
}

// A challenged registration and a call, with every log line of every level captured: the
// password and the digest answer computed from it never appear in a line or a report.
TEST_F(SoftPhoneCallTest, NoLogLineOrReportHoldsThePasswordOrTheDigest) {
    std::mutex linesMutex;
    std::vector<std::string> lines;
    auto keep = [&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    };
    const netphone::test::ScopedLogSink logSink(
        [&](platform::LogLevel, const std::string& line) { keep(line); });
    // Put back however the test ends, as the sink is: the core's log must not call into this
    // test's locals after a failed assertion.
    const struct CoreLogReset {
        ~CoreLogReset() { CoreLog::reset(); }
    } coreLogReset;
    CoreLog::setMask(0xff);
    CoreLog::setHandler([&](int, const std::string& text) { keep(text); });

    registerAccount();
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_call_phone("13800138000"), 0);
    ASSERT_TRUE(waitForState(3, 4));
    ASSERT_EQ(phone.sp_hangup_call(), 0);
    ASSERT_TRUE(waitForState(5, 1));
    phone.sp_destory();
    CoreLog::reset();
    platform::Logger::shared().setSink(nullptr);

    std::lock_guard lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("call-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find("response="), std::string::npos) << line;
    }
    for (const auto& report : observer_->recorder.reports()) {
        EXPECT_EQ(report.detail.find("call-pw"), std::string::npos) << report.detail;
        EXPECT_EQ(report.detail.find("response="), std::string::npos) << report.detail;
    }
}

// The client facts reach the User-Agent of the REGISTER the operator receives; an absent
// client name or version reads "Unknow" there, while the platform is always "ios".
struct UserAgentCase {
    const char* name;
    std::optional<std::string> platform, clientName, clientVersion;
    std::string userAgent;
};

void PrintTo(const UserAgentCase& c, std::ostream* os) { *os << c.name; }

class SoftPhoneUserAgentTest : public netphone::test::SoftPhoneSipServerTest,
                               public ::testing::WithParamInterface<UserAgentCase> {
protected:
    SoftPhoneUserAgentTest() : SoftPhoneSipServerTest("8613800000032") {}
    std::shared_ptr<Observer> observer_ = std::make_shared<Observer>();
};

TEST_P(SoftPhoneUserAgentTest, RegisterCarriesTheClientFacts) {
    const UserAgentCase& c = GetParam();
    ASSERT_EQ(startPhone(observer_, observer_,
                         [&](SoftPhoneController& phone) {
                             phone.setPlatform(c.platform);
                             phone.setName(c.clientName);
                             phone.setVersion(c.clientVersion);
                         }),
              0);
    ASSERT_TRUE(observer_->recorder.waitForStates(1));
    ASSERT_NO_FATAL_FAILURE(startServer());
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("127.0.0.1:" + std::to_string(server_.port()));
    phone.setUserId(user_);
    phone.setUserPwd(kPassword);
    ASSERT_EQ(phone.sp_register_login(), 0);
    ASSERT_TRUE(observer_->recorder.waitForStates(2));
    std::optional<std::string> agent;
    for (const auto& record : server_.datagrams()) {
        if (record.method != "REGISTER") continue;
        std::smatch match;
        if (std::regex_search(record.text, match, std::regex("\r\nUser-Agent: ([^\r]*)\r\n")))
            agent = match[1];
    }
    ASSERT_TRUE(agent) << "no REGISTER with a User-Agent";
    EXPECT_EQ(*agent, c.userAgent);
    if (c.clientName) return;
    // The brand strings take the client name, "Unknow" when none was given.
    EXPECT_EQ(core_device_facts().firstBrand, "Unknow");
    EXPECT_EQ(core_device_facts().secondBrand, "Unknow");
}

INSTANTIATE_TEST_SUITE_P(
    Facts, SoftPhoneUserAgentTest,
    ::testing::Values(
        UserAgentCase{"AllGiven", "linux", "netphone", "1.0", "ios_k_v2.0.0_netphone_1.0"},
        UserAgentCase{"NoName", "linux", std::nullopt, "1.0", "ios_k_v2.0.0_Unknow_1.0"},
        UserAgentCase{"NoVersion", "linux", "netphone", std::nullopt,
                      "ios_k_v2.0.0_netphone_Unknow"},
        UserAgentCase{"NoneGiven", std::nullopt, std::nullopt, std::nullopt,
                      "ios_k_v2.0.0_Unknow_Unknow"},
        // An empty text is a text: it keeps the (empty) value the process started with.
        UserAgentCase{"EmptyTexts", "", "", "", "ios_k_v2.0.0__"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
