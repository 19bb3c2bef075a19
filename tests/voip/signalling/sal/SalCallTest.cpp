// Calls through the signalling layer against the local operator: outgoing calls through
// ringing, early media and answer, hang-up from either side with the Reason causes, the
// call failure table over real answers, incoming calls with requests inside the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/sal/SalTestSupport.h"

using namespace saltest;
using operator_sim::SipAnswerScript;
using operator_sim::SipCallSettings;
using operator_sim::SipDialogState;
using operator_sim::SipOutgoingRequest;
using operator_sim::SipScript;

namespace {

// Bound for the server-side waits in this file (requests, answers, ACKs, dialog states); the
// no-answer test gives the pump its own 10-second bound instead.
constexpr auto kSalCallTestWait = std::chrono::seconds(5);

// The push order is the order the tests expect to see: "18 105 101" on the offer's m-line, and
// G729 at the front of the negotiated result.
SalMediaDescriptionPtr our_media() {
    SalPayloadList list;
    list.push_back(payload(18, "G729", 8000, 1, "annexb=no"));
    list.push_back(payload(105, "SILK", 16000));
    list.push_back(payload(101, "telephone-event", 8000, 1, "0-11"));
    return local_media(std::move(list));
}

// withSdp defaults to false, so a bare answer(100) or answer(180) carries no body; only answers
// built with true, such as 183 and 200 here, carry SDP.
SipAnswerScript answer(int status, bool withSdp = false) {
    SipAnswerScript a;
    a.status = status;
    a.withSdp = withSdp;
    return a;
}

// The callee is number 10086 at the simulator's own port. The hang-up test later finds "10086@" in
// the BYE's From, because the server plays this callee.
std::string callee(const SalHarness& h) {
    return "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">";
}

// Places a call with our media and waits until the server has the INVITE.
SalOpPtr sal_call_test_place_call(SalHarness& h) {
    // Local media is set before sal_call, which makes the INVITE carry our offer. The offerless
    // test skips this step and sees sdp_offering false. EXPECT is used instead of ASSERT because
    // gtest's ASSERT macros only work in functions that return void.
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    sal_call_set_local_media_description(op.get(), our_media());
    EXPECT_EQ(sal_call(op.get(), h.identity(), callee(h)), 0);
    EXPECT_TRUE(h.server.waitForRequests("INVITE", 1, kSalCallTestWait));
    return op;
}

// Erase-remove drops every copy of skipped and keeps the other names in order. The failure table
// uses it so its check does not depend on how many call_ringing callbacks the provisional answers
// produced.
std::vector<std::string> without(std::vector<std::string> names, const std::string& skipped) {
    names.erase(std::remove(names.begin(), names.end(), skipped), names.end());
    return names;
}

}  // namespace

// The script answers 100, 180, 183 with SDP, then 200 with SDP. This walks the call through
// ringing and early media to an answer, and then we hang up ourselves.
TEST(SalOutgoingCall, RingingEarlyMediaAnswerAndOurHangUp) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipCallSettings calls;
    calls.answers = {answer(100), answer(180), answer(183, true), answer(200, true)};
    h.server.setCalls(calls);
    SalOpPtr op = sal_call_test_place_call(h);
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    // 100 Trying gives no callback. The 180 and the 183 each give one call_ringing, so exactly two
    // come before call_accepted.
    EXPECT_EQ(h.recorder.names(),
              (std::vector<std::string>{"call_ringing", "call_ringing", "call_accepted"}));
    // The early media's SDP and the final one are the peer's answer to our offer.
    ASSERT_TRUE(sal_call_get_remote_media_description(op.get()));
    // The final description is the negotiated result. Its first stream must have a real port, not
    // 0, and keep G729 as its first payload.
    const SalMediaDescriptionPtr result = sal_call_get_final_media_description(op.get());
    ASSERT_TRUE(result);
    EXPECT_NE(result->streams[0].port, 0);
    EXPECT_STREQ(result->streams[0].payloads[0].mime_type, "G729");
    // The INVITE text on the server shows the Subject, the full Allow list we advertise, and the
    // m-line built from our_media.
    const std::string invite = sip_test::request_at(h.server, "INVITE", 0).text;
    EXPECT_NE(invite.find("Subject: Phone call"), std::string::npos) << invite;
    EXPECT_NE(
        invite.find(
            "Allow: INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, MESSAGE, SUBSCRIBE, INFO"),
        std::string::npos);
    EXPECT_NE(invite.find("m=audio 7078 RTP/AVP 18 105 101"), std::string::npos) << invite;
    // The test waits for our ACK so the hang-up below happens in a confirmed dialog, not during
    // the INVITE transaction.
    ASSERT_TRUE(h.server.waitForDialog(
        op->call_id, [](const auto& d) { return d.ackCount >= 1; }, kSalCallTestWait));

    // Clearing the recorder means the call_failure check below only covers callbacks caused by the
    // hang-up.
    h.recorder.clear();
    EXPECT_EQ(sal_call_terminate(op.get()), 0);
    // sal_call_terminate marks the op terminated at once, before the server has answered the BYE.
    EXPECT_TRUE(op->terminated);
    ASSERT_TRUE(
        h.server.waitForDialogState(op->call_id, SipDialogState::Terminated, kSalCallTestWait));
    ASSERT_TRUE(h.pumpUntilCallback("call_released"));
    EXPECT_FALSE(h.recorder.has("call_failure"));
    // Releasing the op removes it from the layer's list of calls, so none are left.
    sal_op_release(op.get());
    EXPECT_TRUE(h.sal->calls.empty());
}

