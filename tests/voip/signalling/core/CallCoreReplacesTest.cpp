// An INVITE with a Replaces header, sent by the local operator's SIP server while a call runs:
// it may take over the call only when it comes from the operator's server and names the whole
// dialog (Call-ID, our tag as to-tag, the server's tag as from-tag); anything else is refused
// before the application hears of it.
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/core/CallCoreHarness.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using coretest::CallCoreHarness;
using operator_sim::SipDatagramRecord;
using operator_sim::SipDialogRecord;
using operator_sim::SipDialogState;
using operator_sim::SipOutgoingRequest;
using operator_sim::SipServer;

constexpr const char* kCallCoreReplacesTestDialled = "13800138000";
// The user the replacing call comes from (another than the running call's peer, so that the
// colliding-call rule does not refuse it first).
constexpr const char* kTransferTarget = "10010";

// A Replaces header naming the dialog from the client's side: its tag is the to-tag.
std::string replaces_of(const SipDialogRecord& dialog) {
    return dialog.callId + ";to-tag=" + dialog.clientTag + ";from-tag=" + dialog.serverTag;
}

class CallCoreReplacesTest : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs(user_, "replaces-pw"));
        clearStatuses();
    }

    int callCount() {
        CallCoreLock lock(core_.mutex());
        return static_cast<int>(core_.calls.size());
    }
    int stateOfCall(std::size_t index) {
        CallCoreLock lock(core_.mutex());
        return index < core_.calls.size() ? core_.calls[index]->state : -1;
    }

    // The client places a call and it runs; the server's record of its dialog.
    SipDialogRecord outgoingRunningCall() {
        EXPECT_NE(callcore_invite(&core_, kCallCoreReplacesTestDialled), nullptr);
        EXPECT_TRUE(iterateUntil([&] { return stateOfCall(0) == CoreCallStreamsRunning; }))
            << log_.all();
        SipDialogRecord dialog;
        EXPECT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &dialog));
        return dialog;
    }

    // The server calls the client, the client answers and the call runs.
    SipDialogRecord incomingRunningCall() {
        SipOutgoingRequest invite;
        invite.method = "INVITE";
        invite.user = user_;
        invite.withSdp = true;
        const auto sent = server_.sendRequest(invite);
        EXPECT_TRUE(sent.sent);
        EXPECT_TRUE(iterateUntil([&] { return stateOfCall(0) == CoreCallIncomingEarlyMedia; }))
            << log_.all();
        {
            CallCoreLock lock(core_.mutex());
            EXPECT_EQ(callcore_accept_call(&core_, core_.calls.front().get()), 0);
        }
        EXPECT_TRUE(iterateUntil([&] { return stateOfCall(0) == CoreCallStreamsRunning; }))
            << log_.all();
        SipDialogRecord dialog;
        EXPECT_TRUE(
            server_.waitForDialogState(sent.callId, SipDialogState::Confirmed, kWait, &dialog));
        return dialog;
    }

    // Lets a second call in past the one-call limit and the engine's in-call state, so that
    // the Replaces itself decides.
    void allowSecondCall() {
        CallCoreLock lock(core_.mutex());
        core_.max_calls = 2;
        engine_.SetState(qx_media_engine::MediaEngineStateReady);
    }

    // An INVITE with that Replaces header from a server (the operator's by default).
    std::string sendReplacing(const std::string& replaces, SipServer* from = nullptr) {
        SipOutgoingRequest invite;
        invite.method = "INVITE";
        invite.user = user_;
        invite.fromUser = kTransferTarget;
        invite.withSdp = true;
        invite.headers.push_back({"Replaces", replaces});
        if (from != nullptr) {
            const auto binding = server_.binding(user_);
            EXPECT_TRUE(binding.has_value());
            if (binding) {
                invite.host = binding->host;
                invite.port = binding->port;
            }
        }
        const auto sent = (from ? *from : server_).sendRequest(invite);
        EXPECT_TRUE(sent.sent);
        return sent.callId;
    }

    // The client's final answer to that INVITE, as the server saw it.
    std::optional<SipDatagramRecord> finalAnswer(const std::string& callId, const SipServer& at) {
        std::optional<SipDatagramRecord> final;
        iterateUntil([&] {
            final = at.waitForAnswer(callId, "INVITE", 200, std::chrono::milliseconds(0));
            return final.has_value();
        });
        return final;
    }
    std::optional<SipDatagramRecord> finalAnswer(const std::string& callId) {
        return finalAnswer(callId, server_);
    }

    // A refused INVITE leaves the running call as it was and tells the application nothing.
    void expectRefusedAndCallUntouched(const std::string& callId, int status,
                                       const SipDialogRecord& running) {
        const auto final = finalAnswer(callId);
        ASSERT_TRUE(final.has_value()) << log_.all();
        EXPECT_EQ(final->status, status);
        EXPECT_EQ(callCount(), 1);
        EXPECT_EQ(stateOfCall(0), CoreCallStreamsRunning);
        EXPECT_TRUE(codedStatuses().empty());
        const auto dialog = server_.dialog(running.callId);
        ASSERT_TRUE(dialog.has_value());
        EXPECT_FALSE(dialog->byeFromClient);
    }

    std::string user_ = "8613800000047";
};

