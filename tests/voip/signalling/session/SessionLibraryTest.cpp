// The session glue with its two threads: start and stop through the plain-function
// interface, callbacks on the event thread, engine events, and shutting down from inside a
// callback. The call core is a recording stand-in behind the glue's core interface.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "RecordingSessionCore.h"
#include "SessionRecorder.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/RowNames.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/VoipInterface.h"
#include "voip/signalling/ua/CallFlowRecords.h"
#include "voip/signalling/ua/FlowLog.h"

using netphone::test::FakeMediaEngine;
using sessiontest::RecordingSessionCore;
using sessiontest::ReportCall;
using sessiontest::SessionRecorder;
using sessiontest::StateCall;

namespace {

template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class SessionLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionLibrary::shared().reset();
        ua::flow_log_reset();
        SessionLibrary::shared().setCore(core_);
    }
    void TearDown() override {
        voip_destroy();
        SessionLibrary::shared().reset();
    }

    // The application's calling order.
    int start() {
        EXPECT_EQ(voip_set_media_engine(&engine_), 0);
        voip_set_report_callback(recorder_.reportCallback());
        voip_set_state_callback(recorder_.stateCallback());
        return voip_init(nullptr, "linux", "NetPhone", "1.0");
    }

    std::shared_ptr<RecordingSessionCore> core_ = std::make_shared<RecordingSessionCore>();
    FakeMediaEngine engine_;
    SessionRecorder recorder_;
};

TEST_F(SessionLibraryTest, ReadyOnTheEventThreadAfterStart) {
    EXPECT_EQ(start(), 0);
    ASSERT_TRUE(recorder_.waitForStates(1));
    EXPECT_EQ(recorder_.states()[0], (StateCall{0, 0, "Ready", 200}));
    EXPECT_NE(recorder_.stateThreads()[0], std::this_thread::get_id());
    EXPECT_EQ(engine_.registeredCallbacks(), 1);
    EXPECT_EQ(engine_.callCount("Init"), 1);
    const auto requests = core_->requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], "engine set");
    EXPECT_EQ(requests[1], "device ios NetPhone 1.0");
    EXPECT_EQ(requests[2], "init");
    ASSERT_TRUE(wait_until([&] { return core_->iterations() > 2; }));
    EXPECT_NE(core_->iterateThread(), recorder_.stateThreads()[0]);
}

TEST_F(SessionLibraryTest, EngineFailureIsReportedButTheLibraryRuns) {
    engine_.setResult("Init", -1);
    EXPECT_EQ(start(), -1);
    EXPECT_TRUE(voip_is_started());
    ASSERT_TRUE(recorder_.waitForStates(1));
    EXPECT_TRUE(SessionLibrary::shared().coreThreadRunning());
}

TEST_F(SessionLibraryTest, StatusesFromTheCoreThreadArriveInOrder) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    core_->showAtNextIteration("Registration on sip:1.2.3.4 successful.", 200);
    core_->showAtNextIteration("Contacting sip:10086@1.2.3.4", 0);
    core_->showAtNextIteration("Remote ringing...", 180);
    core_->showAtNextIteration("Connected. By 10086.", 200);
    core_->showAtNextIteration("Early media.", 183);
    core_->showAtNextIteration("Call terminated.", 0);
    core_->showAtNextIteration("Call ended", 200);
    ASSERT_TRUE(recorder_.waitForStates(5));
    // Let any event still queued through before comparing.
    ASSERT_TRUE(wait_until([] { return SessionLibrary::shared().queue().size() == 0; }));
    voip_destroy();
    EXPECT_EQ(recorder_.states(),
              (std::vector<StateCall>{{0, 0, "Ready", 200},
                                      {1, 1, "Registration on sip:1.2.3.4 successful.", 200},
                                      {3, 3, "Remote ringing...", 183},
                                      {3, 4, "Connected. By 10086.", 200},
                                      {5, 1, "Call terminated.", 1}}));
    // The end is reported at the user's level; the second end in a row is dropped.
    const auto reports = recorder_.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].summary, "Call terminated.");
    EXPECT_EQ(reports[0].level, 1);
    const std::string endLine = "(E)Call terminated.";
    ASSERT_GE(reports[0].detail.size(), endLine.size());
    EXPECT_EQ(reports[0].detail.substr(reports[0].detail.size() - endLine.size()), endLine);
}