// Each row's text and cause go into the server's BYE, and expected is the code call_terminated
// must report. For example, "Balance used up" with cause 551 must come back as 551, while a BYE
// with empty text and cause 0 must come back as -1.
TEST(SalOutgoingCall, ServerHangsUpWithItsCause) {
    struct Row {
        const char* text;
        int cause;
        int expected;
    };
    for (const Row& row :
         {Row{"Call terminated", 550, 550}, Row{"Balance used up", 551, 551}, Row{"", 0, -1}}) {
        // Each row builds a fresh harness, so no call or callback carries over from one row to the
        // next.
        SCOPED_TRACE(row.expected);
        SalHarness h;
        ASSERT_TRUE(h.start());
        // No answers are scripted here. The server's default settings still have to answer,
        // because the call_accepted wait depends on it.
        SalOpPtr op = sal_call_test_place_call(h);
        ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
        ASSERT_TRUE(h.server.sendBye(op->call_id, row.text, row.cause).sent);
        ASSERT_TRUE(h.pumpUntilCallback("call_released"));
        const auto names = h.recorder.names();
        // call_released must be the very last callback, after call_terminated.
        EXPECT_EQ(names.back(), "call_released");
        const Callback ended = h.recorder.last("call_terminated");
        EXPECT_EQ(ended.op, op.get());
        EXPECT_EQ(ended.code, row.expected);
        EXPECT_NE(ended.text.find("10086@"), std::string::npos) << ended.text;  // the BYE's From
        EXPECT_TRUE(op->terminated);
        EXPECT_FALSE(h.recorder.has("call_failure"));
        // Our side must have answered the server's BYE with 200.
        ASSERT_TRUE(h.server.waitForDialog(
            op->call_id, [](const auto& d) { return d.byeAnswerStatus == 200; }, kSalCallTestWait));
    }
}

// Each row gives the failure answer the server sends and the call_failure it must produce. The
// code is not always the status: 440 and 503 map to 530, "User Invalid" on a 487 maps to 503, and
// "User Freeze" maps to 502. Text matching is case-sensitive: "Forbidden" maps to
// SalCallReasonForbidden, but "forbidden" maps to SalCallReasonProxyAuthFailed.
TEST(SalOutgoingCall, FailureTableOverRealAnswers) {
    using operator_sim::sipFailure;
    using operator_sim::SipFailureTextPlace;
    struct Row {
        int status;
        const char* text;
        SipFailureTextPlace place;
        SalCallError error;
        SalCallReason reason;
        int code;
    };
    // ReasonPhrase puts the text in the status line; ReasonHeader puts it in a Reason header.
    const auto phrase = SipFailureTextPlace::ReasonPhrase;
    const auto header = SipFailureTextPlace::ReasonHeader;
    const Row rows[] = {
        {400, "", phrase, SalCallErrorUnknown, SalCallReasonUnknown, 400},
        {403, "Forbidden", phrase, SalCallErrorFailure, SalCallReasonForbidden, 403},
        {403, "balance is not enough", header, SalCallErrorFailure, SalCallReasonNoBalance, 402},
        {403, "Account refused", phrase, SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403},
        {403, "forbidden", phrase, SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403},
        {404, "", phrase, SalCallErrorFailure, SalCallReasonNotFound, 404},
        {415, "", phrase, SalCallErrorFailure, SalCallReasonMedia, 415},
        {440, "", phrase, SalCallErrorFailure, SalCallReasonServerUnreachable, 530},
        {480, "", phrase, SalCallErrorFailure, SalCallReasonTemporarilyUnavailable, 480},
        {486, "", phrase, SalCallErrorFailure, SalCallReasonBusy, 486},
        {487, "", phrase, SalCallErrorFailure, SalCallReasonUnknown, 487},
        {487, "User Invalid", phrase, SalCallErrorFailure, SalCallReasonAccountExpired, 503},
        {487, "Inconpetncia", header, SalCallErrorFailure, SalCallReasonAccountExpired, 503},
        {488, "User Freeze", phrase, SalCallErrorFailure, SalCallReasonAccountFrozen, 502},
        {499, "User Freeze", header, SalCallErrorFailure, SalCallReasonAccountFrozen, 502},
        {488, "", phrase, SalCallErrorFailure, SalCallReasonNotAcceptable, 488},
        {499, "", phrase, SalCallErrorFailure, SalCallReasonNotAcceptable, 499},
        {502, "", phrase, SalCallErrorFailure, SalCallReasonUnknown, 502},
        {503, "", phrase, SalCallErrorFailure, SalCallReasonServerUnreachable, 530},
        {600, "", phrase, SalCallErrorFailure, SalCallReasonDoNotDisturb, 600},
        {603, "", phrase, SalCallErrorFailure, SalCallReasonDeclined, 603},
    };
    // Quick transaction timers: each failed call is released once its INVITE transaction ends.
    ua::Config quick = netphone::test::shortSignallingTimers();
    // On top of the short signalling timers, T1 is lowered further to 5 ms for this table.
    quick.t1Ms = 5;
    SalHarness h(quick);
    ASSERT_TRUE(h.start());
    // One harness serves every row. The recorder is cleared and the op released in each pass.
    // scriptOnce covers a single INVITE, so each row's script is used by its own call.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.text);
        h.recorder.clear();
        SipScript script;
        // A 100 comes first, so the failure arrives after the transaction has gone provisional, as
        // a real answer would.
        script.answers = {answer(100), sipFailure(row.status, row.text, row.place)};
        h.server.scriptOnce("INVITE", script);
        SalOpPtr op = sal_call_test_place_call(h);
        ASSERT_TRUE(h.pumpUntilCallback("call_released"));
        // Once ringing is filtered out, exactly call_failure then call_released must remain, with
        // nothing like call_terminated in between.
        EXPECT_EQ(without(h.recorder.names(), "call_ringing"),
                  (std::vector<std::string>{"call_failure", "call_released"}));
        const Callback failure = h.recorder.last("call_failure");
        EXPECT_EQ(failure.op, op.get());
        EXPECT_EQ(failure.error, row.error);
        EXPECT_EQ(failure.reason, row.reason);
        EXPECT_EQ(failure.code, row.code);
        // When the text travels in a Reason header, the failure text must contain its cause. For
        // example, row 499 "User Freeze" must show " SIP;cause=499".
        if (row.place == header) {
            EXPECT_NE(failure.text.find(std::string(" SIP;cause=") + std::to_string(row.status)),
                      std::string::npos)
                << failure.text;
        }
        EXPECT_TRUE(op->terminated);
        // Each op is released before the next row places a new call on the same harness.
        sal_op_release(op.get());
    }
}

