// Our pause or resume of a talking call that the far end refuses or never answers, against
// the local operator's server: the call goes back to how it was, its media untouched, the
// user is told, and the next pause goes out and is taken as usual. The stack's own clock
// (the wait before a re-INVITE goes again after a 491) is the test's to move.
#include "tests/voip/signalling/core/CallCoreHarness.h"

#include <string>
#include <vector>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ServerRecords.h"

namespace {

using coretest::CallCoreHarness;
using coretest::Status;
using operator_sim::SipAnswerScript;
using operator_sim::SipDialogRecord;
using operator_sim::SipDialogState;
using operator_sim::SipScript;

struct UpdateFailureRow {
    const char* name;
    // How the far end answers every re-INVITE of ours (none: it never answers).
    std::vector<SipAnswerScript> answers;
    std::size_t reInvites;  // the re-INVITEs it gets: ours and the retries after a 491
    const char* told;       // why the user hears the pause or resume failed
};

void PrintTo(const UpdateFailureRow& row, std::ostream* os) { *os << row.name; }

class PauseHarness : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs("8613800000033", "pause-pw"));
    }

    ua::Config stackConfig() override { return drivenStackConfig(); }

    CoreCall* theCall() { return core_.calls.empty() ? nullptr : core_.calls.front().get(); }
    int callState() {
        CallCoreLock lock(core_.mutex());
        return core_.calls.empty() ? -1 : core_.calls.front()->state;
    }

    // A talking call placed by the client; its Call-ID. Statuses and engine calls cleared.
    std::string talkingCall() {
        EXPECT_NE(callcore_invite(&core_, "13800138000"), nullptr);
        SipDialogRecord dialog;
        EXPECT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &dialog));
        EXPECT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; }))
            << log_.all();
        clearStatuses();
        engine_.clearCalls();
        return dialog.callId;
    }

    int pause() {
        CallCoreLock lock(core_.mutex());
        return callcore_pause_call(&core_, theCall());
    }
    int resume() {
        CallCoreLock lock(core_.mutex());
        return callcore_resume_call(&core_, theCall());
    }
    CoreCall* currentCall() {
        CallCoreLock lock(core_.mutex());
        return callcore_get_current_call(&core_);
    }

    // Nothing waits for the failed re-INVITE: the next one goes out, and its answer is taken.
    void expectTheNextReInviteTaken(const std::string& callId, int state) {
        server_.clearScripts();
        const std::size_t before = reInvitesOf(callId).size();
        ASSERT_EQ(state == CoreCallPaused ? pause() : resume(), 0);
        ASSERT_TRUE(iterateUntil([&] { return callState() == state; })) << log_.all();
        EXPECT_EQ(reInvitesOf(callId).size(), before + 1);
    }
};

class CallCoreUpdateFailureTest : public PauseHarness,
                                  public ::testing::WithParamInterface<UpdateFailureRow> {
protected:
    void failEveryReInvite() {
        server_.scriptAlways("re-INVITE", SipScript{"", GetParam().answers, false});
    }
};

TEST_P(CallCoreUpdateFailureTest, AFailedPauseLeavesTheCallTalkingAndTellsTheUser) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    failEveryReInvite();
    ASSERT_EQ(pause(), 0);
    ASSERT_EQ(callState(), CoreCallPausing);

    ASSERT_TRUE(iterateDrivenUntil([&] { return callState() == CoreCallStreamsRunning; }))
        << log_.all();
    EXPECT_EQ(reInvitesOf(callId).size(), GetParam().reInvites);
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Could not pause the call (" + std::string(GetParam().told) +
                                        "): still connected.",
                                    200}}));
    EXPECT_EQ(currentCall(), theCall());
    // The media runs as last agreed: never stopped, restarted or turned.
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    EXPECT_EQ(engine_.callCount("StopAudio"), 0);
    EXPECT_EQ(engine_.audioDirection(), qx_media_engine::MediaDirectionSendRecv);

    expectTheNextReInviteTaken(callId, CoreCallPaused);
    EXPECT_NE(reInvitesOf(callId).back().text.find("a=sendonly"), std::string::npos);
}

