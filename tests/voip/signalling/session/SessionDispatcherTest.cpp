// The dispatcher: state callbacks, failure reports with the call-flow log, and the
// remembered state that drops repeated ends of call and late ringing notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionRecorder.h"
#include "tests/support/RowNames.h"
#include "voip/signalling/core/SessionEvent.h"
#include "voip/signalling/session/SessionDispatcher.h"
#include "voip/signalling/ua/FlowLog.h"

using sessiontest::ReportCall;
using sessiontest::SessionRecorder;
using sessiontest::StateCall;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flow log is global and a report's detail copies all of it, so each test starts from
        // an empty log, and TearDown empties it again so no test leaves lines for the next.
        ua::flow_log_reset();
        dispatcher_.setStateCallback(recorder_.stateCallback());
        dispatcher_.setReportCallback(recorder_.reportCallback());
    }
    void TearDown() override { ua::flow_log_reset(); }

    SessionDispatcher dispatcher_;
    SessionRecorder recorder_;
};

// One row of the table: the event's type and code and the remembered state before it, then the
// expected callback (nullopt when dropped), the kind of flow-log line, the report level and the
// remembered state after.
struct OneEvent {
    int type, code;
    int rememberedBefore;
    std::optional<SessionDispatchOutcome::State> callback;
    SessionDispatchOutcome::Line line;
    int level;
    int rememberedAfter;
};

// Gives gtest a short label for a failing row, its type, code and prior state, enough to find it
// in the table.
void PrintTo(const OneEvent& e, std::ostream* os) {
    *os << "type " << e.type << " code " << e.code << " after state " << e.rememberedBefore;
}

class DispatchTable : public ::testing::TestWithParam<OneEvent> {};

using S = SessionDispatchOutcome::State;
using L = SessionDispatchOutcome::Line;

TEST_P(DispatchTable, Outcome) {
    const OneEvent& e = GetParam();
    const SessionDispatchOutcome outcome =
        session_dispatch_outcome(e.type, e.code, e.rememberedBefore);
    EXPECT_EQ(outcome.callback, e.callback);
    EXPECT_EQ(outcome.line, e.line);
    // The level is compared only where a line is expected; rows with L::None carry 0 there.
    if (e.line != L::None) {
        EXPECT_EQ(outcome.reportLevel, e.level);
    }
    EXPECT_EQ(outcome.rememberedState, e.rememberedAfter);
}