// An empty script set with scriptAlways leaves every INVITE unanswered, retransmissions included.
// This harness keeps default timers, so the pump gets 10 seconds.
TEST(SalOutgoingCall, NoAnswerAtAllIsNoResponse) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipScript silence;
    h.server.scriptAlways("INVITE", silence);
    SalOpPtr op = sal_call_test_place_call(h);
    ASSERT_TRUE(h.pumpUntilCallback("call_failure", std::chrono::seconds(10)));
    const Callback failure = h.recorder.last("call_failure");
    EXPECT_EQ(failure.error, SalCallErrorNoResponse);
    EXPECT_EQ(failure.reason, SalCallReasonUnknown);
    // With no answer at all, the failure has no status code, no text and an unknown reason. Only
    // the error kind says what happened.
    EXPECT_EQ(failure.code, 0);
    EXPECT_EQ(failure.text, "");
}

// The 200 is held back 3 seconds. Our hang-up after ringing therefore lands while the INVITE is
// still pending, must go out as a CANCEL, and must leave the server's dialog Cancelled rather than
// answered.
TEST(SalOutgoingCall, HangUpBeforeAnswerCancels) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipCallSettings calls;
    SipAnswerScript late = answer(200, true);
    late.delay = std::chrono::seconds(3);
    calls.answers = {answer(100), answer(180), late};
    h.server.setCalls(calls);
    SalOpPtr op = sal_call_test_place_call(h);
    ASSERT_TRUE(h.pumpUntilCallback("call_ringing"));
    EXPECT_EQ(sal_call_terminate(op.get()), 0);
    ASSERT_TRUE(h.server.waitForRequests("CANCEL", 1, kSalCallTestWait));
    ASSERT_TRUE(h.pumpUntilCallback("call_released"));
    EXPECT_FALSE(h.recorder.has("call_accepted"));
    EXPECT_EQ(sip_test::dialog_of(h.server, op->call_id).state, SipDialogState::Cancelled);
}

TEST(SalOutgoingCall, LateAnswerToAHungUpCallIsEndedAgainNotAccepted) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipCallSettings calls;
    SipAnswerScript ok = answer(200, true);
    ok.delay = std::chrono::milliseconds(200);
    calls.answers = {ok};  // no provisional answer: nothing to CANCEL against
    h.server.setCalls(calls);
    SalOpPtr op = sal_call_test_place_call(h);
    // We hang up at once, before the delayed 200, and the result is not checked. When the 200
    // arrives, the call is ended with a BYE.
    sal_call_terminate(op.get());
    ASSERT_TRUE(h.server.waitForRequests("BYE", 1, kSalCallTestWait));
    // Pumping 300 ms passes the 200 ms delay, so a call_accepted for the late 200 would have been
    // recorded by now.
    h.pumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(h.recorder.has("call_accepted"));
}

