// A 200 whose media address is no numeric IPv4/IPv6 text (a name, a malformed number) is
// not handed to the media engine: the call is aborted with its text and hung up, instead
// of hanging connected without media or sending voice to whatever a name resolves to.
#include "tests/voip/signalling/CallCoreHarness.h"

#include "voip/signalling/CallEndReasons.h"

namespace {

using coretest::CallCoreHarness;
using coretest::Status;
using operator_sim::SipAnswerScript;
using operator_sim::SipDialogRecord;
using operator_sim::SipScript;

// Every test starts registered, with the statuses and engine calls of the registration cleared, so
// its checks see only its own call.
class CallCoreMediaAddressTest : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs("8613800000032", "call-pw"));
        clearStatuses();
        engine_.clearCalls();
    }
};

TEST_F(CallCoreMediaAddressTest, AnswerWithANonNumericMediaAddressAbortsTheCall) {
    // The addresses are a host name, a dotted quad with an octet above 255 and a three-part
    // number, and each one must abort the call the same way.
    for (const char* address : {"media.example", "127.0.0.256", "1.2.3"}) {
        SCOPED_TRACE(address);
        // Each round clears its records so that back() and the BYE wait concern this round's call,
        // not the previous one.
        clearStatuses();
        engine_.clearCalls();
        server_.clearRecords();
        SipAnswerScript ok;
        ok.status = 200;
        // The body is a complete answer whose only odd line is c=. Its codec, 18 (G729), is one
        // the core offers, so the abort comes from the address alone.
        ok.body = std::string("v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 ") + address +
                  "\r\nt=0 0\r\nm=audio 40000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
        SipScript script;
        script.answers = {ok};
        server_.scriptOnce("INVITE", script);
        ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
        // The core removes the call once it has aborted it. On a timeout the log is printed.
        ASSERT_TRUE(iterateUntil([&] { return core_.calls.empty(); })) << log_.all();
        EXPECT_EQ(engine_.callCount("StartAudio"), 0);
        ASSERT_FALSE(codedStatuses().empty());
        EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
        // A hang-up from the client shows the call was ended at the server too, not just dropped
        // locally.
        EXPECT_TRUE(server_.waitForDialog(
            "", [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
    }
}

TEST_F(CallCoreMediaAddressTest, IncomingOfferWithANonNumericMediaAddressIsRefused) {
    operator_sim::SipOutgoingRequest invite;
    invite.method = "INVITE";
    invite.user = "8613800000032";
    invite.body =
        "v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 media.example\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
    const auto sent = server_.sendRequest(invite);
    ASSERT_TRUE(sent.sent);
    std::optional<operator_sim::SipDatagramRecord> refused;
    ASSERT_TRUE(iterateUntil([&] {
        // This polls without waiting, so the core keeps being iterated between checks and gets to
        // answer.
        refused = server_.waitForAnswer(sent.callId, "INVITE", 300, std::chrono::milliseconds(0));
        return refused.has_value();
    })) << log_.all();
    EXPECT_EQ(refused->status, 415);
    EXPECT_TRUE(core_.calls.empty());
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    // A refused offer never becomes a call, so the application sees no status.
    EXPECT_TRUE(codedStatuses().empty());
}

}  // namespace