TEST_F(SessionLibraryTest, IncomingCallMakesTheQualityReportAnAnswer) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    core_->showAtNextIteration("10086 is contacting you.", 0);
    ASSERT_TRUE(recorder_.waitForStates(2));
    EXPECT_EQ(recorder_.states()[1], (StateCall{4, 2, "10086 is contacting you.", 101}));
    EXPECT_TRUE(SessionLibrary::shared().incomingCall());
    engine_.raiseQualityStats(qx_media_engine::EModelStatistics{});
    EXPECT_EQ(core_->count("emodel R=\"answer\",M=\"0.00,0.00,0.00\",T=\"0.0,0.0,0.0\","
                           "B=\"0.00,0.00,0.00\",P=\"0.00,0.00,0.00\",I=\"0.0,0.0,0.0\""),
              1);
    EXPECT_EQ(voip_call("10086"), 0);
    EXPECT_FALSE(SessionLibrary::shared().incomingCall());
    EXPECT_EQ(core_->count("invite 10086"), 1);
}

TEST_F(SessionLibraryTest, RtpTimeoutEndsEveryCall) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    core_->showAtNextIteration("Connected. By 10086.", 200);
    ASSERT_TRUE(recorder_.waitForStates(2));
    engine_.raiseText(qx_media_engine::MediaEventRtpTimeout, qx_media_engine::kMediaCodeRtpTimeout,
                      "rtp timeout");
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.states()[2], (StateCall{5, 1, "rtp timeout", 2}));
    EXPECT_EQ(recorder_.reports()[0], (ReportCall{"rtp timeout", "(E)rtp timeout", 4}));
    ASSERT_TRUE(wait_until([&] { return core_->count("terminate") == 1; }));
}

// The voice engine reports every RTP packet. Before the call connects that is early media
// (ringing); once connected the dispatcher would drop each, so none is queued at all: the
// event thread is not woken some 50 times a second for nothing. After the call ends, media
// counts again.
TEST_F(SessionLibraryTest, MediaArrivingInAConnectedCallIsNotQueued) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    std::atomic<int> handed{0};
    SessionLibrary::shared().setEventSink([&](int type, const std::string& text, int code) {
        if (type == SessionEventMediaReceived) ++handed;
        return voip_event_dispatch(type, text, code);
    });
    const auto media = [&] {
        engine_.raiseText(qx_media_engine::MediaEventRtpReceived,
                          qx_media_engine::kMediaCodeRtpReceived, "Channel[0]RTP recevied!!!");
    };
    media();
    ASSERT_TRUE(recorder_.waitForStates(2));
    EXPECT_EQ(recorder_.states()[1], (StateCall{3, 3, "Channel[0]RTP recevied!!!", 180}));
    core_->showAtNextIteration("Connected. By 10086.", 200);
    ASSERT_TRUE(recorder_.waitForStates(3));
    ASSERT_TRUE(wait_until([] { return SessionLibrary::shared().queue().size() == 0; }));
    const int before = handed.load();
    for (int i = 0; i < 20; ++i) media();
    core_->showAtNextIteration("Call terminated.", 0);
    ASSERT_TRUE(recorder_.waitForStates(4));
    EXPECT_EQ(handed.load(), before) << "media in the connected call reached the event thread";
    media();
    ASSERT_TRUE(recorder_.waitForStates(5));
    EXPECT_EQ(recorder_.states()[4], (StateCall{3, 3, "Channel[0]RTP recevied!!!", 180}));
}

TEST_F(SessionLibraryTest, EngineNoticeIsAReportOnly) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    engine_.raiseText(qx_media_engine::MediaEventNotice, qx_media_engine::MediaNoticeAlert,
                      "audio device fail:audio device initialization fail");
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.reports()[0],
              (ReportCall{"audio device fail", "audio device initialization fail", 4}));
    EXPECT_EQ(recorder_.states().size(), 1u);
}

