#include "tests/support/LoopbackPorts.h"
#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/core/CallCoreHarness.h"
#include "tools/operator_sim/sip/SimSdp.h"

#include "voip/signalling/core/CallEndReasons.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using coretest::CallCoreHarness;
using coretest::Status;
using operator_sim::SipAnswerScript;
using operator_sim::SipDialogRecord;
using operator_sim::SipDialogState;
using operator_sim::SipScript;

constexpr const char* kCallCoreCallTestDialled = "13800138000";

SipAnswerScript answer(int status, bool withSdp = false) {
    SipAnswerScript script;
    script.status = status;
    script.withSdp = withSdp;
    return script;
}

std::string sdp_body(int port, const std::string& codecs, const std::string& rtpmaps) {
    return "v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio " +
           std::to_string(port) + " RTP/AVP " + codecs + "\r\n" + rtpmaps;
}

class CallCoreCallTest : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs(user_, "call-pw"));
        clearStatuses();
        engine_.clearCalls();
    }

    std::string dialledAddress() const {
        return "sip:" + std::string(kCallCoreCallTestDialled) + "@" + serverText();
    }

    int callState() {
        CallCoreLock lock(core_.mutex());
        return core_.calls.empty() ? -1 : core_.calls.front()->state;
    }
    bool noCalls() { return core_.calls.empty(); }

    // Places a call and waits until it runs; the dialog's Call-ID.
    std::string connectedCall() {
        EXPECT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
        EXPECT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; }))
            << log_.all();
        SipDialogRecord dialog;
        EXPECT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &dialog));
        return dialog.callId;
    }

    // An incoming call from the server; its Call-ID.
    std::string incomingCall() {
        operator_sim::SipOutgoingRequest invite;
        invite.method = "INVITE";
        invite.user = user_;
        invite.withSdp = true;
        const auto sent = server_.sendRequest(invite);
        EXPECT_TRUE(sent.sent);
        return sent.callId;
    }

    std::string user_ = "8613800000031";
};

TEST_F(CallCoreCallTest, OutgoingCallRingsGetsEarlyMediaAndConnects) {
    SipScript script;
    script.answers = {answer(100), answer(180), answer(183, true), answer(200, true)};
    server_.scriptOnce("INVITE", script);
    CoreCall* call = callcore_invite(&core_, kCallCoreCallTestDialled);
    ASSERT_NE(call, nullptr);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();

    EXPECT_EQ(callStates(), (std::vector<int>{CoreCallOutgoingInit, CoreCallOutgoingProgress,
                                              CoreCallOutgoingRinging, CoreCallOutgoingEarlyMedia,
                                              CoreCallConnected, CoreCallStreamsRunning}));
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Remote ringing...", 183},
                                   {"Early media.", 180},
                                   {"Connected. By " + dialledAddress() + ".", 200}}));
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().front().text.rfind("Contacting ", 0), 0u);
    EXPECT_EQ(statuses().front().code, 0);

    // The agreed codec, the server's media address and port; the same answer twice starts
    // the engine once.
    EXPECT_EQ(engine_.callCount("StartAudio"), 1);
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_STREQ(params->remoteIp, "127.0.0.1");
    EXPECT_EQ(params->remotePort, 40000);
    EXPECT_EQ(params->localPort, 15004);  // the audio port our offer named
    EXPECT_TRUE(params->payloadType == 105 || params->payloadType == 18) << params->payloadType;

    // The offer: the enabled codecs, then comfort noise and telephone events at each of their
    // clock rates, at the core's audio port.
    const auto dialog = server_.dialogs().front();
    EXPECT_NE(dialog.clientSdp.find("m=audio 15004 RTP/AVP 105 18 98 13 96 101\r\n"),
              std::string::npos)
        << dialog.clientSdp;
    EXPECT_NE(dialog.clientSdp.find("a=rtpmap:98 CN/16000"), std::string::npos);
    EXPECT_NE(dialog.clientSdp.find("a=rtpmap:13 CN/8000"), std::string::npos);
    EXPECT_NE(dialog.clientSdp.find("a=rtpmap:96 telephone-event/16000"), std::string::npos);
    EXPECT_NE(dialog.clientSdp.find("a=fmtp:96 0-11"), std::string::npos);
    EXPECT_NE(dialog.clientSdp.find("a=rtpmap:101 telephone-event/8000"), std::string::npos);
    EXPECT_NE(dialog.clientSdp.find("a=fmtp:101 0-11"), std::string::npos);
    EXPECT_EQ(dialog.clientUser, user_);
}

TEST_F(CallCoreCallTest, AnswerThatMovesTheMediaRestartsIt) {
    SipAnswerScript early = answer(183);
    early.body = sdp_body(40000, "105 96",
                          "a=rtpmap:105 SILK/16000\r\na=rtpmap:96 telephone-event/16000\r\n");
    SipAnswerScript ok = answer(200);
    ok.body =
        sdp_body(40002, "18 101", "a=rtpmap:18 G729/8000\r\na=rtpmap:101 telephone-event/8000\r\n");
    SipScript script;
    script.answers = {answer(100), early, ok};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    std::vector<std::string> media;
    for (const auto& c : engine_.calls())
        if (c.name == "StartAudio" || c.name == "StopAudio") media.push_back(c.name + " " + c.args);
    EXPECT_EQ(media,
              (std::vector<std::string>{"StartAudio 105 127.0.0.1:40000 local 15004", "StopAudio ",
                                        "StartAudio 18 127.0.0.1:40002 local 15004"}));
}

// An answer that lists comfort noise before the codec: the call runs with the codec, and the
// silence descriptions go beside it.
TEST_F(CallCoreCallTest, ComfortNoiseAnsweredFirstIsNoCodec) {
    SipAnswerScript ok = answer(200);
    ok.body = sdp_body(40000, "13 18 101",
                       "a=rtpmap:13 CN/8000\r\na=rtpmap:18 G729/8000\r\n"
                       "a=rtpmap:101 telephone-event/8000\r\n");
    SipScript script;
    script.answers = {answer(100), ok};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->payloadType, 18);
    EXPECT_EQ(params->comfortNoisePayloadType, 13);
    EXPECT_EQ(params->telephoneEventPayloadType, 101);
}