// With one call at most, the call to be replaced is itself what makes the core busy: the
// INVITE is refused before its Replaces is looked at.
TEST_F(CallCoreReplacesTest, OneCallLimitRefusesAMatchingReplacesAsBusy) {
    const SipDialogRecord running = outgoingRunningCall();
    clearStatuses();
    const std::string callId = sendReplacing(replaces_of(running));
    expectRefusedAndCallUntouched(callId, 486, running);
}

TEST_F(CallCoreReplacesTest, UnknownDialogWithoutAnyCallIsRefusedNotRung) {
    const std::string callId = sendReplacing("no-such-call@127.0.0.1;to-tag=abc;from-tag=def");
    const auto final = finalAnswer(callId);
    ASSERT_TRUE(final.has_value()) << log_.all();
    EXPECT_EQ(final->status, 481);
    EXPECT_EQ(callCount(), 0);
    EXPECT_TRUE(codedStatuses().empty());
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
}

struct ReplacedSide {
    const char* name;
    bool clientPlacedTheCall;
};

void PrintTo(const ReplacedSide& side, std::ostream* out) { *out << side.name; }

class CallCoreReplacesMatchTest : public CallCoreReplacesTest,
                                  public ::testing::WithParamInterface<ReplacedSide> {
protected:
    SipDialogRecord runningCall() {
        return GetParam().clientPlacedTheCall ? outgoingRunningCall() : incomingRunningCall();
    }
};

