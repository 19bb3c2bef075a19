// A 200 whose media address is no numeric IPv4/IPv6 text (a name, a malformed number) is
// not handed to the media engine: the call is aborted with its text and hung up, instead
// of hanging connected without media or sending voice to whatever a name resolves to.
#include "tests/voip/signalling/core/CallCoreHarness.h"

#include "voip/signalling/core/CallEndReasons.h"

namespace {

using coretest::CallCoreHarness;
using coretest::Status;
using operator_sim::SipAnswerScript;
using operator_sim::SipDialogRecord;
using operator_sim::SipScript;

// Each test starts with the account registered at the server, and with the registration's statuses
// and engine calls cleared so that only the call under test is checked.
class CallCoreMediaAddressTest : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        // The server's own SDP stays numeric; each test puts the bad address only into the body it
        // scripts or sends.
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs("8613800000032", "call-pw"));
        clearStatuses();
        engine_.clearCalls();
    }
};

TEST_F(CallCoreMediaAddressTest, AnswerWithANonNumericMediaAddressAbortsTheCall) {
    // The three cases are a host name, an IPv4 text with an octet above 255, and a dotted number
    // with only three parts.
    for (const char* address : {"media.example", "127.0.0.256", "1.2.3"}) {
        SCOPED_TRACE(address);
        // These are cleared on every round so that an earlier address's statuses, StartAudio calls
        // or BYE cannot satisfy this round's checks.
        clearStatuses();
        engine_.clearCalls();
        server_.clearRecords();
        SipAnswerScript ok;
        ok.status = 200;
        ok.body = std::string("v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 ") + address +
                  "\r\nt=0 0\r\nm=audio 40000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
        SipScript script;
        script.answers = {ok};
        // Only the next INVITE gets this 200, so each round scripts its own.
        server_.scriptOnce("INVITE", script);
        ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
        // The call leaves the core's list only once it is aborted and ended.
        ASSERT_TRUE(iterateUntil([&] { return core_.calls.empty(); })) << log_.all();
        EXPECT_EQ(engine_.callCount("StartAudio"), 0);
        ASSERT_FALSE(codedStatuses().empty());
        EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
        // The abort must also hang the call up at the far end with a BYE from the client.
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
        // A zero wait makes each pass only look, so the core keeps being iterated between looks.
        refused = server_.waitForAnswer(sent.callId, "INVITE", 300, std::chrono::milliseconds(0));
        return refused.has_value();
    })) << log_.all();
    EXPECT_EQ(refused->status, 415);
    EXPECT_TRUE(core_.calls.empty());
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    // Nothing is shown to the user, because no call was ever made of the refused offer.
    EXPECT_TRUE(codedStatuses().empty());
}

// The header line's value in SIP text ("" when absent).
std::string header_value(const std::string& text, const std::string& name) {
    // The leading CRLF anchors the match to the start of a header line, so "To" does not match
    // inside "Reply-To".
    const std::string key = "\r\n" + name + ": ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size();
    // If the value is on the last line with no CRLF, find returns npos and substr takes the rest
    // of the text.
    return text.substr(start, text.find("\r\n", start) - start);
}

TEST_F(CallCoreMediaAddressTest, AnswerInTheAckWithANonNumericMediaAddressAbortsTheCall) {
    operator_sim::SipCallSettings calls;
    // The server would otherwise send its own ACK, and the test could not put its answer in one.
    calls.ackAnswers = false;  // the ACK with the answer is written below
    server_.setCalls(calls);
    // With no offer, the client must offer in its 200, and the SDP answer can only come in the
    // ACK.
    operator_sim::SipOutgoingRequest invite;  // no offer: ours goes in the 200
    invite.method = "INVITE";
    invite.user = "8613800000032";
    const auto sent = server_.sendRequest(invite);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(iterateUntil([&] { return !core_.calls.empty(); })) << log_.all();
    ASSERT_EQ(callcore_accept_call(&core_, nullptr), 0);
    std::optional<operator_sim::SipDatagramRecord> ok;
    ASSERT_TRUE(iterateUntil([&] {
        ok = server_.waitForAnswer(sent.callId, "INVITE", 200, std::chrono::milliseconds(0));
        return ok.has_value();
    }));
    ASSERT_EQ(ok->status, 200);

    const std::string body =
        "v=0\r\no=sim 7 7 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 media.example\r\nt=0 0\r\n"
        "m=audio 40000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
    std::string contact = header_value(ok->text, "Contact");
    // The ACK goes to the client's Contact, which is the URI between the angle brackets.
    contact = contact.substr(contact.find('<') + 1, contact.find('>') - contact.find('<') - 1);
    // The ACK has a fresh branch and the INVITE's CSeq number, and its To is taken from the 200 so
    // that it carries the client's tag.
    const std::string ack =
        "ACK " + contact + " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(server_.port()) +
        ";branch=z9hG4bK-ack-" + sent.callId + "\r\n"
        "From: " + header_value(sent.text, "From") + "\r\n"
        "To: " + header_value(ok->text, "To") + "\r\n"
        "Call-ID: " + sent.callId + "\r\n"
        "CSeq: " + std::to_string(sent.cseq) + " ACK\r\n"
        "Max-Forwards: 70\r\n"
        "Content-Type: application/sdp\r\n"
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The ACK is sent straight to the core's SIP port.
    ASSERT_TRUE(server_.sendText(ack, "127.0.0.1", callcore_get_sip_port(&core_)));

    ASSERT_TRUE(iterateUntil([&] { return core_.calls.empty(); })) << log_.all();
    EXPECT_EQ(engine_.callCount("StartAudio"), 0);
    ASSERT_FALSE(codedStatuses().empty());
    EXPECT_EQ(codedStatuses().back(), (Status{kCallAbortedText, kCallAbortedCode}));
    EXPECT_TRUE(server_.waitForDialog(
        sent.callId, [](const SipDialogRecord& d) { return d.byeFromClient; }, kWait));
}

}  // namespace