// Another program on this machine holds the configured audio port pair (a second phone, a
// test): the offer names the next pair the engine can open, and the engine listens there,
// instead of being answered to a port it cannot bind.
TEST_F(CallCoreCallTest, AnAudioPortAnotherProgramHoldsIsNotOffered) {
    {
        std::lock_guard lock(mutex_);
        takenAudioPorts_ = {15004, 15006};
    }
    SipScript script;
    script.answers = {answer(100), answer(200, true)};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    const auto dialog = server_.dialogs().front();
    EXPECT_NE(dialog.clientSdp.find("m=audio 15008 RTP/AVP"), std::string::npos)
        << dialog.clientSdp;
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->localPort, 15008);
}

// The engine cannot start the call's audio (its port taken since the offer, no channel to be
// had): early media that fails leaves the call to its answer, which tries again; an answer
// whose media fails ends the call with a reason and a BYE instead of leaving it connected in
// silence.
TEST_F(CallCoreCallTest, MediaThatCannotStartAbortsTheCall) {
    engine_.setResult("StartAudio", -1);
    SipScript script;
    script.answers = {answer(100), answer(183, true), answer(200, true)};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    EXPECT_EQ(engine_.callCount("StartAudio"), 2);
    const auto states = callStates();
    EXPECT_NE(std::find(states.begin(), states.end(), CoreCallOutgoingEarlyMedia), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), CoreCallError), states.end());
    EXPECT_EQ(std::find(states.begin(), states.end(), CoreCallStreamsRunning), states.end());
    ASSERT_FALSE(codedStatuses().empty());
    EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
    EXPECT_TRUE(server_.waitForDialog(
        "", [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
}

TEST_F(CallCoreCallTest, AnIncomingCallWhoseMediaCannotStartIsHungUp) {
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }))
        << log_.all();
    engine_.setResult("StartAudio", -1);
    EXPECT_EQ(callcore_accept_call(&core_, nullptr), -1);
    EXPECT_TRUE(noCalls());
    EXPECT_EQ(engine_.callCount("StartAudio"), 1);
    ASSERT_FALSE(codedStatuses().empty());
    EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
    EXPECT_TRUE(server_.waitForDialog(
        callId, [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
}

TEST_F(CallCoreCallTest, AnswerWithoutUsableMediaAbortsTheCall) {
    SipAnswerScript ok = answer(200);
    ok.body = sdp_body(40000, "0", "a=rtpmap:0 PCMU/8000\r\n");  // nothing we offered
    SipScript script;
    script.answers = {ok};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    EXPECT_TRUE(hasStatus(kCallAbortedText));
    EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    EXPECT_TRUE(server_.waitForDialog(
        "", [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
}

TEST_F(CallCoreCallTest, RemoteMediaAddressMustBeNumeric) {
    SipAnswerScript ok = answer(200);
    ok.body =
        "v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 media.example\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
    SipScript script;
    script.answers = {ok};
    server_.scriptOnce("INVITE", script);
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    iterateUntil([&] { return callState() == CoreCallStreamsRunning || noCalls(); });
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
}

TEST_F(CallCoreCallTest, LocalAndServerHangups) {
    // Local hang-up.
    std::string callId = connectedCall();
    ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    EXPECT_EQ(codedStatuses().back(), (Status{"Call ended", 200}));
    EXPECT_EQ(engine_.callCount("StopAudio"), 1);
    EXPECT_TRUE(noCalls());
    EXPECT_TRUE(server_.waitForDialog(
        callId, [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
    ASSERT_EQ(core_.call_logs.size(), 1u);
    EXPECT_EQ(core_.call_logs.back().status, CoreCallSuccess);

    struct Case {
        const char* name;
        std::string reasonText;  // empty: no Reason header
        int cause;
        Status shown;
    };
    const std::vector<Case> cases = {
        {"no balance", "no balance", 550, {"Call terminated.(No balance)", 550}},
        {"rtp timeout", "rtp timeout", 551, {"Call terminated.(Rtp timeout)", 551}},
        {"no reason", "", 0, {"Call terminated.(other side hangup)", 200}},
        {"other cause", "normal", 16, {"Call terminated.(other side hangup)", 200}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        clearStatuses();
        engine_.clearCalls();
        callId = connectedCall();
        ASSERT_TRUE(server_.sendBye(callId, test.reasonText, test.cause).sent);
        ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
        EXPECT_EQ(codedStatuses().back(), test.shown);
        EXPECT_EQ(callStates().back() == CoreCallEnd || callStates().back() == CoreCallReleased,
                  true);
        EXPECT_EQ(engine_.callCount("StopAudio"), 1);
        EXPECT_TRUE(server_.waitForDialog(
            callId, [](const SipDialogRecord& d) { return d.byeAnswerStatus == 200; }, kWait));
    }
}

TEST_F(CallCoreCallTest, FailureTableOverRealExchanges) {
    struct Case {
        const char* name;
        std::vector<SipAnswerScript> answers;  // empty: no answer at all
        std::optional<Status> shown;
        int state;
    };
    using operator_sim::sipFailure;
    const std::vector<Case> cases = {
        {"busy", {sipFailure(486)}, Status{"User is busy.", 486}, CoreCallError},
        {"declined", {sipFailure(603)}, Status{"Call declined.", 603}, CoreCallEnd},
        {"not found", {sipFailure(404, "Not Found")}, Status{"Not Found", 404}, CoreCallError},
        {"unavailable",
         {sipFailure(480)},
         Status{"User is temporarily unavailable.", 480},
         CoreCallError},
        {"forbidden",
         {sipFailure(403, "Forbidden caller binding number")},
         Status{"Forbidden caller binding number", 403},
         CoreCallError},
        {"no balance",
         {sipFailure(403, "balance is not enough")},
         Status{"Field's balance is not enough", 402},
         CoreCallError},
        {"expired",
         {sipFailure(487, "User Invalid")},
         Status{"Account has expired", 503},
         CoreCallError},
        {"frozen",
         {sipFailure(488, "User Freeze")},
         Status{"Account has frozen", 502},
         CoreCallError},
        {"server down", {sipFailure(503)}, Status{"Server unreachable", 530}, CoreCallError},
        {"do not disturb",
         {sipFailure(600)},
         Status{"User does not want to be disturbed.", 600},
         CoreCallError},
        {"media", {sipFailure(415)}, Status{"Incompatible media parameters.", 415}, CoreCallError},
        {"not acceptable",
         {sipFailure(488, "Not Acceptable Here")},
         Status{"Not Acceptable Here", 488},
         CoreCallError},
        {"bad request", {sipFailure(400)}, std::nullopt, CoreCallError},
        {"no answer", {}, Status{"No response.", 408}, CoreCallError},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        clearStatuses();
        SipScript script;
        script.answers = test.answers;
        server_.scriptOnce("INVITE", script);
        ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
        ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
        const std::vector<Status> coded = codedStatuses();
        if (test.shown) {
            ASSERT_EQ(coded.size(), 1u);
            EXPECT_EQ(coded.front(), *test.shown);
        } else {
            EXPECT_TRUE(coded.empty());
        }
        const std::vector<int> states = callStates();
        ASSERT_GE(states.size(), 3u);
        EXPECT_NE(std::find(states.begin(), states.end(), test.state), states.end());
        EXPECT_EQ(core_.call_logs.back().status,
                  test.state == CoreCallEnd ? CoreCallDeclined : CoreCallAborted);
    }
}

TEST_F(CallCoreCallTest, ChallengedInviteIsAnsweredWithTheAccountCredential) {
    operator_sim::SipCallSettings calls;
    calls.challengeStatus = 407;
    server_.setCalls(calls);
    connectedCall();
    const auto invites = server_.requests("INVITE");
    ASSERT_GE(invites.size(), 2u);
    EXPECT_EQ(invites.back().digest, operator_sim::SipDatagramRecord::Digest::Valid);

    // With a wrong password the call fails once the server keeps refusing.
    callcore_terminate_all_calls(&core_);
    server_.setAccount(digestUser(user_), "changed-on-the-server");
    clearStatuses();
    ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
    ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Authentication failure", 403}}));
    EXPECT_FALSE(log_.any("call-pw"));
}

struct ChallengedByeRow {
    const char* name;
    SipAnswerScript challenge;  // the answer to our BYE
    bool always;                // every BYE gets it, not only the first
    std::size_t byes;           // BYEs the server receives, each once
};

void PrintTo(const ChallengedByeRow& row, std::ostream* os) { *os << row.name; }

class CallCoreChallengedByeTest : public CallCoreCallTest,
                                  public ::testing::WithParamInterface<ChallengedByeRow> {};

// A BYE challenged for the realm the account's credentials are for goes again once with them,
// so the far end does not keep the call up (and counting) until its own time-out; a challenge
// for another realm, or a second one, ends it as it stands. The user hears the call ended at
// once, whatever the far end answers.
TEST_P(CallCoreChallengedByeTest, GoesAgainOnceWithTheAccountsCredentials) {
    const ChallengedByeRow& row = GetParam();
    connectedCall();
    ASSERT_FALSE(HasFailure());
    if (row.always) {
        server_.scriptAlways("BYE", SipScript{"", {row.challenge}, false});
    } else {
        server_.scriptOnce("BYE", SipScript{"", {row.challenge}, false});
    }
    clearStatuses();
    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    }
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Call ended", 200}}));
    ASSERT_TRUE(iterateUntil([&] {
        return sip_test::first_copies(server_, "BYE").size() >= row.byes;
    })) << log_.all();
    // Time for a BYE more, had one been sent after the last answer.
    iterateUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto byes = sip_test::first_copies(server_, "BYE");
    ASSERT_EQ(byes.size(), row.byes) << log_.all();
    EXPECT_EQ(sip_test::header_of(byes.front().text, "Authorization"), "");
    EXPECT_EQ(sip_test::header_of(byes.front().text, "Proxy-Authorization"), "");
    if (row.byes == 2) {
        const std::string header =
            row.challenge.status == 401 ? "Authorization" : "Proxy-Authorization";
        const std::string credentials = sip_test::header_of(byes[1].text, header);
        EXPECT_NE(credentials.find("realm=\"127.0.0.1\""), std::string::npos) << byes[1].text;
        EXPECT_NE(credentials.find("username=\"" + digestUser(user_) + "\""), std::string::npos)
            << byes[1].text;
        EXPECT_GT(byes[1].cseqNumber, byes[0].cseqNumber);
        EXPECT_EQ(sip_test::header_of(byes[1].text, "To"), sip_test::header_of(byes[0].text, "To"));
    }
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Call ended", 200}}));
    EXPECT_FALSE(log_.any("call-pw"));
}

INSTANTIATE_TEST_SUITE_P(
    Hangups, CallCoreChallengedByeTest,
    ::testing::Values(ChallengedByeRow{"ProxyChallenge", answer(407), false, 2},
                      ChallengedByeRow{"ServerChallenge", answer(401), false, 2},
                      ChallengedByeRow{"ChallengedAgain", answer(407), true, 2},
                      ChallengedByeRow{"ChallengeForAnotherRealm",
                                       coretest::challengeForAnotherRealm(), false, 1}),
    netphone::test::RowName());

TEST_F(CallCoreCallTest, SecondCallIsRefused) {
    connectedCall();
    clearStatuses();
    EXPECT_EQ(callcore_invite(&core_, "13900139000"), nullptr);
    EXPECT_TRUE(log_.any("Sorry, we have reached the maximum number of simultaneous calls"));
    EXPECT_EQ(callState(), CoreCallStreamsRunning);  // the running call is not put on hold
    EXPECT_EQ(sip_test::first_copies(server_, "INVITE").size(), 1u);
}

TEST_F(CallCoreCallTest, IncomingCallRingsAndBusyWhileRinging) {
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }))
        << log_.all();
    const std::vector<Status> coded = codedStatuses();
    ASSERT_EQ(coded.size(), 1u);
    EXPECT_EQ(coded.front().code, 101);
    EXPECT_NE(coded.front().text.find("sip:operator@"), std::string::npos) << coded.front().text;
    EXPECT_NE(coded.front().text.find(" is contacting you."), std::string::npos);
    EXPECT_EQ(callStates(),
              (std::vector<int>{CoreCallIncomingReceived, CoreCallIncomingEarlyMedia}));
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);  // nothing is sent before an answer
    EXPECT_TRUE(server_.waitForAnswer(callId, "INVITE", 183, kWait).has_value());

    // A second INVITE meanwhile is refused as busy; the first is untouched.
    const std::string second = incomingCall();
    std::optional<operator_sim::SipDatagramRecord> busy;
    ASSERT_TRUE(iterateUntil([&] {
        busy = server_.waitForAnswer(second, "INVITE", 300, std::chrono::milliseconds(0));
        return busy.has_value();
    }));
    EXPECT_EQ(busy->status, 486);
    EXPECT_EQ(callState(), CoreCallIncomingEarlyMedia);

    // The caller gives up.
    ASSERT_TRUE(server_.sendCancel(callId).sent);
    ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
}

TEST_F(CallCoreCallTest, AnIncomingCallSendsNoMediaUntilItIsAnswered) {
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }))
        << log_.all();
    const auto early = server_.waitForAnswer(callId, "INVITE", 183, kWait);
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->status, 183);
    EXPECT_NE(early->text.find("m=audio "), std::string::npos);  // the answer still goes out
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);

    ASSERT_EQ(callcore_accept_call(&core_, nullptr), 0);
    EXPECT_EQ(callState(), CoreCallStreamsRunning);
    EXPECT_EQ(engine_.callCount("StartAudio"), 1);
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_STREQ(params->remoteIp, "127.0.0.1");
    EXPECT_EQ(params->remotePort, 40000);
}