TEST_F(SessionLibraryTest, OperationsReachTheCore) {
    start();
    core_->setEngineResult(-1);
    EXPECT_EQ(voip_send_dtmf('5'), -1);
    core_->setEngineResult(0);
    EXPECT_EQ(voip_set_mute(true), 0);
    EXPECT_EQ(voip_set_handsfree(false), 0);
    EXPECT_EQ(voip_get_register_state(), 13);
    ua::flow_log_append("x");
    EXPECT_EQ(voip_call(std::nullopt), -1);
    EXPECT_EQ(ua::flow_log_text(), "");
    EXPECT_EQ(voip_hangup(), 0);
    EXPECT_EQ(voip_unregister(), 0);
    core_->clear();
    EXPECT_EQ(voip_destroy(), 0);
    EXPECT_EQ(core_->requests(), (std::vector<std::string>{"terminate", "uninit"}));
    EXPECT_EQ(voip_destroy(), 0);
    EXPECT_EQ(core_->requests().size(), 2u);
    EXPECT_EQ(voip_clear_media_engine(), 0);
    EXPECT_EQ(core_->count("engine cleared"), 1);
    EXPECT_EQ(engine_.callCount("Terminate"), 1);
}

TEST_F(SessionLibraryTest, SecondStartWhileRunningIsRefused) {
    EXPECT_EQ(start(), 0);
    ASSERT_TRUE(recorder_.waitForStates(1));
    EXPECT_EQ(voip_init(nullptr, "linux", "NetPhone", "1.0"), -1);
    EXPECT_EQ(core_->count("init"), 1);
    EXPECT_TRUE(SessionLibrary::shared().coreThreadRunning());
    EXPECT_EQ(voip_destroy(), 0);
    EXPECT_EQ(core_->count("uninit"), 1);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(core_->count("init"), 2);
}

// A clean stop ends both worker threads as it should: their end lines are messages, and the
// log holds no error line for a start and stop that went well.
TEST_F(SessionLibraryTest, ACleanStopLogsTheThreadsEndsAsMessagesNotErrors) {
    EXPECT_EQ(start(), 0);
    ASSERT_TRUE(recorder_.waitForStates(1));
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
    CoreLog::setMask(CoreLogDebug | CoreLogMessage | CoreLogWarning | CoreLogError | CoreLogFatal | CoreLogReport);
    CoreLog::setHandler([&](int level, const std::string& text) {
        std::lock_guard lock(mutex);
        lines.emplace_back(level, text);
    });
    EXPECT_EQ(voip_destroy(), 0);
    CoreLog::reset();
    auto levelOf = [&](const std::string& text) {
        for (const auto& [level, line] : lines)
            if (line == text) return level;
        return -1;
    };
    EXPECT_EQ(levelOf("event thread end"), CoreLogMessage);
    EXPECT_EQ(levelOf("idlecall thread end"), CoreLogMessage);
    for (const auto& [level, line] : lines) {
        EXPECT_NE(level, CoreLogError) << line;
        EXPECT_NE(level, CoreLogFatal) << line;
    }
}

TEST_F(SessionLibraryTest, RefusedCallbackKeepsThePreviousOne) {
    start();
    EXPECT_EQ(voip_set_state_callback(nullptr), -1);
    EXPECT_EQ(voip_set_report_callback(nullptr), -1);
    ASSERT_TRUE(recorder_.waitForStates(1));
    EXPECT_EQ(voip_set_media_engine(nullptr), -1);
}

TEST_F(SessionLibraryTest, StartStopManyTimesWithoutLateCallbacks) {
    for (int i = 0; i < 100; ++i) {
        const std::size_t before = recorder_.states().size();
        start();
        if (i % 10 == 0) {
            ASSERT_TRUE(recorder_.waitForStates(before + 1));
        }
        voip_destroy();
        EXPECT_FALSE(SessionLibrary::shared().eventThreadRunning());
        EXPECT_FALSE(SessionLibrary::shared().coreThreadRunning());
    }
    const std::size_t seen = recorder_.states().size();
    session_post_event(0, "Ready", 0);
    engine_.raiseText(qx_media_engine::MediaEventRtpReceived, 5, "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // no thread should deliver
    EXPECT_EQ(recorder_.states().size(), seen);
    EXPECT_EQ(core_->count("init"), 100);
    EXPECT_EQ(core_->count("uninit"), 100);
}

TEST_F(SessionLibraryTest, DestroyFromInsideACallbackOnTheEventThread) {
    std::atomic<int> destroyed{0};
    voip_set_media_engine(&engine_);
    voip_set_state_callback([&](int event, int, const std::string&, int) {
        if (event == 0) {
            voip_call("10086");  // calling in from a callback is safe
            voip_destroy();
            destroyed++;
        }
        return 0;
    });
    voip_init(nullptr, "linux", "NetPhone", "1.0");
    ASSERT_TRUE(wait_until([&] { return destroyed == 1; }));
    ASSERT_TRUE(wait_until([] { return !SessionLibrary::shared().coreThreadRunning(); }));
    EXPECT_FALSE(voip_is_started());
    EXPECT_EQ(core_->count("invite 10086"), 1);
    EXPECT_EQ(core_->count("uninit"), 1);

    // And the library starts again afterwards.
    voip_set_state_callback(recorder_.stateCallback());
    voip_init(nullptr, "linux", "NetPhone", "1.0");
    ASSERT_TRUE(recorder_.waitForStates(1));
    EXPECT_EQ(recorder_.states()[0], (StateCall{0, 0, "Ready", 200}));
}

TEST_F(SessionLibraryTest, DestroyFromAnotherThreadWhileCallbacksRun) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    for (int i = 0; i < 50; ++i) core_->showAtNextIteration("Remote ringing...", 180);
    std::thread stopper([] { voip_destroy(); });
    stopper.join();
    EXPECT_FALSE(voip_is_started());
    EXPECT_FALSE(SessionLibrary::shared().eventThreadRunning());
}