// Each row is one call of the pure session_dispatch_outcome, with no dispatcher or callbacks.
// Traced examples: {9, 420, 3} expects the callback's code 530 at level 4; {9, 487, 3} expects no
// callback yet still moves the state to 1; a type-7 row from state 3 or 1 is shown and moves to 5,
// while from 5 or 4 it is dropped and the state kept.
INSTANTIATE_TEST_SUITE_P(
    Types, DispatchTable,
    ::testing::Values(OneEvent{0, 0, 3, S{0, 0, 200}, L::None, 0, 0},
                      OneEvent{1, 200, 0, S{1, 1, 200}, L::None, 0, 1},
                      OneEvent{2, 200, 1, S{2, 0, 200}, L::None, 0, 0},
                      OneEvent{3, 403, 0, S{1, 0, 403}, L::Coded, 1, 0},
                      OneEvent{3, 503, 0, S{1, 0, 503}, L::Coded, 4, 0},
                      OneEvent{4, 0, 0, S{4, 2, 101}, L::None, 0, 2},
                      // A registration's news during a call keeps the call's state.
                      OneEvent{1, 200, 4, S{1, 1, 200}, L::None, 0, 4},
                      OneEvent{1, 200, 5, S{1, 1, 200}, L::None, 0, 5},
                      OneEvent{2, 200, 3, S{2, 0, 200}, L::None, 0, 3},
                      OneEvent{3, 503, 2, S{1, 0, 503}, L::Coded, 4, 2},
                      // End of call: dropped right after another end or failure.
                      OneEvent{5, 3, 1, std::nullopt, L::None, 0, 1},
                      OneEvent{5, 3, 4, S{5, 1, 3}, L::Plain, 1, 1},
                      OneEvent{5, 2, 4, S{5, 1, 2}, L::Plain, 4, 1},
                      // Hang-ups, here or by the other side, are reported at the user's
                      // level like the end for lack of balance; an unknown end code is not.
                      OneEvent{5, 0, 4, S{5, 1, 0}, L::Plain, 1, 1},
                      OneEvent{5, 1, 4, S{5, 1, 1}, L::Plain, 1, 1},
                      OneEvent{5, 0, 2, S{5, 1, 0}, L::Plain, 1, 1},
                      OneEvent{5, 1, 0, S{5, 1, 1}, L::Plain, 1, 1},
                      OneEvent{5, 0, 1, std::nullopt, L::None, 0, 1},
                      OneEvent{5, 7, 4, S{5, 1, 7}, L::None, 0, 1},
                      OneEvent{5, -1, 4, S{5, 1, -1}, L::None, 0, 1},
                      OneEvent{6, 200, 3, S{3, 4, 200}, L::None, 0, 4},
                      OneEvent{6, 0, 2, S{6, 4, 0}, L::None, 0, 4},
                      OneEvent{6, 180, 3, std::nullopt, L::None, 0, 4},
                      // The engine reports every packet: the user hears of media once a
                      // call, ringing notices still go.
                      OneEvent{7, 180, 3, S{3, 3, 180}, L::None, 0, 5},
                      OneEvent{7, 180, 1, S{3, 3, 180}, L::None, 0, 5},
                      OneEvent{7, 180, 5, std::nullopt, L::None, 0, 5},
                      OneEvent{8, 183, 5, S{3, 3, 183}, L::None, 0, 5},
                      OneEvent{6, 200, 5, S{3, 4, 200}, L::None, 0, 4},
                      OneEvent{9, 486, 5, S{3, 1, 486}, L::Coded, 1, 1},
                      OneEvent{5, 1, 5, S{5, 1, 1}, L::Plain, 1, 1},
                      OneEvent{8, 183, 1, S{3, 3, 183}, L::None, 0, 3},
                      OneEvent{7, 180, 4, std::nullopt, L::None, 0, 4},
                      OneEvent{8, 183, 4, std::nullopt, L::None, 0, 4},
                      OneEvent{9, 402, 3, S{3, 1, 402}, L::Coded, 1, 1},
                      OneEvent{9, 480, 3, S{3, 1, 480}, L::Coded, 1, 1},
                      OneEvent{9, 486, 3, S{3, 1, 486}, L::Coded, 1, 1},
                      OneEvent{9, 501, 3, S{3, 1, 501}, L::Coded, 1, 1},
                      OneEvent{9, 405, 3, S{3, 1, 405}, L::Coded, 4, 1},
                      OneEvent{9, 407, 3, S{3, 1, 407}, L::Coded, 4, 1},
                      OneEvent{9, 408, 3, S{3, 1, 408}, L::Coded, 4, 1},
                      OneEvent{9, 488, 3, S{3, 1, 488}, L::Coded, 4, 1},
                      OneEvent{9, 530, 3, S{3, 1, 530}, L::Coded, 4, 1},
                      OneEvent{9, 487, 3, std::nullopt, L::None, 0, 1},
                      OneEvent{9, 420, 3, S{3, 1, 530}, L::Coded, 4, 1},
                      OneEvent{9, 101, 2, S{3, 1, 530}, L::Coded, 4, 1},
                      OneEvent{10, 2, 4, S{7, 4, 2}, L::None, 0, 4},
                      OneEvent{11, 4, 3, S{8, 4, 4}, L::None, 0, 3},
                      OneEvent{13, 0, 2, std::nullopt, L::None, 0, 2},
                      OneEvent{-1, 0, 2, std::nullopt, L::None, 0, 2}),
    netphone::test::PrintedName{});

TEST_F(DispatcherTest, RegistrationSuccess) {
    // Type 1 maps to callback type 1 and keeps its code; its line is None, so no report is made.
    dispatcher_.dispatch(1, "Registration on sip:1.2.3.4 successful.", 200);
    EXPECT_EQ(recorder_.states(),
              (std::vector<StateCall>{{1, 1, "Registration on sip:1.2.3.4 successful.", 200}}));
    EXPECT_TRUE(recorder_.reports().empty());
}