TEST_F(CallCoreCallTest, RequestsFromAnyoneButTheServerAreDropped) {
    const auto registers = server_.requests("REGISTER");
    ASSERT_FALSE(registers.empty());
    const std::string clientHost = registers.back().peerHost;
    const int clientPort = registers.back().peerPort;

    const char* methods[] = {"INVITE", "OPTIONS", "MESSAGE", "NOTIFY", "INFO", "REFER"};
    // A stranger each: the log names each stranger's first datagram and only counts the
    // rest, and that line tells when the client has read the request.
    std::vector<std::unique_ptr<operator_sim::SipServer>> strangers;
    int dropped = 0;
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        auto& stranger = *strangers.emplace_back(std::make_unique<operator_sim::SipServer>());
        std::string error;
        ASSERT_TRUE(stranger.start(0, "127.0.0.1", &error)) << error;
        operator_sim::SipOutgoingRequest request;
        request.method = method;
        request.host = clientHost;
        request.port = clientPort;
        request.user = user_;
        request.withSdp = std::string(method) == "INVITE";
        ASSERT_TRUE(stranger.sendRequest(request).sent);
        ++dropped;
        // The stranger's server sends from its own thread: the client has read the request
        // once it said so.
        ASSERT_TRUE(iterateUntil([&] {
            return log_.count(CoreLogWarning, "not a configured SIP server") == dropped;
        })) << log_.all();
        // The server's own request after it: once that is answered, anything the client
        // would have answered the stranger has been sent.
        operator_sim::SipOutgoingRequest ping;
        ping.user = user_;
        const auto sent = server_.sendRequest(ping);
        ASSERT_TRUE(sent.sent);
        std::optional<operator_sim::SipDatagramRecord> answer;
        ASSERT_TRUE(iterateUntil([&] {
            answer =
                server_.waitForAnswer(sent.callId, "OPTIONS", 200, std::chrono::milliseconds(0));
            return answer.has_value();
        })) << log_.all();
        EXPECT_TRUE(stranger.datagrams().empty());  // not even a provisional answer
        EXPECT_TRUE(noCalls());
        EXPECT_EQ(log_.count(CoreLogWarning, "not a configured SIP server"), dropped) << log_.all();
    }
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    EXPECT_TRUE(codedStatuses().empty());

    // The server itself still rings the client.
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }))
        << log_.all();
    EXPECT_TRUE(server_.waitForAnswer(callId, "INVITE", 180, kWait).has_value());
    for (const auto& stranger : strangers) stranger->stop();
}