TEST_P(CallCoreUpdateFailureTest, AFailedResumeLeavesTheCallPausedAndTellsTheUser) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(pause(), 0);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPaused; })) << log_.all();
    clearStatuses();
    const std::size_t before = reInvitesOf(callId).size();
    failEveryReInvite();
    ASSERT_EQ(resume(), 0);
    ASSERT_EQ(callState(), CoreCallResuming);

    ASSERT_TRUE(iterateDrivenUntil([&] { return callState() == CoreCallPaused; })) << log_.all();
    EXPECT_EQ(reInvitesOf(callId).size(), before + GetParam().reInvites);
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Could not resume the call (" + std::string(GetParam().told) +
                                        "): on hold, still connected.",
                                    200}}));
    EXPECT_EQ(currentCall(), nullptr);

    // Still on hold as far as we are concerned: the far end's own offer is answered so.
    server_.clearScripts();
    ASSERT_TRUE(server_.sendHold(callId, false).sent);
    ASSERT_TRUE(iterateUntil([&] { return !server_.answers(callId, "INVITE").empty(); }));
    EXPECT_EQ(server_.answers(callId, "INVITE").back().status, 200);
    EXPECT_NE(sip_test::dialog_of(server_, callId).clientSdp.find("a=sendonly"), std::string::npos);
    ASSERT_TRUE(iterateUntil([&] { return sip_test::dialog_of(server_, callId).ackCount > 0; }));

    expectTheNextReInviteTaken(callId, CoreCallStreamsRunning);
    EXPECT_EQ(reInvitesOf(callId).back().text.find("a=sendonly"), std::string::npos);
}

// A call the far end holds, which we then pause as well and the far end refuses: it stays
// held by the far end, as it was.
TEST_F(PauseHarness, AFailedPauseOfACallHeldByTheFarEndLeavesItHeld) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(server_.sendHold(callId).sent);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPausedByRemote; })) << log_.all();
    ASSERT_TRUE(iterateUntil([&] { return sip_test::dialog_of(server_, callId).ackCount > 0; }));
    clearStatuses();
    server_.scriptOnce("re-INVITE", SipScript{"", {operator_sim::sipFailure(488)}, false});
    ASSERT_EQ(pause(), 0);
    ASSERT_EQ(callState(), CoreCallPausing);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPausedByRemote; })) << log_.all();
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{
                  {"Could not pause the call (488 Not Acceptable Here): still connected.", 200}}));
}

// A far end that knows the call no more answers our pause 481: the call is over there, and so
// here, as if it had hung up.
TEST_F(PauseHarness, APauseAnswered481EndsTheCall) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    server_.scriptOnce("re-INVITE", SipScript{"", {operator_sim::sipFailure(481)}, false});
    ASSERT_EQ(pause(), 0);
    ASSERT_TRUE(iterateUntil([&] { return callState() == -1; })) << log_.all();
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Call terminated.(other side hangup)", 200}}));
    EXPECT_EQ(engine_.callCount("StopAudio"), 1);
    EXPECT_EQ(currentCall(), nullptr);
}

struct GlareRow {
    const char* name;
    bool resume;  // our resume of the paused call, else our pause of the talking call
    int state;    // the call's state once the far end's offer is answered
    qx_media_engine::MediaDirection direction;  // the media's then
    bool farEndHeld;                            // our answer told the far end it is held
    const char* told;                           // what the user hears of it
};

void PrintTo(const GlareRow& row, std::ostream* os) { *os << row.name; }

// Our pause or resume meets a 491; while it waits to go again the far end's own offer comes
// and is answered from ours, which makes our change. The call, its media and the user follow
// that exchange, the last both ends completed; ours does not go again, so the refusal the far
// end has ready for it changes nothing.
class CallCoreGlareThenRetryRefusedTest : public PauseHarness,
                                          public ::testing::WithParamInterface<GlareRow> {};