// No local media is set before sal_call, so the INVITE has no SDP and sdp_offering is false. The
// peer's 200 then carries the offer, and our answer has to go in the ACK.
TEST(SalOutgoingCall, OfferlessInviteGetsTheOfferInTheAnswerAndAnswersInTheAck) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    ASSERT_EQ(sal_call(op.get(), h.identity(), callee(h)), 0);
    EXPECT_FALSE(op->sdp_offering);
    ASSERT_TRUE(h.server.waitForRequests("INVITE", 1, kSalCallTestWait));
    EXPECT_EQ(sip_test::request_at(h.server, "INVITE", 0).text.find("application/sdp"),
              std::string::npos);
    // Our capabilities are known by the time the answer comes.
    sal_call_set_local_media_description(op.get(), our_media());
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    ASSERT_TRUE(h.server.waitForDialog(
        op->call_id, [](const auto& d) { return d.ackCount >= 1; }, kSalCallTestWait));
    // The latest ACK must carry our answer's audio m-line.
    const auto acks = h.server.requests("ACK");
    ASSERT_FALSE(acks.empty());
    EXPECT_NE(acks.back().text.find("m=audio 7078 RTP/AVP"), std::string::npos) << acks.back().text;
}

TEST(SalIncomingCall, RingingAnswerAckRequestsInsideTheCallAndServerHangUp) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    // The server sends an INVITE with an SDP offer to us, and the op to answer it with comes from
    // the call_received callback.
    SipOutgoingRequest invite = h.requestToClient("INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h.pumpUntilCallback("call_received"));
    SalOp* op = h.recorder.last("call_received").op;
    ASSERT_NE(op, nullptr);
    // Holding a shared owner keeps the op alive through the rest of the test.
    const SalOpPtr held = op->shared_from_this();
    // The peer made the offer, so we are not the offerer.
    EXPECT_FALSE(op->sdp_offering);
    ASSERT_TRUE(op->remote_media);
    EXPECT_EQ(sal_op_get_remote_ua(op), "operator_sim");
    EXPECT_EQ(sal_op_get_network_origin(op),
              "sip:127.0.0.1:" + std::to_string(h.server.port()) + ";transport=udp");
    EXPECT_NE(sal_op_get_from(op).find("operator@"), std::string::npos);

    // Ringing goes out as a 180 first. Media is set before accepting, so the 200 carries our
    // answer, with payload 18 first on its m-line.
    ASSERT_EQ(sal_call_notify_ringing(op, false), 0);
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "INVITE", 180, kSalCallTestWait));
    sal_call_set_local_media_description(op, our_media());
    ASSERT_EQ(sal_call_accept(op), 0);
    const auto ok = h.server.waitForAnswer(sent.callId, "INVITE", 200, kSalCallTestWait);
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->text.find("m=audio 7078 RTP/AVP 18"), std::string::npos) << ok->text;
    ASSERT_TRUE(h.pumpUntilCallback("call_ack"));
    ASSERT_TRUE(sal_call_get_final_media_description(op));
    // The result carries the offerer's address and port for the media engine.
    EXPECT_EQ(sal_call_get_final_media_description(op)->streams[0].port,
              op->remote_media->streams[0].port);

    // Each row gives an INFO's content type and body, the status we must answer, and the DTMF
    // digit expected, or null for none. "signal = #" shows that a lowercase key and spaces still
    // give "#". A dtmf-relay body with only a Duration is answered 200 but raises no DTMF.
    // media_control gives vfu_request, and an unknown type gets 501.
    struct InfoRow {
        const char* type;
        const char* body;
        int status;
        const char* dtmf;
    };
    for (const InfoRow& row :
         {InfoRow{"application/dtmf-relay", "Signal=5\r\nDuration=160\r\n", 200, "5"},
          InfoRow{"application/dtmf-relay", "signal = #\r\n", 200, "#"},
          InfoRow{"application/dtmf-relay", "Duration=160\r\n", 200, nullptr},
          InfoRow{"application/media_control+xml", "<picture_fast_update/>", 200, nullptr},
          InfoRow{"application/x-other", "x", 501, nullptr}}) {
        SCOPED_TRACE(row.body);
        h.recorder.clear();
        SipOutgoingRequest info;
        info.method = "INFO";
        info.contentType = row.type;
        info.body = row.body;
        const auto infoSent = h.server.sendInDialog(sent.callId, info);
        ASSERT_TRUE(infoSent.sent);
        std::optional<operator_sim::SipDatagramRecord> reply;
        // The reply is matched by its CSeq number with a trailing space, so that, for example,
        // CSeq 1 does not match an answer to CSeq 12.
        ASSERT_TRUE(h.pumpUntil([&] {
            for (const auto& a : h.server.answers(sent.callId, "INFO"))
                if (a.text.find("CSeq: " + std::to_string(infoSent.cseq) + " ") !=
                    std::string::npos)
                    reply = a;
            return reply.has_value();
        }));
        EXPECT_EQ(reply->status, row.status);
        EXPECT_EQ(h.recorder.has("dtmf_received"), row.dtmf != nullptr);
        if (row.dtmf) {
            EXPECT_EQ(h.recorder.last("dtmf_received").text, row.dtmf);
        }
        if (std::string(row.type).find("media_control") != std::string::npos) {
            EXPECT_TRUE(h.recorder.has("vfu_request"));
        }
    }

    // A refer NOTIFY: this side sent no REFER, so it is no subscription of ours (481) and
    // reaches nobody, whatever its sipfrag.
    for (const std::string frag : {"SIP/2.0 180 Ringing\r\n", "SIP/2.0 200 OK\r\n"}) {
        // An empty name list shows the NOTIFY produced no callback at all, whatever its sipfrag
        // says.
        h.recorder.clear();
        SipOutgoingRequest notify;
        notify.method = "NOTIFY";
        notify.headers.push_back({"Event", "refer"});
        notify.headers.push_back({"Subscription-State", "active"});
        notify.contentType = "message/sipfrag";
        notify.body = frag;
        const auto notifySent = h.server.sendInDialog(sent.callId, notify);
        ASSERT_TRUE(notifySent.sent);
        std::optional<operator_sim::SipDatagramRecord> reply;
        ASSERT_TRUE(h.pumpUntil([&] {
            for (const auto& a : h.server.answers(sent.callId, "NOTIFY"))
                if (a.text.find("CSeq: " + std::to_string(notifySent.cseq) + " ") !=
                    std::string::npos)
                    reply = a;
            return reply.has_value();
        }));
        EXPECT_EQ(reply->status, 481);
        EXPECT_EQ(h.recorder.names(), std::vector<std::string>{});
    }

    h.recorder.clear();
    // A BYE with cause 550 must give call_terminated with code 550 and then call_released, with no
    // other callbacks.
    ASSERT_TRUE(h.server.sendBye(sent.callId, "Call terminated", 550).sent);
    ASSERT_TRUE(h.pumpUntilCallback("call_released"));
    EXPECT_EQ(h.recorder.names(), (std::vector<std::string>{"call_terminated", "call_released"}));
    EXPECT_EQ(h.recorder.last("call_terminated").code, 550);
    sal_op_release(op);
}