TEST_F(CallCoreCallTest, IncomingCallWhileTheEngineIsInACallIsBusy) {
    engine_.SetState(qx_media_engine::MediaEngineStateInCall);
    const std::string callId = incomingCall();
    std::optional<operator_sim::SipDatagramRecord> busy;
    ASSERT_TRUE(iterateUntil([&] {
        busy = server_.waitForAnswer(callId, "INVITE", 300, std::chrono::milliseconds(0));
        return busy.has_value();
    }));
    EXPECT_EQ(busy->status, 486);
    EXPECT_TRUE(noCalls());
    EXPECT_TRUE(codedStatuses().empty());
}

TEST_F(CallCoreCallTest, IncomingCallEndsAfterRingingFor120Seconds) {
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }));
    sandbox_.clock()->advance(std::chrono::seconds(120));
    callcore_iterate(&core_);
    EXPECT_EQ(callState(), CoreCallIncomingEarlyMedia);
    sandbox_.clock()->advance(std::chrono::seconds(1));
    callcore_iterate(&core_);
    EXPECT_TRUE(noCalls());
    EXPECT_EQ(codedStatuses().back(), (Status{"Call ended", 200}));
    ASSERT_FALSE(core_.call_logs.empty());
    EXPECT_EQ(core_.call_logs.back().status, CoreCallMissed);
    std::optional<operator_sim::SipDatagramRecord> final;
    ASSERT_TRUE(iterateUntil([&] {
        final = server_.waitForAnswer(callId, "INVITE", 300, std::chrono::milliseconds(0));
        return final.has_value();
    }));
    EXPECT_GE(final->status, 400);
}