// An end of call is handed on at its turn, and what follows it with it; its report waits
// while that call's own ending messages are on the wire, and then holds them (the call's own
// record, not the shared log a later call has taken over meanwhile).
TEST_F(SessionLibraryTest, AnEndsReportWaitsWhileItsCallsMessagesAreOnTheWire) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    ua::CallFlowRecords& records = ua::CallFlowRecords::shared();
    records.begin("first@h");
    records.append("first@h", "(S)INVITE->(S)BYE->");
    core_->setCallEndOnTheWire("first@h", true);
    core_->showAtNextIteration("Call ended", 200, "first@h");
    core_->showAtNextIteration("Remote ringing...", 183);
    ASSERT_TRUE(recorder_.waitForStates(3));
    const auto states = recorder_.states();
    EXPECT_EQ(states[1], (StateCall{5, 1, "Call ended", 0}));
    EXPECT_EQ(states[2], (StateCall{3, 3, "Remote ringing...", 183}));
    ua::flow_log_reset();
    ua::flow_log_append("(S)INVITE[next]->");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the report may not go yet
    EXPECT_TRUE(recorder_.reports().empty());

    records.append("first@h", "(R)200 OK->");
    core_->setCallEndOnTheWire("first@h", false);
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.reports()[0],
              (ReportCall{"Call ended", "(S)INVITE->(S)BYE->(R)200 OK->(E)Call ended", 1}));
    records.clear();
}

// Each held report waits for its own call: a call whose BYE is still unanswered keeps back
// neither the report of a later call whose end is over nor any event.
TEST_F(SessionLibraryTest, AnotherCallsMessagesOnTheWireHoldNothingBack) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    ua::CallFlowRecords& records = ua::CallFlowRecords::shared();
    records.begin("first@h");
    records.append("first@h", "(S)BYE->");
    records.begin("second@h");
    records.append("second@h", "(S)INVITE->(S)BYE->(R)200 OK->");
    core_->setCallEndOnTheWire("first@h", true);
    core_->showAtNextIteration("Call ended", 200, "first@h");
    core_->showAtNextIteration("Remote ringing...", 183);
    ASSERT_TRUE(recorder_.waitForStates(3));
    core_->showAtNextIteration("Call terminated.(other side hangup)", 200, "second@h");
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.reports()[0],
              (ReportCall{"Call terminated.(other side hangup)",
                          "(S)INVITE->(S)BYE->(R)200 OK->(E)Call terminated.(other side hangup)",
                          1}));
    // The unanswered one goes at its limit, with what its record holds.
    ASSERT_TRUE(recorder_.waitForReports(2));
    EXPECT_EQ(recorder_.reports()[1], (ReportCall{"Call ended", "(S)BYE->(E)Call ended", 1}));
    records.clear();
}

// A failure of a call is reported at once with that call's own record; an end or failure the
// core names no call for is reported with the shared log, as before.
TEST_F(SessionLibraryTest, ReportsOfACallCarryItsRecordAndOthersTheSharedLog) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    ua::CallFlowRecords& records = ua::CallFlowRecords::shared();
    records.begin("failed@h");
    records.append("failed@h", "(S)INVITE->(R)486 Busy Here->(S)ACK->");
    ua::flow_log_append("(S)BYE[earlier]->(S)INVITE->(R)486 Busy Here->(S)ACK->");
    core_->showAtNextIteration("User is busy.", 486, "failed@h");
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.reports()[0].detail, "(S)INVITE->(R)486 Busy Here->(S)ACK->(E)486 User is busy.");
    ua::flow_log_reset();
    ua::flow_log_append("(S)INVITE->");
    core_->showAtNextIteration("Remote ringing...", 183);  // a next call, then its end
    core_->showAtNextIteration("Call ended", 200);
    ASSERT_TRUE(recorder_.waitForReports(2));
    EXPECT_EQ(recorder_.reports()[1].detail, "(S)INVITE->(E)Call ended");
    records.clear();
}