TEST_P(CallCoreGlareThenRetryRefusedTest, TheCallIsAsTheFarEndsExchangeLeftIt) {
    const GlareRow& row = GetParam();
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    if (row.resume) {
        ASSERT_EQ(pause(), 0);
        ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPaused; })) << log_.all();
        clearStatuses();
        engine_.clearCalls();
    }
    const std::size_t before = reInvitesOf(callId).size();
    server_.scriptOnce("re-INVITE", SipScript{"", {operator_sim::sipFailure(491)}, false});
    server_.scriptOnce("re-INVITE", SipScript{"", {operator_sim::sipFailure(488)}, false});
    ASSERT_EQ(row.resume ? resume() : pause(), 0);
    ASSERT_TRUE(reInviteRefusalTaken(callId, before)) << log_.all();

    ASSERT_TRUE(server_.sendHold(callId, false).sent);
    ASSERT_TRUE(iterateUntil([&] { return !server_.answers(callId, "INVITE").empty(); }));
    EXPECT_EQ(server_.answers(callId, "INVITE").back().status, 200);
    EXPECT_EQ(
        sip_test::dialog_of(server_, callId).clientSdp.find("a=sendonly") != std::string::npos,
        row.farEndHeld);
    ASSERT_TRUE(iterateUntil([&] { return callState() == row.state; })) << log_.all();
    EXPECT_EQ(engine_.audioDirection(), row.direction);
    EXPECT_TRUE(hasStatus(row.told));
    EXPECT_EQ(currentCall(), row.resume ? theCall() : nullptr);

    // Past the longest wait before ours would go again (4.1 s of the stack's clock), with a
    // second for the stack's thread to act on it.
    int steps = 0;
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ASSERT_TRUE(iterateDrivenUntil(
        [&] { return ++steps > 60 && std::chrono::steady_clock::now() >= settled; },
        std::chrono::seconds(60)));
    EXPECT_EQ(reInvitesOf(callId).size(), before + 1) << "ours went again";
    EXPECT_EQ(callState(), row.state);
    EXPECT_EQ(engine_.audioDirection(), row.direction);
    EXPECT_EQ(codedStatuses(), std::vector<Status>{}) << "told of a failure or a connection";

    expectTheNextReInviteTaken(callId, row.resume ? CoreCallPaused : CoreCallStreamsRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Glare, CallCoreGlareThenRetryRefusedTest,
    ::testing::Values(GlareRow{"OurPause", false, CoreCallPaused,
                               qx_media_engine::MediaDirectionSendOnly, true, "is paused."},
                      GlareRow{"OurResume", true, CoreCallStreamsRunning,
                               qx_media_engine::MediaDirectionSendRecv, false, "Call resumed."}),
    netphone::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Answers, CallCoreUpdateFailureTest,
    ::testing::Values(
        UpdateFailureRow{
            "Refused488", {operator_sim::sipFailure(488)}, 1, "488 Not Acceptable Here"},
        UpdateFailureRow{
            "ServerError500", {operator_sim::sipFailure(500)}, 1, "500 Server Internal Error"},
        UpdateFailureRow{"NeverAnswered", {}, 1, "no answer"},
        // Ours and its four retries, each met by a 491.
        UpdateFailureRow{
            "Glare491Always", {operator_sim::sipFailure(491)}, 5, "491 Request Pending"},
        // A challenge we cannot answer refuses the re-INVITE as a 488 would: a proxy's own
        // realm, or the account's credentials refused again (ours and its two answers).
        UpdateFailureRow{"ChallengeForAnotherRealm",
                         {coretest::challengeForAnotherRealm()},
                         1,
                         "407 Proxy Authentication Required"},
        UpdateFailureRow{"CredentialsRefusedAgain",
                         {operator_sim::sipFailure(407)},
                         3,
                         "407 Proxy Authentication Required"}),
    netphone::test::RowName());

}  // namespace