// After a pass the core thread sleeps until signalling or the application wakes it: through
// a call in progress too, which moves on signalling alone. A call whose own timer runs (an
// incoming call ringing) has the thread wake when that timer is due on the core's clock, and
// under a test's manual clock, which moves without waking anyone, every round.
TEST_F(CallCoreCallTest, TheCoreThreadSleepsThroughACallUntilSignallingOrItsTimerIsDue) {
    using std::chrono::milliseconds;
    sandbox_.clock()->advance(std::chrono::seconds(4));  // the initial subscriptions go out
    callcore_iterate(&core_);
    EXPECT_EQ(callcore_next_wait(&core_), std::nullopt) << "registered, no call";

    connectedCall();
    EXPECT_EQ(callcore_next_wait(&core_), std::nullopt) << "a call in progress";
    callcore_terminate_call(&core_, core_.calls.front().get());
    ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();

    core_.clock = platform::Clock::system();  // the waits the thread takes in real time
    incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingEarlyMedia; }));
    const auto ringing = callcore_next_wait(&core_);
    ASSERT_TRUE(ringing.has_value());
    EXPECT_GT(*ringing, milliseconds((core_.sip_conf.inc_timeout - 1) * 1000));
    EXPECT_LE(*ringing, milliseconds((core_.sip_conf.inc_timeout + 1) * 1000));

    core_.clock = sandbox_.clock();
    EXPECT_EQ(callcore_next_wait(&core_), milliseconds(10)) << "a manual clock";
}

// The local operator can be told which offered codec its answers run with (the measuring
// scripts run G.729 that way, though the client offers SILK first).
TEST_F(CallCoreCallTest, TheOperatorAnswersWithThePreferredCodecWhenOffered) {
    for (const int preferred : {18, 105, 97}) {
        auto calls = server_.calls();
        calls.preferredPayload = preferred;
        server_.setCalls(calls);
        engine_.clearCalls();
        connectedCall();
        const auto params = engine_.lastStartAudio();
        ASSERT_TRUE(params.has_value());
        EXPECT_EQ(params->payloadType, preferred == 97 ? 105 : preferred)
            << "97 is not offered: the offer's first runs";
        ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
        ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    }
}

TEST_F(CallCoreCallTest, UpdateByTheServerIsAcceptedAtOnce) {
    const std::string callId = connectedCall();
    clearStatuses();
    ASSERT_TRUE(server_.sendHold(callId, false).sent);  // a re-INVITE that keeps send-receive
    ASSERT_TRUE(iterateUntil([&] {
        const auto states = callStates();
        return std::find(states.begin(), states.end(), CoreCallUpdatedByRemote) != states.end() &&
               callState() == CoreCallStreamsRunning;
    })) << log_.all();
    EXPECT_TRUE(hasStatus("Call is updated by remote."));
    EXPECT_EQ(callStates(), (std::vector<int>{CoreCallUpdatedByRemote, CoreCallStreamsRunning}));
    EXPECT_TRUE(codedStatuses().empty());
    EXPECT_TRUE(server_.waitForDialog(
        callId, [](const SipDialogRecord& d) { return d.reInvites == 1; }, kWait));
}

TEST_F(CallCoreCallTest, HoldAndResumeByTheServer) {
    const std::string callId = connectedCall();
    clearStatuses();
    ASSERT_TRUE(server_.sendHold(callId, true).sent);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPausedByRemote; })) << log_.all();
    EXPECT_TRUE(hasStatus("We are paused by other party."));
    EXPECT_TRUE(codedStatuses().empty());  // no event for the application
    // The ACK of the hold changes nothing.
    iterateUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(callState(), CoreCallPausedByRemote);
    ASSERT_TRUE(server_.sendHold(callId, false).sent);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    EXPECT_TRUE(hasStatus("We have been resumed."));
    EXPECT_TRUE(server_.waitForDialog(
        callId, [](const SipDialogRecord& d) { return d.reInvites >= 2; }, kWait));
}

// A re-INVITE from the server with its offer in that direction.
operator_sim::SipSentRequest sendReInvite(operator_sim::SipServer& server,
                                          const std::string& callId,
                                          operator_sim::SimMediaDirection direction, int version,
                                          const std::string& address = "127.0.0.1") {
    operator_sim::SipOutgoingRequest reInvite;
    reInvite.method = "INVITE";
    reInvite.body = operator_sim::SimSdp::offer(address, 40000, version, direction);
    return server.sendInDialog(callId, reInvite);
}

struct RemoteHoldCase {
    const char* name;
    operator_sim::SimMediaDirection offered;
    const char* address;                   // the offer's connection address
    qx_media_engine::MediaDirection ours;  // what the engine is told while held
};

class CallCoreRemoteHoldTest : public CallCoreCallTest,
                               public ::testing::WithParamInterface<RemoteHoldCase> {};