// A failure of a call the records do not know (its record dropped, or its INVITE never sent)
// still carries its own line, and none of the shared log's messages of other exchanges.
TEST_F(SessionLibraryTest, AFailureOfACallWithoutARecordCarriesItsOwnLine) {
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    ua::flow_log_append("(R)MESSAGE->(S)200 OK->");
    core_->showAtNextIteration("No response.", 408, "unrecorded@h");
    ASSERT_TRUE(recorder_.waitForReports(1));
    EXPECT_EQ(recorder_.reports()[0], (ReportCall{"No response.", "(E)408 No response.", 4}));
}

struct EndBesideACallRow {
    const char* name;
    const char* inProgress;  // the core's call in progress ("" none)
    const char* ended;       // the call the core shows ended ("" none named)
    bool told;               // whether the application hears the end
};

void PrintTo(const EndBesideACallRow& row, std::ostream* os) { *os << row.name; }

class SessionEndBesideACallTest : public SessionLibraryTest,
                                  public ::testing::WithParamInterface<EndBesideACallRow> {};

// The end of a call is the end of the user's call unless the core holds another call as its
// call in progress (a transfer's new call, while the transferor ends the old one).
TEST_P(SessionEndBesideACallTest, TheEndIsToldUnlessAnotherCallIsInProgress) {
    const EndBesideACallRow& row = GetParam();
    core_->setCurrentCall(row.inProgress);
    start();
    ASSERT_TRUE(recorder_.waitForStates(1));
    // The library reads the core's call in progress after each pass: one whole pass done (a
    // second begun) before the end is shown, or on a busy machine the end can come in the
    // first pass, before the library has ever read it.
    ASSERT_TRUE(wait_until([&] { return core_->iterations() >= 2; }));
    core_->showAtNextIteration("Call terminated.(other side hangup)", 200, row.ended);
    core_->showAtNextIteration("Remote ringing...", 183);
    ASSERT_TRUE(wait_until([&] { return recorder_.states().back().event == 3; }));
    std::vector<StateCall> expected = {recorder_.states()[0]};
    if (row.told) expected.push_back(StateCall{5, 1, "Call terminated.(other side hangup)", 1});
    expected.push_back(StateCall{3, 3, "Remote ringing...", 183});
    EXPECT_EQ(recorder_.states(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndBesideACallTest,
    ::testing::Values(EndBesideACallRow{"TheCallInProgress", "new@h", "new@h", true},
                      EndBesideACallRow{"AnotherCallBesideTheOneInProgress", "new@h", "old@h",
                                        false},
                      // A paused call is no longer the core's current call.
                      EndBesideACallRow{"ACallWithNoneInProgress", "", "old@h", true},
                      EndBesideACallRow{"NoCallNamed", "new@h", "", true}),
    netphone::test::RowName());

TEST_F(SessionLibraryTest, MediaStartFillsTheAudioBlock) {
    voip_set_media_engine(&engine_);
    EXPECT_EQ(session_start_media_audio(7078, "10.0.0.8", 4000, 4001, 18), 0);
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->payloadType, 18);
    EXPECT_STREQ(params->remoteIp, "10.0.0.8");
    EXPECT_EQ(params->remotePort, 4000);
    EXPECT_EQ(params->localPort, 7078);  // where the call's SDP asked the peer to send
    // An address that does not fit the block is refused, not cut.
    EXPECT_EQ(session_start_media_audio(0, std::string(32, '1'), 4000, 4001, 18), -1);
    EXPECT_EQ(engine_.callCount("StartAudio"), 1);
    EXPECT_EQ(session_stop_media_audio(), 0);
    EXPECT_EQ(session_start_media_video("10.0.0.8", 4000, 4001, 99, true), 0);
    session_clear_media_engine();
    EXPECT_EQ(session_start_media_audio(0, "10.0.0.8", 4000, 4001, 18), -1);
}

}  // namespace