TEST_F(DispatcherTest, RegistrationFailureReportCarriesTheFlowLog) {
    // The report's detail is the whole flow log with the coded line appended, "REGISTER->" then
    // "(E)503 " then the text, at level 4 as in the {3, 503} table row.
    ua::flow_log_append("REGISTER->");
    const std::string text = "Registration on sip:h failed: server down";
    dispatcher_.dispatch(3, text, 503);
    EXPECT_EQ(recorder_.states(), (std::vector<StateCall>{{1, 0, text, 503}}));
    EXPECT_EQ(recorder_.reports(),
              (std::vector<ReportCall>{{text, "REGISTER->(E)503 " + text, 4}}));
}

TEST_F(DispatcherTest, ARefreshDuringACallDoesNotHideItsEnd) {
    // Connected leaves state 4 and the registration keeps it, so the end that follows is not taken
    // for a repeat; had type 1 set the state to 1, the end would be dropped like the {5, 0, 1}
    // row.
    dispatcher_.dispatch(6, "Connected. By 1.", 200);
    dispatcher_.dispatch(1, "Registration on sip:1.2.3.4 successful.", 200);
    dispatcher_.dispatch(5, "Call ended", 0);
    ASSERT_EQ(recorder_.states().size(), 3u);
    EXPECT_EQ(recorder_.states().back(), (StateCall{5, 1, "Call ended", 0}));
}

TEST_F(DispatcherTest, NoBalanceThenSecondEndRaisesNothing) {
    dispatcher_.dispatch(6, "Connected. By 1.", 200);
    // The end with code 3 leaves state 1, so the second end gets no callback and no report; the
    // detail is just the plain line because the log was empty.
    dispatcher_.dispatch(5, "Call terminated.(No balance)", 3);
    dispatcher_.dispatch(5, "Call ended", 0);
    EXPECT_EQ(recorder_.states(),
              (std::vector<StateCall>{{3, 4, "Connected. By 1.", 200},
                                      {5, 1, "Call terminated.(No balance)", 3}}));
    EXPECT_EQ(recorder_.reports(),
              (std::vector<ReportCall>{
                  {"Call terminated.(No balance)", "(E)Call terminated.(No balance)", 1}}));
}

TEST_F(DispatcherTest, RingingAfterConnectedIsDroppedUntilTheNextCall) {
    // Ringing is shown, connected leaves state 4, early media and the packet are dropped at 4, the
    // end leaves 1, and the new ringing from 1 is shown again.
    dispatcher_.dispatch(8, "Remote ringing...", 183);
    dispatcher_.dispatch(6, "Connected. By 10086.", 200);
    dispatcher_.dispatch(8, "Early media.", 183);
    dispatcher_.dispatch(7, "rtp received", 180);
    dispatcher_.dispatch(5, "Call ended", 0);
    dispatcher_.dispatch(8, "Remote ringing...", 183);
    EXPECT_EQ(recorder_.states(), (std::vector<StateCall>{{3, 3, "Remote ringing...", 183},
                                                          {3, 4, "Connected. By 10086.", 200},
                                                          {5, 1, "Call ended", 0},
                                                          {3, 3, "Remote ringing...", 183}}));
    // The detail is only "(E)Call ended": the earlier events made no line, so the log held nothing
    // else.
    EXPECT_EQ(recorder_.reports(), (std::vector<ReportCall>{{"Call ended", "(E)Call ended", 1}}));
}

TEST_F(DispatcherTest, HangUpReportCarriesTheCallsFlowLogAndItsPlainLine) {
    struct Case {
        const char* text;
        int code;
    };
    for (const Case& c : {Case{"Call ended", 0}, Case{"Call terminated.", 1}}) {
        SCOPED_TRACE(c.text);
        // A fresh log, recorder and dispatcher for each case, since reports are compared as a
        // whole list and the log grows across reports.
        ua::flow_log_reset();
        SessionRecorder recorder;
        SessionDispatcher dispatcher;
        dispatcher.setStateCallback(recorder.stateCallback());
        dispatcher.setReportCallback(recorder.reportCallback());
        ua::flow_log_append("(S)INVITE[RURI:10086@127.0.0.1:5060]->(R)200 OK->");
        dispatcher.dispatch(6, "Connected. By 10086.", 200);
        ua::flow_log_append("(S)BYE[RURI:10086@127.0.0.1:5060]->");
        dispatcher.dispatch(5, c.text, c.code);
        EXPECT_EQ(recorder.states().back(), (StateCall{5, 1, c.text, c.code}));
        // The detail keeps the log written before and after connecting, with the hang-up's plain
        // line appended last.
        EXPECT_EQ(recorder.reports(),
                  (std::vector<ReportCall>{
                      {c.text,
                       std::string("(S)INVITE[RURI:10086@127.0.0.1:5060]->(R)200 OK->"
                                   "(S)BYE[RURI:10086@127.0.0.1:5060]->(E)") +
                           c.text,
                       1}}));
    }
}