// The far end's hold keeps the call's audio (the channel and its measurements) and only turns
// its sending and its RTP time-out off; the resumption turns them on again.
TEST_P(CallCoreRemoteHoldTest, HoldsTheRunningAudioInPlaceAndResumesIt) {
    auto calls = server_.calls();
    calls.preferredPayload = 18;  // the codec the server's re-INVITEs offer
    server_.setCalls(calls);
    const std::string callId = connectedCall();
    ASSERT_EQ(engine_.audioDirection(), qx_media_engine::MediaDirectionSendRecv);
    ASSERT_TRUE(sendReInvite(server_, callId, GetParam().offered, 10, GetParam().address).sent);
    ASSERT_TRUE(iterateUntil([&] { return engine_.audioDirection() == GetParam().ours; }))
        << "engine direction "
        << engine_.audioDirection().value_or(qx_media_engine::MediaDirection(-1)) << "\n"
        << log_.all();
    ASSERT_TRUE(sendReInvite(server_, callId, operator_sim::SimMediaDirection::SendRecv, 11).sent);
    ASSERT_TRUE(iterateUntil([&] {
        return engine_.audioDirection() == qx_media_engine::MediaDirectionSendRecv;
    })) << log_.all();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    EXPECT_EQ(engine_.callCount("StartAudio"), 1);
    EXPECT_EQ(engine_.callCount("StopAudio"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, CallCoreRemoteHoldTest,
    ::testing::Values(RemoteHoldCase{"inactive", operator_sim::SimMediaDirection::Inactive,
                                     "127.0.0.1", qx_media_engine::MediaDirectionInactive},
                      RemoteHoldCase{"send only", operator_sim::SimMediaDirection::SendOnly,
                                     "127.0.0.1", qx_media_engine::MediaDirectionRecvOnly},
                      // RFC 2543's hold: an unspecified address, the direction left as it was.
                      RemoteHoldCase{"address 0 0 0 0", operator_sim::SimMediaDirection::SendRecv,
                                     "0.0.0.0", qx_media_engine::MediaDirectionRecvOnly}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

struct EventRateCase {
    const char* name;
    int codec;
    int telephoneEvents;  // the agreed events at the codec's clock rate
    bool farEndKeepsComfortNoise;
    int comfortNoise;  // the agreed comfort noise at the codec's clock rate
};

class CallCoreEventRateTest : public CallCoreCallTest,
                              public ::testing::WithParamInterface<EventRateCase> {};

TEST_P(CallCoreEventRateTest, TheEngineSendsKeysAtTheCodecsRate) {
    auto calls = server_.calls();
    calls.preferredPayload = GetParam().codec;
    calls.keepComfortNoise = GetParam().farEndKeepsComfortNoise;
    server_.setCalls(calls);
    connectedCall();
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->payloadType, GetParam().codec);
    EXPECT_EQ(params->telephoneEventPayloadType, GetParam().telephoneEvents);
    EXPECT_EQ(params->comfortNoisePayloadType, GetParam().comfortNoise);
    EXPECT_EQ(params->direction, qx_media_engine::MediaDirectionSendRecv);
}

// Silence goes as silence descriptions only where the answer kept comfort noise; a far end
// that dropped it gets the pauses as codec frames (the engine is told of none).
INSTANTIATE_TEST_SUITE_P(
    Codecs, CallCoreEventRateTest,
    ::testing::Values(EventRateCase{"SILK 16 kHz", 105, 96, true, 98},
                      EventRateCase{"G729 8 kHz", 18, 101, true, 13},
                      EventRateCase{"SILK to a far end without comfort noise", 105, 96, false,
                                    qx_media_engine::kNoPayloadType},
                      EventRateCase{"G729 to a far end without comfort noise", 18, 101, false,
                                    qx_media_engine::kNoPayloadType}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

// An answer may list the telephone events of another clock rate first: the engine is given
// the ones at the codec's rate (RFC 4733 2.1), whatever the order.
TEST_F(CallCoreCallTest, TheEventsAtTheCodecsRateAreChosenWhateverTheirPlaceInTheAnswer) {
    SipAnswerScript ok = answer(200);
    ok.body = sdp_body(40000, "105 101 96",
                       "a=rtpmap:105 SILK/16000\r\na=rtpmap:101 telephone-event/8000\r\n"
                       "a=rtpmap:96 telephone-event/16000\r\n");
    server_.scriptOnce("INVITE", SipScript{"", {answer(100), ok}, false});
    connectedCall();
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->payloadType, 105);
    EXPECT_EQ(params->telephoneEventPayloadType, 96);
}

TEST_F(CallCoreCallTest, LocalPauseAndResume) {
    connectedCall();
    CoreCall* call = core_.calls.front().get();
    ASSERT_EQ(callcore_pause_call(&core_, call), 0);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPaused; })) << log_.all();
    EXPECT_EQ(callcore_get_current_call(&core_), nullptr);
    EXPECT_EQ(callcore_pause_call(&core_, call), -1);
    ASSERT_EQ(callcore_resume_call(&core_, call), 0);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    EXPECT_TRUE(hasStatus("Call resumed."));
    EXPECT_EQ(callcore_get_current_call(&core_), call);
}

// The core thread iterates while an application thread places and ends calls: every entry
// is serialised by the core lock (run under ThreadSanitizer with the threads label).
TEST_F(CallCoreCallTest, ApplicationThreadAndCoreThreadTogether) {
    std::atomic<bool> stop{false};
    std::thread coreThread([&] {
        while (!stop) {
            callcore_iterate(&core_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(callcore_invite(&core_, kCallCoreCallTestDialled), nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (callState() != CoreCallStreamsRunning && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(callState(), CoreCallStreamsRunning);
        EXPECT_EQ(callcore_get_register_state(&core_), ProxyRegisterOk);
        EXPECT_EQ(callcore_terminate_all_calls(&core_), 0);
        EXPECT_EQ(callState(), -1);
    }
    stop = true;
    coreThread.join();
    EXPECT_EQ(engine_.callCount("StartAudio"), 3);
    EXPECT_EQ(engine_.callCount("StopAudio"), 3);
}

TEST_F(CallCoreCallTest, ContactsCarryTheAccountNotTheEnvironment) {
    connectedCall();
    const auto invites = server_.requests("INVITE");
    ASSERT_FALSE(invites.empty());
    EXPECT_NE(invites.front().text.find("Contact: <sip:" + user_ + "@127.0.0.1:"),
              std::string::npos)
        << invites.front().text;
    const std::string primary = callcore_get_primary_contact(&core_);
    EXPECT_EQ(primary.rfind("sip:toto@", 0), 0u) << primary;
    if (const char* envUser = std::getenv("USER");
        envUser && *envUser && std::string(envUser) != "toto") {
        EXPECT_EQ(primary.find(envUser), std::string::npos);
    }
}

// With OPTIONS pings on, a call to a destination outside the account's domain asks first;
// the INVITE follows the answer, or 2 s (on the core's clock) without one.
class CallCorePingTest : public CallCoreCallTest {
protected:
    std::string configText() override { return "[sip]\nping_with_options=1\n"; }
    std::string otherDomain() const {
        return "sip:13800138000@localhost:" + std::to_string(server_.port());
    }
};

TEST_F(CallCorePingTest, InviteFollowsThePingAnswer) {
    ASSERT_NE(callcore_invite(&core_, otherDomain().c_str()), nullptr);
    EXPECT_EQ(callState(), CoreCallOutgoingInit);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    EXPECT_EQ(sip_test::first_copies(server_, "OPTIONS").size(), 1u);
    EXPECT_TRUE(log_.any("ping reply !"));
}

TEST_F(CallCorePingTest, InviteGoesOutTwoSecondsAfterAnUnansweredPing) {
    SipScript silence;  // no answers: the OPTIONS goes unanswered
    server_.scriptAlways("OPTIONS", silence);
    ASSERT_NE(callcore_invite(&core_, otherDomain().c_str()), nullptr);
    ASSERT_TRUE(server_.waitForRequests("OPTIONS", 1, kWait));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(callState(), CoreCallOutgoingInit);
    EXPECT_TRUE(server_.requests("INVITE").empty());
    sandbox_.clock()->advance(std::chrono::seconds(2));
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
    EXPECT_EQ(sip_test::first_copies(server_, "INVITE").size(), 1u);
}

class CallCoreNoEarlyMediaTest : public CallCoreCallTest {
protected:
    std::string configText() override { return "[sip]\nincoming_calls_early_media=0\n"; }
};

TEST_F(CallCoreNoEarlyMediaTest, IncomingCallRingsWithoutMedia) {
    const std::string callId = incomingCall();
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallIncomingReceived; }));
    const auto ringing = server_.waitForAnswer(callId, "INVITE", 180, kWait);
    ASSERT_TRUE(ringing.has_value());
    EXPECT_EQ(ringing->status, 180);
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(callState(), CoreCallIncomingReceived);
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    // Ringing without early media also ends after the incoming-call time-out.
    sandbox_.clock()->advance(std::chrono::seconds(121));
    callcore_iterate(&core_);
    EXPECT_TRUE(noCalls());
}

TEST_F(CallCoreCallTest, ByeCarriesTheQualityReport) {
    const std::string callId = connectedCall();
    const std::string report = "R=\"offer\",M=\"4.10,4.30,4.20\"";
    EXPECT_EQ(callcore_set_emodel_report(&core_, nullptr), -1);
    ASSERT_EQ(callcore_set_emodel_report(&core_, report.c_str()), 0);
    ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    SipDialogRecord dialog;
    ASSERT_TRUE(server_.waitForDialog(
        callId, [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait, &dialog));
    EXPECT_EQ(dialog.emodel, report);
}

}  // namespace

namespace {

// Whether the engine was told packets of that number carry that encoding.
bool receives(const qx_media_engine::AudioStartParams& params, int number, const std::string& name,
              int clockRate) {
    for (std::int32_t i = 0; i < params.receivePayloadCount; ++i) {
        const qx_media_engine::PayloadBinding& binding = params.receivePayloads[i];
        if (binding.payloadType == number && binding.name == name && binding.clockRate == clockRate)
            return true;
    }
    return false;
}

}  // namespace

class CallCoreSilkNumberTest : public CallCoreCallTest,
                               public ::testing::WithParamInterface<int> {};

// A far end may bind SILK to any dynamic number (RFC 3264 6.1): the engine sends SILK under
// it, by the name and rate its rtpmap gives, and still reads SILK at the 105 we offered. 110
// is a number the engine's own table gives to another codec; 98 and 96 come without rtpmap.
TEST_P(CallCoreSilkNumberTest, AnAnswerBindingSilkToItsOwnNumberRunsSilkUnderIt) {
    const int number = GetParam();
    SipAnswerScript ok = answer(200);
    ok.body = sdp_body(40000, std::to_string(number) + " 98 96",
                       "a=rtpmap:" + std::to_string(number) + " SILK/16000\r\n");
    server_.scriptOnce("INVITE", SipScript{"", {answer(100), ok}, false});
    connectedCall();
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->payloadType, number);
    EXPECT_STREQ(params->codecName, "SILK");
    EXPECT_EQ(params->clockRate, 16000);
    EXPECT_TRUE(receives(*params, number, "SILK", 16000));
    EXPECT_TRUE(receives(*params, 105, "SILK", 16000));
    EXPECT_TRUE(codedStatuses().empty() || codedStatuses().back().code != kCallAbortedCode);
    EXPECT_EQ(callState(), CoreCallStreamsRunning);
}

// The far end's new offer may bind SILK to yet another number: the answer keeps it, and the
// engine runs SILK under it from then on, both ways.
TEST_P(CallCoreSilkNumberTest, AReInviteBindingSilkToANewNumberRunsSilkUnderIt) {
    const std::string callId = connectedCall();
    const int number = GetParam();
    operator_sim::SipOutgoingRequest reInvite;
    reInvite.method = "INVITE";
    reInvite.body = sdp_body(40000, std::to_string(number) + " 101",
                             "a=rtpmap:" + std::to_string(number) +
                                 " SILK/16000\r\na=rtpmap:101 telephone-event/16000\r\n");
    ASSERT_TRUE(server_.sendInDialog(callId, reInvite).sent);
    ASSERT_TRUE(iterateUntil([&] {
        const auto params = engine_.lastStartAudio();
        return params && params->payloadType == number;
    })) << log_.all();
    const auto params = engine_.lastStartAudio();
    EXPECT_STREQ(params->codecName, "SILK");
    EXPECT_EQ(params->clockRate, 16000);
    EXPECT_EQ(params->telephoneEventPayloadType, 101);
    EXPECT_TRUE(receives(*params, number, "SILK", 16000));
    const auto answered = server_.waitForAnswer(callId, "INVITE", 200, kWait);
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->status, 200);
    EXPECT_NE(answered->text.find("a=rtpmap:" + std::to_string(number) + " SILK/16000"),
              std::string::npos)
        << answered->text;
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; })) << log_.all();
}

