/*
 * Tests a SipServer on loopback through a test Peer that sends hand-built SIP text and waits for
 * replies by their first characters. Each test checks both what goes over the wire and what the
 * server records: dialog states, violations, request digests and the client's answers. The Calls
 * fixture starts the server before every test. Its helpers build a Request for the INVITE and
 * derive the dialog's later requests from it, and answeredCall takes a call through INVITE, 200
 * and ACK. Scripts must be set before the INVITE they shape. The tests cover the server as callee
 * (built-in, scripted, cancelled, failed and challenged calls), the server as caller (BYE, hold,
 * INVITE, CANCEL, requests outside dialogs) and use from several threads at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/operator_sim/sip/SipTestPeer.h"
#include "tools/operator_sim/sip/SipServer.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipCallSettings;
using operator_sim::SipDialogRecord;
using operator_sim::SipDialogState;
using operator_sim::sipFailure;
using operator_sim::SipFailureTextPlace;
using operator_sim::SipOutgoingRequest;
using operator_sim::SipScript;
using operator_sim::SipServer;
using sim_test::body;
using sim_test::first_line;
using sim_test::header;
using sim_test::parameter;
using sim_test::Peer;
using sim_test::Request;
namespace text = operator_sim::operator_text;

class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 fixes no port, so every test reads the real one back with server.port() instead
        // of assuming a number.
        ASSERT_TRUE(server.start(0, "127.0.0.1"));
        server.setMediaAddress("127.0.0.1", 41000);
    }

    // The defaults give the first call of a test its Call-ID and branch; later calls need new
    // values so the server sees a new transaction. The expectations below show the Request's own
    // CSeq as 20 and its From tag as ft1.
    Request invite(const std::string& callId = "call-1",
                   const std::string& branch = "z9hG4bK-inv1") {
        Request r;
        r.method = "INVITE";
        r.callId = callId;
        r.branch = branch;
        r.body = sim_test::kOffer;
        r.headers = {"Subject: call"};
        return r;
    }
    // A request from the server to the test's peer, standing in for the client.
    SipOutgoingRequest toPeer(const std::string& method, const std::string& user = "13800138000") {
        SipOutgoingRequest request;
        request.method = method;
        request.host = "127.0.0.1";
        request.port = peer.port();
        request.user = user;
        return request;
    }
    // The request after the INVITE in its dialog (ACK, BYE, re-INVITE...).
    Request inDialog(const Request& inviteRequest, const std::string& method,
                     const std::string& toTag, int cseq, const std::string& branch) {
        Request r = inviteRequest;
        r.method = method;
        r.toTag = toTag;
        r.cseq = cseq;
        r.branch = branch;
        r.body.clear();
        r.headers.clear();
        return r;
    }
    void send(const Request& r) {
        // The text is built with the peer's port, for its Via and Contact, and the server's port.
        // It is then sent to the server.
        peer.sendText(r.text(peer.port(), server.port()), server.port());
    }
    std::string expect(const std::string& prefix) {
        // Waits up to 5 s for the first message that starts with the prefix. If none comes, the
        // failure is recorded but the test goes on with "", so the header and parameter lookups
        // after it see nothing.
        const auto text = peer.receiveStarting(prefix, 5s);
        EXPECT_TRUE(text) << "no " << prefix;
        return text.value_or("");
    }
    // A call the server answered; its To tag.
    std::string answeredCall(const Request& request) {
        send(request);
        const std::string ok = expect("SIP/2.0 200 OK");
        const std::string tag = parameter(header(ok, "To").value_or(""), "tag");
        send(inDialog(request, "ACK", tag, request.cseq, "z9hG4bK-ack1"));
        server.waitForDialog(
            request.callId, [](const SipDialogRecord& d) { return d.ackCount > 0; }, 5s);
        return tag;
    }

    SipServer server;
    Peer peer;
};

// The built-in callee path, with no script: 100, 180, then 200 with SDP, all carrying the same To
// tag.
TEST_F(Calls, BuiltInAnswersTryingRingingAndOkWithSdpThenByeEndsIt) {
    const Request request = invite();
    send(request);
    EXPECT_FALSE(expect("SIP/2.0 100 Trying").empty());
    const std::string ringing = expect("SIP/2.0 180 Ringing");
    const std::string ok = expect("SIP/2.0 200 OK");
    const std::string tag = parameter(header(ok, "To").value_or(""), "tag");
    EXPECT_FALSE(tag.empty());
    EXPECT_EQ(parameter(header(ringing, "To").value_or(""), "tag"), tag) << "one dialog";
    EXPECT_EQ(header(ok, "Contact"),
              "<sip:operator@127.0.0.1:" + std::to_string(server.port()) + ">");
    EXPECT_EQ(header(ok, "Content-Type"), "application/sdp");
    const std::string sdp = body(ok);
    EXPECT_NE(sdp.find("c=IN IP4 127.0.0.1\r\n"), std::string::npos);
    // From the offer in sim_test::kOffer, the built-in answer keeps only payload types 18 and 101,
    // in that order.
    EXPECT_NE(sdp.find("m=audio 41000 RTP/AVP 18 101\r\n"), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("a=rtpmap:18 G729/8000\r\n"), std::string::npos);
    EXPECT_NE(sdp.find("a=sendrecv\r\n"), std::string::npos);

    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Confirmed, 5s, &dialog));
    EXPECT_EQ(dialog.finalStatus, 200);
    // The dialog keeps the client's From tag, the server's To tag and both SDP bodies exactly as
    // they went over the wire.
    EXPECT_EQ(dialog.clientTag, "ft1");
    EXPECT_EQ(dialog.serverTag, tag);
    EXPECT_EQ(dialog.clientSdp, sim_test::kOffer);
    EXPECT_EQ(dialog.serverSdp, sdp);

    send(inDialog(request, "ACK", tag, request.cseq, "z9hG4bK-ack1"));
    ASSERT_TRUE(server.waitForDialog(
        "call-1", [](const SipDialogRecord& d) { return d.ackCount == 1; }, 5s));
    // An ACK is not a transaction of its own, so nothing may come back within the 100 ms.
    EXPECT_FALSE(peer.receive(100ms)) << "an ACK is not answered";

    // CSeq 21 follows the INVITE's 20, and the 200 echoes it. The Emodel header's value is stored
    // on the dialog.
    Request bye = inDialog(request, "BYE", tag, request.cseq + 1, "z9hG4bK-bye1");
    bye.headers = {"Emodel: R=88.2"};
    send(bye);
    const std::string byeOk = expect("SIP/2.0 200 OK");
    EXPECT_EQ(header(byeOk, "CSeq"), "21 BYE");
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Terminated, 5s, &dialog));
    EXPECT_TRUE(dialog.byeFromClient);
    EXPECT_EQ(dialog.emodel, "R=88.2");
}

// Three scripted answers in order: a 100, a 183 with SDP after 50 ms, and a final answer with no
// status set, which comes out as 200, after 150 ms.
TEST_F(Calls, ScriptedSequenceKeepsItsOrderDelaysAndTag) {
    SipAnswerScript trying;
    trying.status = 100;
    SipAnswerScript early;
    early.status = 183;
    early.withSdp = true;
    early.delay = 50ms;
    SipAnswerScript ok;
    ok.withSdp = true;
    ok.delay = 150ms;
    server.scriptOnce("INVITE", SipScript{"", {trying, early, ok}, false});

    const auto sent = std::chrono::steady_clock::now();
    send(invite());
    EXPECT_FALSE(expect("SIP/2.0 100 Trying").empty());
    const std::string progress = expect("SIP/2.0 183 Session Progress");
    EXPECT_NE(body(progress).find("m=audio 41000 "), std::string::npos);
    // The 183 alone moves the dialog to Early before the 200 arrives.
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Early, 5s));
    const std::string answer = expect("SIP/2.0 200 OK");
    // Only a lower bound is checked: the 200 came no sooner than its 150 ms delay after the INVITE
    // was sent.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
    EXPECT_EQ(parameter(header(progress, "To").value_or(""), "tag"),
              parameter(header(answer, "To").value_or(""), "tag"));
}

// The final answer is put 10 s out so the INVITE is still pending when the CANCEL arrives.
TEST_F(Calls, CancelBeforeTheFinalAnswerEndsInRequestTerminated) {
    SipAnswerScript ringing;
    ringing.status = 180;
    SipAnswerScript late;
    late.withSdp = true;
    late.delay = 10s;
    server.scriptOnce("INVITE", SipScript{"", {ringing, late}, false});
    const Request request = invite();
    send(request);
    const std::string tag =
        parameter(header(expect("SIP/2.0 180 Ringing"), "To").value_or(""), "tag");

    // A CANCEL matches its INVITE by Call-ID, CSeq number and branch, and carries no To tag.
    Request cancel = inDialog(request, "CANCEL", "", request.cseq, request.branch);
    send(cancel);
    // receiveText takes whatever comes next, so this checks the order: the CANCEL's 200 first,
    // then the INVITE's 487.
    const std::string first = peer.receiveText(5s).value_or("");
    const std::string second = peer.receiveText(5s).value_or("");
    EXPECT_EQ(first_line(first), "SIP/2.0 200 OK");
    EXPECT_EQ(header(first, "CSeq"), "20 CANCEL");
    EXPECT_EQ(first_line(second), "SIP/2.0 487 Request Terminated");
    EXPECT_EQ(header(second, "CSeq"), "20 INVITE");
    EXPECT_EQ(parameter(header(second, "To").value_or(""), "tag"), tag);
    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Cancelled, 5s, &dialog));
    EXPECT_EQ(dialog.finalStatus, 487);
    // The ACK of a 487 stays in the INVITE's transaction, with the same CSeq and branch, and
    // nothing answers it.
    send(inDialog(request, "ACK", tag, request.cseq, request.branch));
    EXPECT_FALSE(peer.receive(200ms)) << "the late 200 was dropped";

    // call-2 was never sent, so this CANCEL finds no INVITE and gets 481.
    Request stray = inDialog(invite("call-2", "z9hG4bK-none"), "CANCEL", "", 20, "z9hG4bK-none");
    send(stray);
    EXPECT_EQ(first_line(peer.receiveText(5s).value_or("")),
              "SIP/2.0 481 Call/Transaction Does Not Exist");
}

// scriptAlways leaves the script in place for both INVITEs below, so each one rings and holds back
// its 200.
TEST_F(Calls, WhatAStrictServerRefusesIsAnsweredOrRecordedAsAViolation) {
    SipAnswerScript ringing;
    ringing.status = 180;
    SipAnswerScript late;
    late.withSdp = true;
    late.delay = 10s;
    server.scriptAlways("INVITE", SipScript{"", {ringing, late}, false});

    // A CANCEL with the INVITE's branch but another CSeq number does not match it: 481, and
    // the call keeps ringing.
    const Request first = invite("call-1", "z9hG4bK-inv1");
    send(first);
    EXPECT_FALSE(expect("SIP/2.0 180 Ringing").empty());
    // Same branch but CSeq 21 against the INVITE's 20: a mismatch the server answers with 481 and
    // records as its first violation.
    send(inDialog(first, "CANCEL", "", first.cseq + 1, first.branch));
    EXPECT_EQ(first_line(expect("SIP/2.0 481")), "SIP/2.0 481 Call/Transaction Does Not Exist");
    EXPECT_FALSE(peer.receive(200ms)) << "no 487: the INVITE goes on";
    // The unmatched CANCEL leaves the call ringing.
    EXPECT_EQ(server.dialog("call-1")->state, SipDialogState::Early);
    ASSERT_EQ(server.violations().size(), 1u);
    EXPECT_EQ(server.violations()[0],
              "CANCEL with Call-ID call-1 CSeq 21 does not match its INVITE (call-1 CSeq 20)");

    // The matching CANCEL ends a call; its 487 is acknowledged in the INVITE's transaction.
    const Request second = invite("call-2", "z9hG4bK-inv2");
    send(second);
    const std::string tag =
        parameter(header(expect("SIP/2.0 180 Ringing"), "To").value_or(""), "tag");
    send(inDialog(second, "CANCEL", "", second.cseq, second.branch));
    EXPECT_FALSE(expect("SIP/2.0 487").empty());
    EXPECT_EQ(server.violations().size(), 1u);
    // A new branch on the ACK of a 487 is counted as an ACK and is also recorded as the second
    // violation.
    send(inDialog(second, "ACK", tag, second.cseq, "z9hG4bK-other"));
    ASSERT_TRUE(server.waitForDialog(
        "call-2", [](const SipDialogRecord& d) { return d.ackCount == 1; }, 5s));
    ASSERT_EQ(server.violations().size(), 2u) << "the ACK of a 487 keeps the INVITE's branch";
    // An ACK of nothing the server answered.
    send(inDialog(second, "ACK", tag, second.cseq + 5, "z9hG4bK-ack9"));
    ASSERT_TRUE(server.waitForDialog(
        "call-2", [](const SipDialogRecord& d) { return d.ackCount == 2; }, 5s));
    ASSERT_EQ(server.violations().size(), 3u);
    EXPECT_EQ(server.violations()[2], "ACK matching no answered INVITE: Call-ID call-2 CSeq 25");

    // CSeq numbers of the client's requests rise with each new request of a Call-ID.
    server.clearScripts();
    const Request third = invite("call-3", "z9hG4bK-inv3");
    const std::string okTag = answeredCall(third);
    // A well-formed INVITE, 200 and ACK add no violation.
    ASSERT_EQ(server.violations().size(), 3u) << server.violations().back();
    // CSeq 20 does not rise above the INVITE's 20. The INFO is still answered 200, but a fourth
    // violation is recorded.
    send(inDialog(third, "INFO", okTag, 20, "z9hG4bK-info3"));
    EXPECT_FALSE(expect("SIP/2.0 200 OK").empty());
    ASSERT_EQ(server.violations().size(), 4u);
    EXPECT_EQ(server.violations()[3], "INFO with CSeq 20 after 20 in Call-ID call-3");
    // CSeq 21 rises above 20, so the count stays at four.
    send(inDialog(third, "BYE", okTag, 21, "z9hG4bK-bye3"));
    EXPECT_FALSE(expect("SIP/2.0 200 OK").empty());
    EXPECT_EQ(server.violations().size(), 4u);
}

// Each case gives a status, an optional text and where that text goes. By default the text takes
// the status line's place; with ReasonHeader the status line keeps its standard phrase and the
// text moves into a Reason header. With no text, the standard phrase is used.
TEST_F(Calls, OperatorFailuresCarryTheirTexts) {
    const struct {
        SipAnswerScript answer;
        const char* statusLine;
        const char* reason;  // expected Reason header, "" none
    } cases[] = {
        {sipFailure(403, text::kNoBalance), "SIP/2.0 403 balance is not enough", ""},
        {sipFailure(403, text::kNoBalance, SipFailureTextPlace::ReasonHeader),
         "SIP/2.0 403 Forbidden", "SIP;cause=403;text=\"balance is not enough\""},
        {sipFailure(403), "SIP/2.0 403 Forbidden", ""},
        {sipFailure(403, "Proxy Authentication Failed"), "SIP/2.0 403 Proxy Authentication Failed",
         ""},
        {sipFailure(487, text::kUserInvalid), "SIP/2.0 487 User Invalid", ""},
        {sipFailure(487, text::kInconpetncia, SipFailureTextPlace::ReasonHeader),
         "SIP/2.0 487 Request Terminated", "SIP;cause=487;text=\"Inconpetncia\""},
        {sipFailure(488, text::kUserFreeze), "SIP/2.0 488 User Freeze", ""},
        {sipFailure(499, text::kUserFreeze), "SIP/2.0 499 User Freeze", ""},
        {sipFailure(488), "SIP/2.0 488 Not Acceptable Here", ""},
        {sipFailure(440), "SIP/2.0 440 Max-Breadth Exceeded", ""},
        {sipFailure(503), "SIP/2.0 503 Service Unavailable", ""},
        {sipFailure(400), "SIP/2.0 400 Bad Request", ""},
        {sipFailure(404), "SIP/2.0 404 Not Found", ""},
        {sipFailure(415), "SIP/2.0 415 Unsupported Media Type", ""},
        {sipFailure(480), "SIP/2.0 480 Temporarily Unavailable", ""},
        {sipFailure(486), "SIP/2.0 486 Busy Here", ""},
        {sipFailure(600), "SIP/2.0 600 Busy Everywhere", ""},
        {sipFailure(603), "SIP/2.0 603 Decline", ""},
        {sipFailure(502), "SIP/2.0 502 Bad Gateway", ""},
    };
    // The serial gives every case its own Call-ID and branch, so no INVITE is taken for a repeat
    // of the one before.
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine);
        server.scriptOnce("INVITE", c.answer);
        const std::string callId = "fail-" + std::to_string(++serial);
        send(invite(callId, "z9hG4bK-f" + std::to_string(serial)));
        // The failure must be the very first message the peer gets for the call, with no 100 or
        // 180 ahead of it.
        const std::string answer = peer.receiveText(5s).value_or("");
        EXPECT_EQ(first_line(answer), c.statusLine);
        EXPECT_EQ(header(answer, "Reason").value_or(""), c.reason);
        SipDialogRecord dialog;
        ASSERT_TRUE(server.waitForDialogState(callId, SipDialogState::Failed, 5s, &dialog));
        // The dialog records the same status the failure script was built with.
        EXPECT_EQ(dialog.finalStatus, c.answer.status);
    }
}

// With an account set and a challenge status of 407, the first INVITE is refused with
// Proxy-Authenticate instead of being answered.
TEST_F(Calls, ProxyChallengeOfTheInviteThenTheCallGoesOn) {
    server.setAccount("13800138000", "123456");
    SipCallSettings settings;
    settings.challengeStatus = 407;
    server.setCalls(settings);
    const Request request = invite();
    send(request);
    const std::string challenge = expect("SIP/2.0 407 Proxy Authentication Required");
    const std::string proxyAuth = header(challenge, "Proxy-Authenticate").value_or("");
    EXPECT_EQ(parameter(proxyAuth, "realm"), "127.0.0.1");
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Failed, 5s));
    // The 407 is a non-2xx answer, so its ACK uses the INVITE's CSeq 20 and branch.
    send(inDialog(request, "ACK", parameter(header(challenge, "To").value_or(""), "tag"), 20,
                  request.branch));

    // The retry keeps the Call-ID but takes a new branch and CSeq 21, so it is a new transaction
    // in the same call.
    Request again = invite("call-1", "z9hG4bK-inv2");
    again.cseq = 21;
    const std::string uri = "sip:10086@127.0.0.1:" + std::to_string(server.port());
    again.headers.push_back("Proxy-Authorization: " + sim_test::authorization(proxyAuth, "INVITE",
                                                                              "13800138000",
                                                                              "123456", uri));
    send(again);
    EXPECT_FALSE(expect("SIP/2.0 200 OK").empty());
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Confirmed, 5s));
    // Both INVITEs are recorded: the first with no digest, the retry with a digest the server
    // accepts.
    const auto invites = server.requests("INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0].digest, operator_sim::SipDatagramRecord::Digest::Missing);
    EXPECT_EQ(invites[1].digest, operator_sim::SipDatagramRecord::Digest::Valid);
}

// When the server ends the call, the tags swap places: its own tag goes in From and the client's
// ft1 in To. The text goes into a Reason header with cause 550.
TEST_F(Calls, ServerByeCarriesTheReasonAndTheClientsAnswerIsRecorded) {
    const Request request = invite();
    const std::string tag = answeredCall(request);
    const auto sent = server.sendBye("call-1", "balance is not enough");
    ASSERT_TRUE(sent.sent);
    const std::string bye = expect("BYE ");
    EXPECT_EQ(first_line(bye),
              "BYE sip:13800138000@127.0.0.1:" + std::to_string(peer.port()) + " SIP/2.0");
    EXPECT_EQ(header(bye, "Reason"), "SIP;cause=550;text=\"balance is not enough\"");
    EXPECT_EQ(parameter(header(bye, "From").value_or(""), "tag"), tag);
    EXPECT_EQ(parameter(header(bye, "To").value_or(""), "tag"), "ft1");
    EXPECT_EQ(header(bye, "Call-ID"), "call-1");
    EXPECT_EQ(header(bye, "CSeq"), std::to_string(sent.cseq) + " BYE");

    // The client's 200 copies Via, From, To, Call-ID and CSeq from the BYE so the server can match
    // it. Its Emodel header is recorded just as on a client BYE.
    const std::string answer = "SIP/2.0 200 OK\r\nVia: " + header(bye, "Via").value_or("") +
                               "\r\nFrom: " + header(bye, "From").value_or("") +
                               "\r\nTo: " + header(bye, "To").value_or("") +
                               "\r\nCall-ID: call-1\r\nCSeq: " + header(bye, "CSeq").value_or("") +
                               "\r\nEmodel: R=70.1\r\nContent-Length: 0\r\n\r\n";
    peer.sendText(answer, server.port());
    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState("call-1", SipDialogState::Terminated, 5s, &dialog));
    EXPECT_TRUE(dialog.byeFromServer);
    EXPECT_EQ(dialog.byeAnswerStatus, 200);
    EXPECT_EQ(dialog.emodel, "R=70.1");
    EXPECT_TRUE(server.waitForAnswer("call-1", "BYE", 200, 5s));
}

// The client's answer to a request the server sent.
std::string answer_to(const std::string& request, int status, const std::string& reason,
                      const std::string& toTag, const std::string& extra = "",
                      const std::string& sdp = "") {
    std::string to = header(request, "To").value_or("");
    if (!toTag.empty() && to.find(";tag=") == std::string::npos) to += ";tag=" + toTag;
    std::string text = "SIP/2.0 " + std::to_string(status) + " " + reason +
                       "\r\nVia: " + header(request, "Via").value_or("") +
                       "\r\nFrom: " + header(request, "From").value_or("") + "\r\nTo: " + to +
                       "\r\nCall-ID: " + header(request, "Call-ID").value_or("") +
                       "\r\nCSeq: " + header(request, "CSeq").value_or("") + "\r\n" + extra;
    if (!sdp.empty()) text += "Content-Type: application/sdp\r\n";
    return text + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

// The server's re-INVITE puts the call on hold with a=sendonly and a "Call on hold" Subject. It
// still offers the same media port.
TEST_F(Calls, HoldReInviteIsAcknowledgedOnceAnswered) {
    answeredCall(invite());
    const auto sent = server.sendHold("call-1", true);
    ASSERT_TRUE(sent.sent);
    const std::string reInvite = expect("INVITE ");
    EXPECT_EQ(header(reInvite, "Subject"), "Call on hold");
    EXPECT_NE(body(reInvite).find("a=sendonly\r\n"), std::string::npos);
    EXPECT_NE(body(reInvite).find("m=audio 41000 "), std::string::npos);
    // The To tag is left empty because the re-INVITE's To already carries the client's tag from
    // the dialog.
    peer.sendText(
        answer_to(reInvite, 200, "OK", "", "Contact: <sip:13800138000@127.0.0.1>\r\n",
                  "v=0\r\no=a 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                  "m=audio 15004 RTP/AVP 18\r\na=recvonly\r\n"),
        server.port());
    const std::string ack = expect("ACK ");
    EXPECT_EQ(header(ack, "CSeq"), std::to_string(sent.cseq) + " ACK");
    // The ACK of a 2xx keeps the re-INVITE's CSeq number but starts a new transaction, so its
    // branch must differ.
    EXPECT_NE(parameter(header(ack, "Via").value_or(""), "branch"), sent.branch)
        << "a 2xx ACK is a new transaction";
    const auto dialog = server.dialog("call-1");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->reInvites, 1);
    // The client's recvonly answer replaces the stored client SDP, and the dialog stays Confirmed.
    EXPECT_NE(dialog->clientSdp.find("a=recvonly"), std::string::npos);
    EXPECT_EQ(dialog->state, SipDialogState::Confirmed);
}

// No host or port is set on this request, so it can reach the peer only through the REGISTER
// above.
TEST_F(Calls, InviteToARegisteredClientOpensADialogAndIsAcknowledged) {
    Request reg;
    reg.method = "REGISTER";
    reg.branch = "z9hG4bK-r1";
    reg.headers = {"Expires: 600"};
    send(reg);
    ASSERT_FALSE(expect("SIP/2.0 200 OK").empty());

    SipOutgoingRequest request;
    request.method = "INVITE";
    request.withSdp = true;
    request.fromUser = "02087654321";
    const auto sent = server.sendRequest(request);
    ASSERT_TRUE(sent.sent);
    const std::string invite = expect("INVITE ");
    EXPECT_EQ(first_line(invite),
              "INVITE sip:13800138000@127.0.0.1:" + std::to_string(peer.port()) + " SIP/2.0");
    EXPECT_EQ(header(invite, "To"),
              "<sip:13800138000@127.0.0.1:" + std::to_string(server.port()) + ">");
    EXPECT_NE(header(invite, "From").value_or("").find("sip:02087654321@"), std::string::npos);
    EXPECT_NE(body(invite).find("m=audio 41000 RTP/AVP 18 0 8 13 101"), std::string::npos);

    peer.sendText(answer_to(invite, 180, "Ringing", "ct1"), server.port());
    ASSERT_TRUE(server.waitForDialogState(sent.callId, SipDialogState::Early, 5s));
    // The ";line=x" parameter on the Contact must come back in the ACK's request URI, which shows
    // the ACK goes to the Contact rather than to the original target.
    peer.sendText(answer_to(invite, 200, "OK", "ct1",
                            "Contact: <sip:13800138000@127.0.0.1:" + std::to_string(peer.port()) +
                                ";line=x>\r\n",
                            sim_test::kOffer),
                  server.port());
    const std::string ack = expect("ACK ");
    EXPECT_EQ(first_line(ack),
              "ACK sip:13800138000@127.0.0.1:" + std::to_string(peer.port()) + ";line=x SIP/2.0");
    EXPECT_EQ(parameter(header(ack, "To").value_or(""), "tag"), "ct1");
    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState(sent.callId, SipDialogState::Confirmed, 5s, &dialog));
    EXPECT_TRUE(dialog.serverIsCaller);
    EXPECT_EQ(dialog.clientTag, "ct1");
    EXPECT_EQ(dialog.clientUser, "13800138000");

    // In the dialog: an INFO goes to the Contact with both tags.
    SipOutgoingRequest info;
    info.method = "INFO";
    info.contentType = "application/dtmf-relay";
    info.body = "Signal=5\r\nDuration=160\r\n";
    // In-dialog requests need a dialog the server knows; an unknown Call-ID returns sent == false.
    ASSERT_TRUE(server.sendInDialog(sent.callId, info).sent);
    const std::string infoText = expect("INFO ");
    EXPECT_EQ(parameter(header(infoText, "To").value_or(""), "tag"), "ct1");
    EXPECT_EQ(header(infoText, "Content-Type"), "application/dtmf-relay");
    EXPECT_EQ(body(infoText), info.body);
    EXPECT_FALSE(server.sendInDialog("no-such-call", info).sent);
}

// The server is the caller here, and a 486 is not a 2xx, so its ACK reuses the INVITE's branch and
// request URI.
TEST_F(Calls, DeclinedIncomingInviteIsAcknowledgedHopByHop) {
    SipOutgoingRequest request = toPeer("INVITE");
    request.withSdp = true;
    const auto sent = server.sendRequest(request);
    const std::string invite = expect("INVITE ");
    peer.sendText(answer_to(invite, 486, "Busy Here", "ct2"), server.port());
    const std::string ack = expect("ACK ");
    EXPECT_EQ(parameter(header(ack, "Via").value_or(""), "branch"), sent.branch);
    // replace(0, 6, ...) swaps the six letters of "INVITE" for the new method and keeps the rest
    // of the request line.
    EXPECT_EQ(first_line(ack), first_line(invite).replace(0, 6, "ACK"));
    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState(sent.callId, SipDialogState::Failed, 5s, &dialog));
    EXPECT_EQ(dialog.finalStatus, 486);
}

// Each request opens its own Call-ID, so each starts at CSeq 1. waitForAnswer confirms that the
// client's 200 was matched to that request.
TEST_F(Calls, RequestsOutsideDialogsReachTheClient) {
    for (const std::string method : {"MESSAGE", "OPTIONS", "SUBSCRIBE", "NOTIFY", "INFO"}) {
        SCOPED_TRACE(method);
        SipOutgoingRequest request = toPeer(method);
        if (method == "MESSAGE") {
            request.contentType = "text/plain";
            request.body = "hello";
        }
        // Header pairs are given as name and value; these two methods get an Event header.
        if (method == "SUBSCRIBE" || method == "NOTIFY") request.headers = {{"Event", "presence"}};
        const auto sent = server.sendRequest(request);
        ASSERT_TRUE(sent.sent);
        const std::string received = expect(method + " ");
        EXPECT_EQ(header(received, "CSeq"), "1 " + method);
        EXPECT_EQ(header(received, "Call-ID"), sent.callId);
        if (method == "MESSAGE") {
            EXPECT_EQ(body(received), "hello");
        }
        peer.sendText(answer_to(received, 200, "OK", "c9"), server.port());
        EXPECT_TRUE(server.waitForAnswer(sent.callId, method, 200, 5s));
    }
}

// Requests from the client with no script. The BYE names a To tag ("gone") of a dialog the server
// never made, so it gets 481.
TEST_F(Calls, ClientRequestsGetTheirBuiltInAnswers) {
    const struct {
        const char* method;
        bool toTag;
        const char* statusLine;
        const char* header;  // a header the answer must carry
    } cases[] = {
        {"MESSAGE", false, "SIP/2.0 200 OK", nullptr},
        {"OPTIONS", false, "SIP/2.0 200 OK", "Allow"},
        {"PUBLISH", false, "SIP/2.0 200 OK", "SIP-ETag"},
        {"REFER", false, "SIP/2.0 202 Accepted", nullptr},
        {"BYE", true, "SIP/2.0 481 Call/Transaction Does Not Exist", nullptr},
        {"INFO", false, "SIP/2.0 200 OK", nullptr},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        Request r;
        r.method = c.method;
        r.callId = "req-" + std::to_string(++serial);
        r.branch = "z9hG4bK-q" + std::to_string(serial);
        if (c.toTag) r.toTag = "gone";
        send(r);
        const std::string answer = peer.receiveText(5s).value_or("");
        EXPECT_EQ(first_line(answer), c.statusLine);
        if (c.header != nullptr) {
            EXPECT_TRUE(header(answer, c.header));
        }
    }
}

// The 200 echoes the requested Expires, and the server then sends a NOTIFY in the same dialog: its
// tag in From, the subscriber's ft1 in To.
TEST_F(Calls, SubscribeIsAcceptedAndNotified) {
    Request subscribe;
    subscribe.method = "SUBSCRIBE";
    subscribe.callId = "sub-1";
    subscribe.headers = {"Event: presence", "Expires: 300"};
    send(subscribe);
    const std::string ok = peer.receiveText(5s).value_or("");
    EXPECT_EQ(first_line(ok), "SIP/2.0 200 OK");
    EXPECT_EQ(header(ok, "Expires"), "300");
    const std::string tag = parameter(header(ok, "To").value_or(""), "tag");
    const std::string notify = expect("NOTIFY ");
    EXPECT_EQ(header(notify, "Event"), "presence");
    EXPECT_EQ(header(notify, "Subscription-State"), "active;expires=300");
    EXPECT_EQ(parameter(header(notify, "From").value_or(""), "tag"), tag);
    EXPECT_EQ(parameter(header(notify, "To").value_or(""), "tag"), "ft1");
    const auto dialog = server.dialog("sub-1");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind, "SUBSCRIBE");

    // Expires 0 ends the subscription, and the last NOTIFY reports it as terminated.
    Request unsubscribe = subscribe;
    unsubscribe.toTag = tag;
    unsubscribe.cseq = 21;
    unsubscribe.branch = "z9hG4bK-unsub";
    unsubscribe.headers = {"Event: presence", "Expires: 0"};
    send(unsubscribe);
    EXPECT_EQ(first_line(peer.receiveText(5s).value_or("")), "SIP/2.0 200 OK");
    EXPECT_EQ(header(expect("NOTIFY "), "Subscription-State"), "terminated;reason=timeout");
}

// Four threads add scripts and read records while the main thread sends 20 INVITEs spread over
// four users. Which answer each INVITE gets depends on timing, so only the counts of INVITEs and
// dialogs are checked.
TEST_F(Calls, ScriptsAndRequestsFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                SipAnswerScript busy = sipFailure(486);
                server.scriptOnce("INVITE", SipScript{"user" + std::to_string(t), {busy}, false});
                server.dialogs();
                server.datagrams();
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        Request r = invite("mt-" + std::to_string(i), "z9hG4bK-mt" + std::to_string(i));
        r.user = "user" + std::to_string(i % 4);
        send(r);
    }
    for (std::thread& thread : threads) thread.join();
    // Sending returns before the server has handled the datagrams, so the test waits for all 20
    // INVITEs to be recorded before counting dialogs.
    ASSERT_TRUE(server.waitForRequests("INVITE", 20, 5s));
    EXPECT_EQ(server.dialogs().size(), 20u);
}

}  // namespace

namespace {

// The server cancels its own ringing INVITE. The CANCEL must repeat the INVITE's request URI, Via
// and CSeq number 1, and its To carries no tag.
TEST_F(Calls, ServerCancelsItsOwnInvite) {
    SipOutgoingRequest request = toPeer("INVITE");
    request.withSdp = true;
    const auto sent = server.sendRequest(request);
    const std::string invite = expect("INVITE ");
    peer.sendText(answer_to(invite, 180, "Ringing", "ct3"), server.port());
    ASSERT_TRUE(server.waitForDialogState(sent.callId, SipDialogState::Early, 5s));

    const auto cancel = server.sendCancel(sent.callId);
    ASSERT_TRUE(cancel.sent);
    const std::string cancelText = expect("CANCEL ");
    EXPECT_EQ(first_line(cancelText), first_line(invite).replace(0, 6, "CANCEL"));
    EXPECT_EQ(header(cancelText, "Via"), header(invite, "Via"));
    EXPECT_EQ(header(cancelText, "CSeq"), "1 CANCEL");
    EXPECT_EQ(header(cancelText, "To").value_or("").find("tag="), std::string::npos);
    // The client answers the CANCEL with 200 and then ends the INVITE with 487. The server must
    // ACK the 487 with CSeq "1 ACK".
    peer.sendText(answer_to(cancelText, 200, "OK", "ct3"), server.port());
    peer.sendText(answer_to(invite, 487, "Request Terminated", "ct3"), server.port());
    const std::string ack = expect("ACK ");
    EXPECT_EQ(header(ack, "CSeq"), "1 ACK");
    SipDialogRecord dialog;
    ASSERT_TRUE(server.waitForDialogState(sent.callId, SipDialogState::Cancelled, 5s, &dialog));
    EXPECT_EQ(dialog.finalStatus, 487);
    EXPECT_TRUE(server.waitForAnswer(sent.callId, "CANCEL", 200, 5s));
    EXPECT_FALSE(server.sendCancel("no-such-call").sent);
}

// Even when they name a dialog the server never made, the given Call-ID and To tag are sent
// unchanged rather than replaced with new ones.
TEST_F(Calls, RequestClaimingAnUnknownDialogCarriesTheGivenIds) {
    SipOutgoingRequest request = toPeer("INFO", "");
    request.callId = "stale-call";
    request.toTag = "gone";
    const auto sent = server.sendRequest(request);
    EXPECT_EQ(sent.callId, "stale-call");
    const std::string info = expect("INFO ");
    EXPECT_EQ(header(info, "Call-ID"), "stale-call");
    EXPECT_EQ(parameter(header(info, "To").value_or(""), "tag"), "gone");
}

// Two MESSAGEs that differ only in CSeq, each with no branch at all. Each must still get its own
// answer, carrying its own CSeq.
TEST_F(Calls, RequestsWithoutBranchAreTheirOwnTransactions) {
    for (int cseq : {1, 2}) {
        Request r;
        r.method = "MESSAGE";
        r.branch = "";
        r.cseq = cseq;
        std::string text = r.text(peer.port(), server.port());
        // r.text writes an empty branch as ";branch=;". This cuts it to ";" so the Via has no
        // branch parameter at all.
        text.replace(text.find(";branch=;"), std::string(";branch=;").size(), ";");
        peer.sendText(text, server.port());
        EXPECT_EQ(header(peer.receiveText(5s).value_or(""), "CSeq"),
                  std::to_string(cseq) + " MESSAGE");
    }
}

}  // namespace