TEST_F(DispatcherTest, HangUpWithoutReportCallbackLeavesTheFlowLogAlone) {
    SessionRecorder recorder;
    SessionDispatcher dispatcher;
    dispatcher.setStateCallback(recorder.stateCallback());
    ua::flow_log_append("(S)BYE->");
    dispatcher.dispatch(5, "Call ended", 0);
    EXPECT_EQ(recorder.states(), (std::vector<StateCall>{{5, 1, "Call ended", 0}}));
    // With no report callback the end still reaches the state callback, but no line is written to
    // the log.
    EXPECT_EQ(ua::flow_log_text(), "(S)BYE->");
}

TEST_F(DispatcherTest, FailureCodesKeepThePostedCodeInTheReport) {
    // 420 is shown with code 530 while its line keeps 420; 487 makes no callback, no report and no
    // log line; the 480 report's detail holds the log built so far, so it begins with the 420
    // line.
    dispatcher_.dispatch(9, "Unsupported", 420);
    dispatcher_.dispatch(9, "Request cancelled", 487);
    dispatcher_.dispatch(9, "Declined", 480);
    EXPECT_EQ(recorder_.states(),
              (std::vector<StateCall>{{3, 1, "Unsupported", 530}, {3, 1, "Declined", 480}}));
    EXPECT_EQ(recorder_.reports(),
              (std::vector<ReportCall>{{"Unsupported", "(E)420 Unsupported", 4},
                                       {"Declined", "(E)420 Unsupported(E)480 Declined", 1}}));
}

TEST_F(DispatcherTest, EngineNoticeIsSplitAtTheFirstColon) {
    // Type 12 never reaches the state callback. The text splits at its first colon only:
    // "loss:rate:12%" gives summary "loss" and detail "rate:12%", and with no colon the whole text
    // is the summary and the detail is empty. Levels follow the code: 8 gives 4, 9 gives 1, 10
    // gives 2048.
    dispatcher_.dispatch(12, "audio device fail:audio device initialization fail", 8);
    dispatcher_.dispatch(12, "loss:rate:12%", 9);
    dispatcher_.dispatch(12, "quality good", 10);
    EXPECT_TRUE(recorder_.states().empty());
    EXPECT_EQ(recorder_.reports(),
              (std::vector<ReportCall>{{"audio device fail", "audio device initialization fail", 4},
                                       {"loss", "rate:12%", 1},
                                       {"quality good", "", 2048}}));
    // These reports add nothing to the flow log, unlike coded and plain lines.
    EXPECT_EQ(ua::flow_log_text(), "");
}

TEST_F(DispatcherTest, LossAndSinglePassLeaveTheRememberedState) {
    dispatcher_.dispatch(6, "Connected.", 200);
    // Types 10 and 11 keep state 4, so early media after them is still dropped: three states in
    // all, from connected, loss and single pass.
    dispatcher_.dispatch(10, "loss high", 2);
    dispatcher_.dispatch(11, "single pass", 4);
    dispatcher_.dispatch(8, "Early media.", 183);
    EXPECT_EQ(dispatcher_.rememberedState(), 4);
    EXPECT_EQ(recorder_.states().size(), 3u);
}

// A transfer whose new call is busy: the user hears of that failure, then of the call paused
// for the transfer connected again; the resumed call's packets tell nothing, and a call's
// packets before it connects tell of media once.
TEST_F(DispatcherTest, MediaIsToldOnceACallAndNeverInATalkingCall) {
    // Ringing is shown; the first packet is shown and leaves state 5, where the next 49 are
    // dropped; connected leaves 4, busy leaves 1, connected again leaves 4, and the last 50
    // packets are all dropped at 4.
    dispatcher_.dispatch(8, "Remote ringing...", 183);
    for (int packet = 0; packet < 50; ++packet)
        dispatcher_.dispatch(7, "Channel[0]RTP recevied!!!", 180);
    dispatcher_.dispatch(6, "Connected. By sip:10086@h.", 200);
    dispatcher_.dispatch(9, "User is busy.", 486);
    dispatcher_.dispatch(6, "Connected. By sip:10086@h.", 200);
    for (int packet = 0; packet < 50; ++packet)
        dispatcher_.dispatch(7, "Channel[0]RTP recevied!!!", 180);
    EXPECT_EQ(recorder_.states(),
              (std::vector<StateCall>{{3, 3, "Remote ringing...", 183},
                                      {3, 3, "Channel[0]RTP recevied!!!", 180},
                                      {3, 4, "Connected. By sip:10086@h.", 200},
                                      {3, 1, "User is busy.", 486},
                                      {3, 4, "Connected. By sip:10086@h.", 200}}));
}