INSTANTIATE_TEST_SUITE_P(Numbers, CallCoreSilkNumberTest, ::testing::Values(97, 103, 110));

// An answer that swaps the numbers we gave SILK (105) and its events (96): we send each under
// the answer's number and read each under ours, neither number bound to both.
TEST_F(CallCoreCallTest, AnAnswerSwappingOurNumbersSendsUnderItsAndReadsUnderOurs) {
    SipAnswerScript ok = answer(200);
    ok.body = sdp_body(40000, "96 105",
                       "a=rtpmap:96 SILK/16000\r\na=rtpmap:105 telephone-event/16000\r\n");
    server_.scriptOnce("INVITE", SipScript{"", {answer(100), ok}, false});
    connectedCall();
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->payloadType, 96);
    EXPECT_STREQ(params->codecName, "SILK");
    EXPECT_EQ(params->telephoneEventPayloadType, 105);
    EXPECT_TRUE(receives(*params, 105, "SILK", 16000));
    EXPECT_TRUE(receives(*params, 96, "telephone-event", 16000));
    EXPECT_FALSE(receives(*params, 96, "SILK", 16000));
    EXPECT_FALSE(receives(*params, 105, "telephone-event", 16000));
}

// An offer that holds no codec of ours is refused with 488, not answered with the audio
// refused: the call goes on as it was, its media untouched, and takes the next offer.
TEST_F(CallCoreCallTest, AReInviteWithoutACodecOfOursIsRefusedAndTheCallKeepsItsMedia) {
    const std::string callId = connectedCall();
    const int starts = engine_.callCount("StartAudio");
    clearStatuses();
    operator_sim::SipOutgoingRequest reInvite;
    reInvite.method = "INVITE";
    reInvite.body = sdp_body(40000, "3 97", "a=rtpmap:3 GSM/8000\r\na=rtpmap:97 iLBC/8000\r\n");
    ASSERT_TRUE(server_.sendInDialog(callId, reInvite).sent);
    std::optional<operator_sim::SipDatagramRecord> refused;
    ASSERT_TRUE(iterateUntil([&] {
        refused = server_.waitForAnswer(callId, "INVITE", 200, std::chrono::milliseconds(0));
        return refused.has_value();
    })) << log_.all();
    EXPECT_EQ(refused->status, 488) << refused->text;
    iterateUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(callState(), CoreCallStreamsRunning);
    EXPECT_EQ(engine_.callCount("StopAudio"), 0);
    EXPECT_EQ(engine_.callCount("StartAudio"), starts);
    EXPECT_TRUE(codedStatuses().empty());
    // The dialog goes on: the far end's next offer is taken.
    ASSERT_TRUE(server_.sendHold(callId, true).sent);
    ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallPausedByRemote; })) << log_.all();
}