// Each decline reason must turn into the listed final status. A redirect to a sip URI gives 302,
// and a redirect to a tel URI gives 380. redirect is empty in every other row.
TEST(SalIncomingCall, DeclineAnswersByReason) {
    struct Row {
        SalCallReason reason;
        const char* redirect;
        int status;
    };
    const Row rows[] = {
        {SalCallReasonBusy, "", 486},
        {SalCallReasonTemporarilyUnavailable, "", 480},
        {SalCallReasonDoNotDisturb, "", 600},
        {SalCallReasonMedia, "", 415},
        {SalCallReasonRedirect, "<sip:10010@127.0.0.1>", 302},
        {SalCallReasonRedirect, "<tel:10010>", 380},
        {SalCallReasonNotFound, "", 603},  // no 404: the call is simply ended
    };
    SalHarness h;
    ASSERT_TRUE(h.start());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        h.recorder.clear();
        SipOutgoingRequest invite = h.requestToClient("INVITE");
        invite.withSdp = true;
        const auto sent = h.server.sendRequest(invite);
        ASSERT_TRUE(h.pumpUntilCallback("call_received"));
        SalOp* op = h.recorder.last("call_received").op;
        ASSERT_EQ(sal_call_decline(op, row.reason, row.redirect), 0);
        // The status actually sent is read from the returned record and compared with the row.
        const auto final = h.server.waitForAnswer(sent.callId, "INVITE", 300, kSalCallTestWait);
        ASSERT_TRUE(final);
        EXPECT_EQ(final->status, row.status);
        // For redirects, the Contact header must carry the redirect target exactly as given.
        if (row.status == 302 || row.status == 380) {
            EXPECT_NE(final->text.find("Contact: " + std::string(row.redirect)), std::string::npos)
                << final->text;
        }
        ASSERT_TRUE(h.pumpUntilCallback("call_released"));
        sal_op_release(op);
    }
}

// The server cancels after our 180. This ends the call as terminated and then released, never as a
// failure.
TEST(SalIncomingCall, ServerCancelsBeforeAnswer) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest invite = h.requestToClient("INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    ASSERT_TRUE(h.pumpUntilCallback("call_received"));
    SalOp* op = h.recorder.last("call_received").op;
    ASSERT_EQ(sal_call_notify_ringing(op, false), 0);
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "INVITE", 180, kSalCallTestWait));
    ASSERT_TRUE(h.server.sendCancel(sent.callId).sent);
    ASSERT_TRUE(h.pumpUntilCallback("call_released"));
    EXPECT_TRUE(h.recorder.has("call_terminated"));
    EXPECT_FALSE(h.recorder.has("call_failure"));
}