// The whole dialog named, from the operator's server: the new call is answered at once and
// the running one ends with a BYE, whichever side placed it.
TEST_P(CallCoreReplacesMatchTest, MatchingDialogReplacesTheRunningCall) {
    const SipDialogRecord running = runningCall();
    allowSecondCall();
    clearStatuses();
    engine_.clearCalls();
    const std::string callId = sendReplacing(replaces_of(running));

    const auto final = finalAnswer(callId);
    ASSERT_TRUE(final.has_value()) << log_.all();
    EXPECT_EQ(final->status, 200);
    EXPECT_TRUE(server_.waitForDialog(
        running.callId, [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
    ASSERT_TRUE(iterateUntil([&] {
        return callCount() == 1 && stateOfCall(0) == CoreCallStreamsRunning;
    })) << log_.all();
    {
        CallCoreLock lock(core_.mutex());
        EXPECT_NE(core_.calls.front()->remote_address.find(kTransferTarget), std::string::npos);
    }
    EXPECT_TRUE(log_.any("This last one is going to be terminated automatically."));
    EXPECT_TRUE(hasStatus("call answered."));
    const std::vector<int> states = callStates();
    EXPECT_NE(std::find(states.begin(), states.end(), CoreCallIncomingReceived), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), CoreCallConnected), states.end());
    EXPECT_GE(engine_.callCount("StartAudio"), 1);
}

INSTANTIATE_TEST_SUITE_P(BothDirections, CallCoreReplacesMatchTest,
                         ::testing::Values(ReplacedSide{"ClientPlacedIt", true},
                                           ReplacedSide{"ServerPlacedIt", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Mismatch {
    const char* name;
    // Builds the header from the running call's Call-ID, client tag and server tag.
    std::string (*header)(const SipDialogRecord&);
    int status;
};

const Mismatch kMismatches[] = {
    {"WrongToTag",
     [](const SipDialogRecord& d) {
         return d.callId + ";to-tag=" + d.clientTag + "x;from-tag=" + d.serverTag;
     },
     481},
    {"WrongFromTag",
     [](const SipDialogRecord& d) {
         return d.callId + ";to-tag=" + d.clientTag + ";from-tag=x" + d.serverTag;
     },
     481},
    {"UnknownCallId",
     [](const SipDialogRecord& d) {
         return "other-" + d.callId + ";to-tag=" + d.clientTag + ";from-tag=" + d.serverTag;
     },
     481},
    // The tags as the server sees them, not as we do.
    {"TagsSwapped",
     [](const SipDialogRecord& d) {
         return d.callId + ";to-tag=" + d.serverTag + ";from-tag=" + d.clientTag;
     },
     481},
    {"CallIdOnly", [](const SipDialogRecord& d) { return d.callId; }, 400},
    {"EarlyOnlyOnAConfirmedDialog",
     [](const SipDialogRecord& d) { return replaces_of(d) + ";early-only"; }, 486},
};

void PrintTo(const Mismatch& mismatch, std::ostream* out) { *out << mismatch.name; }

class CallCoreReplacesMismatchTest : public CallCoreReplacesTest,
                                     public ::testing::WithParamInterface<Mismatch> {};

TEST_P(CallCoreReplacesMismatchTest, IsRefusedAndTheRunningCallGoesOn) {
    const SipDialogRecord running = outgoingRunningCall();
    allowSecondCall();
    clearStatuses();
    const std::string callId = sendReplacing(GetParam().header(running));
    expectRefusedAndCallUntouched(callId, GetParam().status, running);
}

INSTANTIATE_TEST_SUITE_P(Table, CallCoreReplacesMismatchTest, ::testing::ValuesIn(kMismatches),
                         [](const auto& info) { return std::string(info.param.name); });

// The peer's early dialog (an incoming call still ringing) is not ours to hand over.
TEST_F(CallCoreReplacesTest, RingingIncomingCallCannotBeReplaced) {
    SipOutgoingRequest invite;
    invite.method = "INVITE";
    invite.user = user_;
    invite.withSdp = true;
    const auto ringing = server_.sendRequest(invite);
    ASSERT_TRUE(ringing.sent);
    ASSERT_TRUE(iterateUntil([&] { return stateOfCall(0) == CoreCallIncomingEarlyMedia; }))
        << log_.all();
    SipDialogRecord dialog;
    ASSERT_TRUE(server_.waitForDialog(
        ringing.callId, [](const SipDialogRecord& d) { return !d.clientTag.empty(); }, kWait,
        &dialog));
    allowSecondCall();
    clearStatuses();
    const std::string callId = sendReplacing(replaces_of(dialog));
    const auto final = finalAnswer(callId);
    ASSERT_TRUE(final.has_value()) << log_.all();
    EXPECT_EQ(final->status, 481);
    EXPECT_EQ(callCount(), 1);
    EXPECT_EQ(stateOfCall(0), CoreCallIncomingEarlyMedia);
    EXPECT_TRUE(codedStatuses().empty());
}

class CallCoreReplacesOtherHostTest : public CallCoreReplacesTest {
protected:
    void SetUp() override {
        CallCoreReplacesTest::SetUp();
        std::string error;
        ASSERT_TRUE(other_.start(0, "127.0.0.2", &error)) << error;
    }
    void TearDown() override {
        other_.stop();
        CallCoreReplacesTest::TearDown();
    }

    // An INVITE text from the other host whose top Via claims the operator's server.
    std::string invitePosingAsTheProxy(const std::string& callId, const std::string& replaces) {
        const std::string proxy = "127.0.0.1:" + std::to_string(server_.port());
        const std::string body =
            "v=0\r\no=sim 7 7 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
            "m=audio 40002 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        return "INVITE sip:" + user_ + "@" + proxy + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + proxy +
               ";branch=z9hG4bKposing1;received=127.0.0.1;rport=" + std::to_string(server_.port()) +
               "\r\n" + "From: <sip:" + kTransferTarget + "@" + proxy + ">;tag=posing\r\n" +
               "To: <sip:" + user_ + "@" + proxy + ">\r\n" + "Call-ID: " + callId + "\r\n" +
               "CSeq: 1 INVITE\r\n" + "Contact: <sip:" + kTransferTarget +
               "@127.0.0.2:" + std::to_string(other_.port()) + ">\r\n" + "Replaces: " + replaces +
               "\r\n" + "Max-Forwards: 70\r\n" + "Content-Type: application/sdp\r\n" +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // The client's answer to that Call-ID, wherever it was sent.
    std::optional<SipDatagramRecord> answerAnywhere(const std::string& callId) {
        std::optional<SipDatagramRecord> found;
        iterateUntil([&] {
            for (const SipServer* server : {&server_, &other_}) {
                for (const SipDatagramRecord& record : server->datagrams()) {
                    if (record.callId == callId && record.status >= 200) {
                        found = record;
                        return true;
                    }
                }
            }
            return false;
        });
        return found;
    }

    SipServer other_;
};

TEST_F(CallCoreReplacesOtherHostTest, MatchingReplacesFromAnotherHostIsDropped) {
    const SipDialogRecord running = outgoingRunningCall();
    allowSecondCall();
    clearStatuses();
    const std::string callId = sendReplacing(replaces_of(running), &other_);
    // Requests from a host other than the configured server are dropped unanswered.
    const auto final = finalAnswer(callId, other_);
    EXPECT_FALSE(final.has_value()) << final->status;
    EXPECT_EQ(callCount(), 1);
    EXPECT_EQ(stateOfCall(0), CoreCallStreamsRunning);
    EXPECT_TRUE(codedStatuses().empty());
    EXPECT_FALSE(sip_test::dialog_of(server_, running.callId).byeFromClient);
}

// The Via is the sender's to write: a received parameter naming the proxy changes nothing.
TEST_F(CallCoreReplacesOtherHostTest, ViaClaimingTheProxyDoesNotMakeAnotherHostTheProxy) {
    const SipDialogRecord running = outgoingRunningCall();
    allowSecondCall();
    clearStatuses();
    const auto binding = server_.binding(user_);
    ASSERT_TRUE(binding.has_value());
    const std::string callId = "posing-1@127.0.0.2";
    ASSERT_TRUE(other_.sendText(invitePosingAsTheProxy(callId, replaces_of(running)), binding->host,
                                binding->port));
    const auto final = answerAnywhere(callId);
    EXPECT_FALSE(final.has_value()) << final->status;
    EXPECT_EQ(callCount(), 1);
    EXPECT_EQ(stateOfCall(0), CoreCallStreamsRunning);
    EXPECT_FALSE(sip_test::dialog_of(server_, running.callId).byeFromClient);
}

}  // namespace