enum class CallEnd { HungUpHere, HungUpByTheFarEnd, Refused, Failed };

class CallCoreRedialTest : public CallCoreCallTest, public ::testing::WithParamInterface<CallEnd> {
protected:
    void SetUp() override {
        CallCoreCallTest::SetUp();
        port_ = netphone::test::freeUdpPortPair();
        ASSERT_NE(port_, 0);
        CallCoreLock lock(core_.mutex());
        core_.hold_audio_ports = RtpPortPair::hold;  // the machine's own sockets
        core_.rtp_conf.audio_rtp_port = port_;
    }

    // Whether anything else on the machine could bind either port of the pair now.
    bool pairFree() const {
        const netphone::test::HeldLoopbackPort rtp(SOCK_DGRAM, port_);
        const netphone::test::HeldLoopbackPort rtcp(SOCK_DGRAM, port_ + 1);
        return rtp.held() && rtcp.held();
    }
    bool pairTaken() const {
        const netphone::test::HeldLoopbackPort rtp(SOCK_DGRAM, port_);
        const netphone::test::HeldLoopbackPort rtcp(SOCK_DGRAM, port_ + 1);
        return !rtp.held() && !rtcp.held();
    }

    int port_ = 0;
};

int bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// The pair a call offers is ours from the moment the call is made until it ends: nothing else
// can bind it in between, the engine is handed the very sockets, and a call dialled at once
// after the end, however the call ended, offers and holds the same pair again.
TEST_P(CallCoreRedialTest, ThePairIsHeldFromTheOfferToTheEndAndARedialAtOnceHoldsItAgain) {
    const bool answered =
        GetParam() == CallEnd::HungUpHere || GetParam() == CallEnd::HungUpByTheFarEnd;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        server_.clearRecords();
        if (GetParam() == CallEnd::Refused)
            server_.scriptOnce("INVITE", SipScript{"", {answer(100), answer(486)}, false});
        if (GetParam() == CallEnd::Failed)
            server_.scriptOnce("INVITE", SipScript{"", {answer(100), answer(503)}, false});
        const int starts = engine_.callCount("StartAudio");
        CoreCall* call = callcore_invite(&core_, kCallCoreCallTestDialled);
        ASSERT_NE(call, nullptr);
        {
            CallCoreLock lock(core_.mutex());
            ASSERT_EQ(call->audio_port, port_) << "the pair was not let go by the call before";
        }
        EXPECT_TRUE(pairTaken());
        if (answered) {
            ASSERT_TRUE(iterateUntil([&] { return callState() == CoreCallStreamsRunning; }))
                << log_.all();
            ASSERT_EQ(engine_.callCount("StartAudio"), starts + 1);
            const auto params = engine_.lastStartAudio();
            ASSERT_TRUE(params.has_value());
            EXPECT_EQ(params->localPort, port_);
            EXPECT_EQ(bound_port(params->localRtpSocket), port_);
            EXPECT_EQ(bound_port(params->localRtcpSocket), port_ + 1);
            EXPECT_TRUE(pairTaken());
            SipDialogRecord dialog;
            ASSERT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &dialog));
            if (GetParam() == CallEnd::HungUpHere) {
                ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
            } else {
                ASSERT_TRUE(server_.sendBye(dialog.callId, "", 200).sent);
            }
        }
        ASSERT_TRUE(iterateUntil([&] { return noCalls(); })) << log_.all();
    }
    EXPECT_TRUE(pairFree());
}

const char* end_name(CallEnd end) {
    switch (end) {
        case CallEnd::HungUpHere:
            return "HungUpHere";
        case CallEnd::HungUpByTheFarEnd:
            return "HungUpByTheFarEnd";
        case CallEnd::Refused:
            return "Refused";
        case CallEnd::Failed:
            break;
    }
    return "Failed";
}

INSTANTIATE_TEST_SUITE_P(Ends, CallCoreRedialTest,
                         ::testing::Values(CallEnd::HungUpHere, CallEnd::HungUpByTheFarEnd,
                                           CallEnd::Refused, CallEnd::Failed),
                         [](const auto& info) { return std::string(end_name(info.param)); });