TEST(SalInCall, ReferIsPassedOnWithItsReplacesAndItsProgressGoesBackAsNotify) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    std::string callId;
    // answered_incoming_call sets up a confirmed incoming call and fills callId for the in-dialog
    // requests.
    SalOp* op = answered_incoming_call(h, callId, our_media());
    ASSERT_NE(op, nullptr);
    SipOutgoingRequest refer;
    refer.method = "REFER";
    // The Replaces value in Refer-To is percent-encoded.
    refer.headers.push_back({"Refer-To", "<sip:10010@127.0.0.1?Replaces=abc%40host%3Bto-tag%3D1>"});
    const auto sent = h.server.sendInDialog(callId, refer);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h.pumpUntilCallback("refer_received"));
    EXPECT_EQ(h.recorder.last("refer_received").op, op);
    // refer_received gets the target with its ?Replaces part removed. op->replaces holds that part
    // decoded: %40 becomes @, %3B becomes ;, and %3D becomes =.
    EXPECT_EQ(h.recorder.last("refer_received").text, "<sip:10010@127.0.0.1>");
    EXPECT_EQ(op->replaces, "abc@host;to-tag=1");
    const auto accepted = h.server.waitForAnswer(callId, "REFER", 200, kSalCallTestWait);
    ASSERT_TRUE(accepted);
    // The REFER is answered 202 Accepted.
    EXPECT_EQ(accepted->status, 202);

    // With no status given, the progress NOTIFY carries the sipfrag "SIP/2.0 100 Trying" as its
    // body after the headers.
    ASSERT_EQ(sal_call_notify_refer_state(op, nullptr), 0);
    ASSERT_TRUE(h.server.waitForRequests("NOTIFY", 1, kSalCallTestWait));
    const std::string notify = h.server.requests("NOTIFY").back().text;
    EXPECT_NE(notify.find("Event: refer"), std::string::npos) << notify;
    EXPECT_NE(notify.find("message/sipfrag"), std::string::npos) << notify;
    EXPECT_NE(notify.find("\r\n\r\nSIP/2.0 100 Trying\r\n"), std::string::npos) << notify;
    h.pumpFor(std::chrono::milliseconds(100));
}

TEST(SalInCall, HoldFromTheServerIsAnUpdateAndOurUpdateIsAnOffer) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    std::string callId;
    SalOp* op = answered_incoming_call(h, callId, our_media());
    ASSERT_NE(op, nullptr);
    // A hold from the server arrives as a re-INVITE. It raises call_updating, not call_received,
    // and its offer has a sendonly stream.
    ASSERT_TRUE(h.server.sendHold(callId, true).sent);
    ASSERT_TRUE(h.pumpUntilCallback("call_updating"));
    // reinvite stays true while the re-INVITE is pending, and the ACK clears it.
    EXPECT_TRUE(op->reinvite);
    ASSERT_TRUE(op->remote_media);
    EXPECT_TRUE(sal_media_description_has_dir(*op->remote_media, SalStreamSendOnly));
    ASSERT_EQ(sal_call_accept(op), 0);
    const auto ok = h.server.waitForAnswer(callId, "INVITE", 200, kSalCallTestWait);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(h.pumpUntilCallback("call_ack"));
    EXPECT_FALSE(op->reinvite);
    // Our answer to a hold receives only.
    ASSERT_TRUE(sal_call_get_final_media_description(op));

    h.recorder.clear();
    // Our own update sends a re-INVITE with an offer, with the given text as its Subject. A 200 to
    // it is reported as call_accepted again.
    ASSERT_EQ(sal_call_update(op, "Media change"), 0);
    EXPECT_TRUE(op->sdp_offering);
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    const auto reinvites = h.server.requests("INVITE");
    // The last INVITE the server recorded is our re-INVITE.
    const std::string ours = reinvites.back().text;
    EXPECT_NE(ours.find("Subject: Media change"), std::string::npos) << ours;
    EXPECT_NE(ours.find("m=audio 7078"), std::string::npos) << ours;
}

// One parameter row. name becomes the test's name and printed value. status and details are the
// code and text call_update_failed must carry.
struct UpdateFailure {
    const char* name;
    std::vector<SipAnswerScript> answers;  // to our re-INVITE (none: never answered)
    int status;                            // as the call core hears it (0: no answer)
    const char* details;
};

// gtest finds this PrintTo through argument lookup, so failure messages show the row name instead
// of raw bytes.
void PrintTo(const UpdateFailure& row, std::ostream* os) { *os << row.name; }

class SalUpdateFailureTest : public ::testing::TestWithParam<UpdateFailure> {};

// Our re-INVITE refused or never answered: the call core hears it, and the call is not over.
TEST_P(SalUpdateFailureTest, ReachesTheCallCoreAndTheCallGoesOn) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_call_test_place_call(h);
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    h.recorder.clear();
    // From here on, every re-INVITE gets the row's answers. An empty list leaves it unanswered.
    h.server.scriptAlways("re-INVITE", SipScript{"", GetParam().answers, false});
    ASSERT_EQ(sal_call_update(op.get(), "Call on hold"), 0);
    ASSERT_TRUE(h.pumpUntilCallback("call_update_failed"));
    // The refused or unanswered update must give call_update_failed alone: no call_failure, no
    // termination.
    EXPECT_EQ(h.recorder.names(), (std::vector<std::string>{"call_update_failed"}));
    const Callback failed = h.recorder.last("call_update_failed");
    EXPECT_EQ(failed.op, op.get());
    // For example, the 488 row expects code 488 with text "Not Acceptable Here", and the
    // unanswered row expects code 0 with empty text.
    EXPECT_EQ(failed.code, GetParam().status);
    EXPECT_EQ(failed.text, GetParam().details);
    EXPECT_FALSE(op->terminated);
    // The call goes on: our hang-up is a BYE in its dialog.
    EXPECT_EQ(sal_call_terminate(op.get()), 0);
    ASSERT_TRUE(
        h.server.waitForDialogState(op->call_id, SipDialogState::Terminated, kSalCallTestWait));
}