TEST(Dispatcher, WithoutStateCallbackNothingIsRaisedNotEvenReports) {
    ua::flow_log_reset();
    SessionDispatcher dispatcher;
    SessionRecorder recorder;
    dispatcher.setReportCallback(recorder.reportCallback());
    // Without a state callback neither dispatch reports, though a report callback is set, and
    // neither writes to the log.
    dispatcher.dispatch(3, "Registration on h failed", 403);
    dispatcher.dispatch(12, "a:b", 9);
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_EQ(ua::flow_log_text(), "");
    EXPECT_EQ(dispatcher.rememberedState(), 0);
}

TEST(Dispatcher, WithoutReportCallbackNoFlowLogLine) {
    ua::flow_log_reset();
    SessionDispatcher dispatcher;
    SessionRecorder recorder;
    dispatcher.setStateCallback(recorder.stateCallback());
    dispatcher.dispatch(9, "Not found", 404);
    EXPECT_EQ(recorder.states(), (std::vector<StateCall>{{3, 1, "Not found", 404}}));
    // The failure still reaches the state callback, but no coded line is added to the log.
    EXPECT_EQ(ua::flow_log_text(), "");
}

TEST(Dispatcher, EmptyCallbackIsRefusedAndThePreviousKept) {
    SessionDispatcher dispatcher;
    SessionRecorder recorder;
    EXPECT_TRUE(dispatcher.setStateCallback(recorder.stateCallback()));
    // Setters return false on an empty callback and keep the previous one, so the dispatch below
    // still reaches the recorder; type 0 with code 0 arrives with code 200.
    EXPECT_FALSE(dispatcher.setStateCallback(nullptr));
    EXPECT_FALSE(dispatcher.setReportCallback(nullptr));
    dispatcher.dispatch(0, "Ready", 0);
    EXPECT_EQ(recorder.states(), (std::vector<StateCall>{{0, 0, "Ready", 200}}));
}

TEST(Dispatcher, CallbackMayReplaceCallbacksAndDispatchAgain) {
    SessionDispatcher dispatcher;
    SessionRecorder later;
    int calls = 0;
    dispatcher.setStateCallback([&](int, int, const std::string&, int) {
        ++calls;
        // The callback replaces itself and then dispatches from inside its own run; the nested
        // dispatch reaches the replacement, and calls staying 1 shows the first callback is not
        // called again.
        dispatcher.setStateCallback(later.stateCallback());
        dispatcher.dispatch(1, "Registration on h successful", 200);
        return 0;
    });
    dispatcher.dispatch(0, "Ready", 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later.states(),
              (std::vector<StateCall>{{1, 1, "Registration on h successful", 200}}));
}

TEST(Dispatcher, LongTextIsCutOnlyInTheFlowLogLine) {
    ua::flow_log_reset();
    SessionDispatcher dispatcher;
    SessionRecorder recorder;
    dispatcher.setStateCallback(recorder.stateCallback());
    dispatcher.setReportCallback(recorder.reportCallback());
    // Text far longer than a log entry: the state and the summary keep all 1000 characters, while
    // the detail, the flow-log line, is cut to kEntrySize - 1.
    const std::string text(1000, 'x');
    dispatcher.dispatch(9, text, 404);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.states()[0].text, text);
    EXPECT_EQ(recorder.reports()[0].summary, text);
    EXPECT_EQ(recorder.reports()[0].detail.size(), ua::FlowLog::kEntrySize - 1);
    // The two line builders: coded is "(E)", the code, a space and the text; plain is "(E)" and
    // the text.
    EXPECT_EQ(session_coded_line(404, "Not found"), "(E)404 Not found");
    EXPECT_EQ(session_plain_line("Call terminated."), "(E)Call terminated.");
}

}  // namespace
