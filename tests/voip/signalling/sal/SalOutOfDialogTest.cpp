// Requests outside any call against the local operator: the OPTIONS ping and its reply, and
// what the server sends on its own (MESSAGE, OPTIONS, UPDATE, INFO, REFER).
#include <gtest/gtest.h>

#include "tests/voip/signalling/SalHarness.h"

using namespace saltest;
using operator_sim::SipOutgoingRequest;

namespace {

// The longest wait for a server answer or request; pumping helpers use their own limits.
constexpr auto kSalOutOfDialogTestWait = std::chrono::seconds(5);

}  // namespace

// The reply to our OPTIONS reaches the core as ping_reply on the same operation. The server sees
// exactly one OPTIONS, with the operation's Call-ID, and release takes the operation out of
// other_transactions.
TEST(SalPing, OptionsAnswerComesBackAsPingReply) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    ASSERT_EQ(sal_ping(op.get(), h.identity(), h.identity()), 0);
    ASSERT_TRUE(h.pumpUntilCallback("ping_reply"));
    EXPECT_EQ(h.recorder.last("ping_reply").op, op.get());
    // The route got its loose-routing parameter.
    EXPECT_NE(op->route.find(";lr"), std::string::npos);
    const auto options = h.server.transactionRequests("OPTIONS");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].callId, op->call_id);
    sal_op_release(op.get());
    EXPECT_TRUE(h.sal->other_transactions.empty());
}

// A route that does not parse is emptied, and the ping still goes straight to the target. Released
// before its answer, the operation produces no ping_reply even though the OPTIONS went out.
TEST(SalPing, BadRouteIsDroppedAndAnswerToAReleasedPingIsIgnored) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), "<<not a route");
    const std::string target =
        "<sip:13800138000@127.0.0.1:" + std::to_string(h.server.port()) + ">";
    ASSERT_EQ(sal_ping(op.get(), target, target), 0);
    EXPECT_TRUE(op->route.empty());
    // Released at once, before any pump could deliver the answer.
    sal_op_release(op.get());
    ASSERT_TRUE(h.server.waitForRequests("OPTIONS", 1, kSalOutOfDialogTestWait));
    // 300 ms of pumping gives the answer time to come back and be dropped.
    h.pumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(h.recorder.has("ping_reply"));
}

// An incoming MESSAGE gives text_received: the body in text, the sender's address (containing
// "operator@") in text2. The server gets a 200.
TEST(SalIncoming, MessageReachesTheCoreAndIsAnswered200) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest message = h.requestToClient("MESSAGE");
    message.contentType = "text/plain";
    message.body = "hello from the operator";
    const auto sent = h.server.sendRequest(message);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h.pumpUntilCallback("text_received"));
    EXPECT_EQ(h.recorder.last("text_received").text, "hello from the operator");
    // text2 is the sender's address, checked only for the server's user part.
    EXPECT_NE(h.recorder.last("text_received").text2.find("operator@"), std::string::npos);
    const auto answer = h.server.waitForAnswer(sent.callId, "MESSAGE", 200, kSalOutOfDialogTestWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

// Fixed answers outside a call: OPTIONS 200, UPDATE 481, INFO and PRACK 501. Each row sends a
// fresh request with its own Call-ID.
TEST(SalIncoming, AnswersByMethod) {
    struct Row {
        const char* method;
        int status;
    };
    SalHarness h;
    ASSERT_TRUE(h.start());
    for (const Row& row :
         {Row{"OPTIONS", 200}, Row{"UPDATE", 481}, Row{"INFO", 501}, Row{"PRACK", 501}}) {
        SCOPED_TRACE(row.method);
        const auto sent = h.server.sendRequest(h.requestToClient(row.method));
        ASSERT_TRUE(sent.sent);
        std::optional<operator_sim::SipDatagramRecord> answer;
        // The 1 ms wait keeps each check short, so pumpUntil keeps driving the client between
        // checks until the answer is seen.
        ASSERT_TRUE(h.pumpUntil([&] {
            answer =
                h.server.waitForAnswer(sent.callId, row.method, 200, std::chrono::milliseconds(1));
            return answer.has_value();
        }));
        EXPECT_EQ(answer->status, row.status);
        // Only the OPTIONS 200 advertises capabilities: the Allow list and SDP as the accepted
        // body.
        if (std::string(row.method) == "OPTIONS") {
            EXPECT_NE(
                answer->text.find(
                    "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY, INFO"),
                std::string::npos)
                << answer->text;
            EXPECT_NE(answer->text.find("Accept: application/sdp"), std::string::npos);
        }
    }
}

// After registering, a REFER from the server's own socket reaches the core with a null operation
// (no call), and is answered 202. The Refer-To handed up loses its URI headers: "?Replaces=abc" is
// gone.
TEST(SalIncoming, ReferFromTheOperatorsServerReachesTheCore) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr reg;
    // Registering first makes the server the known source for the REFER.
    h.registerAtServer(reg);
    SipOutgoingRequest refer = h.requestToClient("REFER");
    refer.headers.push_back({"Refer-To", "<sip:10086@127.0.0.1?Replaces=abc>"});
    const auto sent = h.server.sendRequest(refer);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h.pumpUntilCallback("refer_received"));
    const Callback got = h.recorder.last("refer_received");
    EXPECT_EQ(got.op, nullptr);
    EXPECT_EQ(got.text, "<sip:10086@127.0.0.1>");  // URI headers dropped
    const auto answer = h.server.waitForAnswer(sent.callId, "REFER", 200, kSalOutOfDialogTestWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
}

// The same REFER from another socket on the same host gets neither a callback nor any answer at
// all: it is dropped, not refused.
TEST(SalIncoming, ReferFromAnyOtherAddressIsIgnoredWhateverItsViaSays) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr reg;
    h.registerAtServer(reg);
    operator_sim::SipServer stranger;
    ASSERT_TRUE(stranger.start(0, "127.0.0.1"));
    SipOutgoingRequest refer = h.requestToClient("REFER");
    refer.headers.push_back({"Refer-To", "<sip:10086@127.0.0.1>"});
    const auto sent = stranger.sendRequest(refer);
    ASSERT_TRUE(sent.sent);
    // Its Via names loopback, which the old check took as proof enough.
    EXPECT_NE(sent.text.find("Via: SIP/2.0/UDP 127.0.0.1"), std::string::npos) << sent.text;
    // 400 ms of pumping gives the client time to act on the REFER if it were going to.
    h.pumpFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(h.recorder.has("refer_received"));
    EXPECT_TRUE(stranger.answers(sent.callId, "REFER").empty());
    stranger.stop();
}