// There are five cases: four refusals and one with no answer. The lambda names each instance after
// its row.
INSTANTIATE_TEST_SUITE_P(
    Answers, SalUpdateFailureTest,
    ::testing::Values(UpdateFailure{"Redirected302", {answer(302)}, 302, "Moved Temporarily"},
                      UpdateFailure{"Refused488", {answer(488)}, 488, "Not Acceptable Here"},
                      UpdateFailure{"ServerError500", {answer(500)}, 500, "Server Internal Error"},
                      UpdateFailure{"Declined603", {answer(603)}, 603, "Decline"},
                      UpdateFailure{"NeverAnswered", {}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SalOutgoingCall, ProxyChallengeIsAnsweredInTheSameCall) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SipCallSettings calls;
    // The server challenges the INVITE with 407 Proxy Authentication Required for the account set
    // below.
    calls.challengeStatus = 407;
    h.server.setCalls(calls);
    h.server.setAccount("13800138000", "secret-pw");
    // The auth callback answers the challenge straight away, with the password set on the server
    // and the realm and user it was given.
    h.recorder.onAuthRequested = [](SalOp* op, const std::string& realm, const std::string& user) {
        sal_op_authenticate(op, SalAuthInfo{user, "", "secret-pw", realm});
    };
    SalOpPtr op = sal_call_test_place_call(h);
    // cid is recorded so the test can check the retried INVITE still belongs to the same call.
    const int cid = op->cid;
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    EXPECT_EQ(op->cid, cid);
    // The challenge must be the first callback, and success must follow with no failure.
    EXPECT_EQ(h.recorder.names().front(), "auth_requested");
    EXPECT_TRUE(h.recorder.has("auth_success"));
    EXPECT_FALSE(h.recorder.has("call_failure"));
    // The server must see exactly two distinct INVITEs: the first unauthenticated, the second
    // carrying Proxy-Authorization.
    const auto invites = sip_test::first_copies(h.server, "INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_NE(invites[1].text.find("Proxy-Authorization: Digest"), std::string::npos);
    // Hanging up after a challenge gives the credentials to the stack again for the BYE.
    EXPECT_EQ(sal_call_terminate(op.get()), 0);
    ASSERT_TRUE(
        h.server.waitForDialogState(op->call_id, SipDialogState::Terminated, kSalCallTestWait));
}

TEST(SalInCall, MessageOptionsAndOtherEventsInsideTheCall) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    std::string callId;
    SalOp* op = answered_incoming_call(h, callId, our_media());
    ASSERT_NE(op, nullptr);
    SipOutgoingRequest message;
    message.method = "MESSAGE";
    message.contentType = "text/plain";
    message.body = "inside the call";
    // A MESSAGE inside the call reaches text_received with its body and is answered 200.
    ASSERT_TRUE(h.server.sendInDialog(callId, message).sent);
    ASSERT_TRUE(h.pumpUntilCallback("text_received"));
    EXPECT_EQ(h.recorder.last("text_received").text, "inside the call");
    ASSERT_TRUE(h.server.waitForAnswer(callId, "MESSAGE", 200, kSalCallTestWait));

    SipOutgoingRequest options;
    options.method = "OPTIONS";
    ASSERT_TRUE(h.server.sendInDialog(callId, options).sent);
    std::optional<operator_sim::SipDatagramRecord> answer;
    // Each pump round checks for the OPTIONS 200 with a 1 ms wait, so the loop keeps driving our
    // side until the answer exists.
    ASSERT_TRUE(h.pumpUntil([&] {
        answer = h.server.waitForAnswer(callId, "OPTIONS", 200, std::chrono::milliseconds(1));
        return answer.has_value();
    }));
    EXPECT_EQ(answer->status, 200);
    // Our OPTIONS answer must declare that we accept SDP.
    EXPECT_NE(answer->text.find("Accept: application/sdp"), std::string::npos) << answer->text;

    SipOutgoingRequest notify;
    notify.method = "NOTIFY";
    notify.headers.push_back({"Event", "message-summary"});
    notify.headers.push_back({"Subscription-State", "active"});
    // A message-summary NOTIFY inside the call reaches the notify callback with the event name and
    // this call's op.
    ASSERT_TRUE(h.server.sendInDialog(callId, notify).sent);
    ASSERT_TRUE(h.pumpUntilCallback("notify"));
    EXPECT_EQ(h.recorder.last("notify").text, "message-summary");
    EXPECT_EQ(h.recorder.last("notify").op, op);
}

// Every request the far end sends inside the call gets its final answer: what the call takes
// as it takes it, a subscription 489 (no event package is served inside a call), a method we
// know but do not take 405 with our Allow, one we do not know 501, a DTMF INFO without its
// body 400. Each method our Allow lists is answered as taken.
TEST(SalInCall, EveryRequestInsideTheCallGetsItsFinalAnswer) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    std::string callId;
    // A single answered call serves every row below.
    SalOp* op = answered_incoming_call(h, callId, our_media());
    ASSERT_NE(op, nullptr);

    struct Row {
        const char* name;
        const char* method;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string contentType;
        std::string body;
        int status;
    };
    // A minimal SDP offer, so UPDATE is refused with 405 whether or not it carries an offer.
    const std::string offer =
        "v=0\r\no=- 2 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
        "t=0 0\r\nm=audio 7078 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n";
    // clang-format off
    const std::vector<Row> rows = {
        {"UpdateWithoutOffer", "UPDATE", {}, "", "", 405},
        {"UpdateWithOffer", "UPDATE", {}, "application/sdp", offer, 405},
        {"Prack", "PRACK", {{"RAck", "1 1 INVITE"}}, "", "", 405},
        {"Publish", "PUBLISH", {{"Event", "presence"}, {"Expires", "60"}}, "", "", 405},
        {"SubscribeToDialogEvents", "SUBSCRIBE", {{"Event", "dialog"}, {"Expires", "60"}}, "",
         "", 489},
        {"DtmfInfoWithoutBody", "INFO", {{"Content-Type", "application/dtmf-relay"}}, "", "",
         400},
        {"UnknownMethod", "FROBNICATE", {}, "", "", 501},
        {"EmptyInfo", "INFO", {}, "", "", 200},
        {"Options", "OPTIONS", {}, "", "", 200},
        {"Message", "MESSAGE", {}, "text/plain", "hello", 200},
        {"Notify", "NOTIFY", {{"Event", "message-summary"}, {"Subscription-State", "active"}}, "",
         "", 200},
        {"Refer", "REFER", {{"Refer-To", "<sip:10010@127.0.0.1>"}}, "", "", 202},
    };
    // clang-format on
    std::map<std::string, int> answeredByMethod;
    // allow holds the Allow header of the first 405, and every later 405 must repeat it exactly.
    std::string allow;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SipOutgoingRequest request;
        request.method = row.method;
        request.headers = row.headers;
        request.contentType = row.contentType;
        request.body = row.body;
        const auto sent = h.server.sendInDialog(callId, request);
        ASSERT_TRUE(sent.sent);
        std::optional<operator_sim::SipDatagramRecord> reply;
        // Only final answers, status 200 or above, with this request's CSeq number count.
        ASSERT_TRUE(h.pumpUntil([&] {
            for (const auto& a : h.server.answers(callId, row.method))
                if (a.status >= 200 && a.cseqNumber == sent.cseq) reply = a;
            return reply.has_value();
        })) << "no final answer";
        EXPECT_EQ(reply->status, row.status) << reply->text;
        // answeredByMethod keeps the highest status per method. INFO has two rows, 400 and 200, so
        // it is stored as 400, which still passes the check that it is neither 405 nor 501.
        answeredByMethod[row.method] = std::max(answeredByMethod[row.method], reply->status);
        if (row.status == 405) {
            const std::string rowAllow = sip_test::header_of(reply->text, "Allow");
            EXPECT_FALSE(rowAllow.empty()) << reply->text;
            if (allow.empty()) allow = rowAllow;
            EXPECT_EQ(rowAllow, allow);
        }
    }

    // What the 405 says the call takes is what it answers as taken; BYE and the INVITE's own
    // methods have their tests elsewhere.
    ASSERT_FALSE(allow.empty());
    // The Allow value is split at commas and leading spaces are trimmed. For example, "INVITE,
    // ACK, INFO" gives INVITE, ACK and INFO. find returns npos on the last piece, min caps it at
    // the size, and at then moves past the end and stops the loop.
    for (std::size_t at = 0; at < allow.size();) {
        const std::size_t end = std::min(allow.find(',', at), allow.size());
        std::string method = allow.substr(at, end - at);
        method.erase(0, method.find_first_not_of(' '));
        at = end + 1;
        // These methods are skipped; BYE and the INVITE's own methods are checked by other tests.
        if (method == "INVITE" || method == "ACK" || method == "CANCEL" || method == "BYE")
            continue;
        SCOPED_TRACE(method);
        // Every other method the Allow lists must have a row, and must have been answered as
        // taken, never 405 or 501.
        ASSERT_TRUE(answeredByMethod.count(method)) << "no row for an allowed method";
        EXPECT_NE(answeredByMethod[method], 405);
        EXPECT_NE(answeredByMethod[method], 501);
    }
    // Methods the call refuses with 405 must not appear anywhere in the Allow text.
    for (const char* refused : {"UPDATE", "PRACK", "PUBLISH"})
        EXPECT_EQ(allow.find(refused), std::string::npos) << refused;
}
