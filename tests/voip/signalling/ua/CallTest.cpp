// Calls against the local operator's SIP server over wrapped UDP on loopback: outgoing calls
// with every provisional and final answer, digest in the same call, CANCEL, BYE with the
// call-quality header, incoming calls, re-INVITE, requests inside a call, and exactly one
// release event per call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/CallFlowRecords.h"
#include "voip/signalling/ua/FlowLog.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipDialogState;
using operator_sim::SipOutgoingRequest;
using ua_test::EngineHarness;
using ua_test::to_engine;
using ua_test::wire_header;

// This is the SDP offer every test attaches with set_sdp. It offers audio on port 7078 with
// payload types 18 and 101, and the late-offer test looks for "m=audio 7078" in the ACK.
constexpr const char* kCallTestOffer =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 7078 RTP/AVP 18 101\r\n"
    "a=rtpmap:18 G729/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n";

// The server's port is read when this is called, so the target always names the running server.
std::string callee(const EngineHarness& h) {
    return "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">";
}

// The body length comes from strlen, which fits because the offer is a plain C string.
void set_sdp(osip_message_t* message) {
    osip_message_set_content_type(message, "application/sdp");
    osip_message_set_body(message, kCallTestOffer, std::strlen(kCallTestOffer));
}

// The initial INVITE is built with the subject "Phone call", given the offer, and handed to the
// engine. The result is the call id from callSendInitialInvite, which the tests expect to be
// positive, or -1 when building fails.
int call_test_place_call(EngineHarness& h) {
    ua::MessagePtr invite;
    if (h.engine.callBuildInitialInvite(invite, callee(h), h.identity(), "", "Phone call") != 0) {
        return -1;
    }
    set_sdp(invite.get());
    return h.engine.callSendInitialInvite(std::move(invite));
}

// A failed ASSERT here returns only from this helper. Callers that must stop afterwards check
// HasFailure or a field of the call.
void acknowledge(EngineHarness& h, const ua::Event& answered) {
    ua::MessagePtr ack;
    ASSERT_EQ(h.engine.callBuildAck(answered.did, ack), 0);
    ASSERT_EQ(h.engine.callSendAck(answered.did, std::move(ack)), 0);
}

// Sends a re-INVITE in the dialog: its answer, or null when it was not sent or not answered.
ua::EventPtr send_reinvite(EngineHarness& h, int did) {
    // A re-INVITE is built in the given dialog and gets the same offer as the first INVITE.
    ua::MessagePtr reinvite;
    if (h.engine.callBuildRequest(did, "INVITE", reinvite) != 0) return nullptr;
    set_sdp(reinvite.get());
    // callSendRequest gives a transaction id, so zero or a negative value counts as not sent.
    if (h.engine.callSendRequest(did, std::move(reinvite)) <= 0) return nullptr;
    // The re-INVITE's 200 raises the same answered event as the first INVITE's.
    return h.nextEventOfType(ua::EventCallAnswered);
}

// The -1 defaults and the empty callId mark a call that was never answered.
struct Established {
    int cid = -1;
    int did = -1;
    std::string callId;
};

// Only EXPECTs are used, so a failure returns a partly filled call rather than stopping the test.
// Callers check did or HasFailure before using it.
Established establish_outgoing(EngineHarness& h) {
    Established call;
    call.cid = call_test_place_call(h);
    EXPECT_GT(call.cid, 0);
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    EXPECT_TRUE(answered);
    if (!answered) return call;
    EXPECT_EQ(answered->cid, call.cid);
    call.did = answered->did;
    // The Call-ID comes from the request the answer belongs to. The server keys its dialogs and
    // records by it.
    call.callId = ua::call_id_of(answered->request.get());
    acknowledge(h, *answered);
    return call;
}

// Events of a call that must come exactly once: waits for the release and then a little
// more for a second one.
void expect_one_release(EngineHarness& h, int cid) {
    // The first release may take up to 10 s. A second one within 300 ms more fails the check.
    ua::EventPtr released = h.nextEventOfType(ua::EventCallReleased, 10s);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->cid, cid);
    EXPECT_FALSE(h.nextEventOfType(ua::EventCallReleased, 300ms)) << "a second release";
}

// This follows an outgoing call through its events, in order: proceeding, ringing with an early
// dialog, and answered on that same dialog. It then checks what the server received: the ACK, the
// INVITE's headers, and the dialog state.
TEST(Call, OutgoingCallGivesItsEventsAndTheAckReachesTheServer) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);

    ua::EventPtr trying = h.nextEvent();
    ASSERT_TRUE(trying);
    EXPECT_EQ(trying->type, ua::EventCallProceeding);
    EXPECT_EQ(trying->cid, cid);
    ua::EventPtr ringing = h.nextEvent();
    ASSERT_TRUE(ringing);
    EXPECT_EQ(ringing->type, ua::EventCallRinging);
    EXPECT_EQ(ua_test::status_of(ringing), 180);
    EXPECT_GT(ringing->did, 0) << "the 180 carries the server's tag: an early dialog";
    ua::EventPtr answered = h.nextEvent();
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->type, ua::EventCallAnswered);
    EXPECT_EQ(answered->cid, cid);
    // The 200 carries the same To tag as the 180, so it lands on the dialog the ringing event
    // opened.
    EXPECT_EQ(answered->did, ringing->did);
    ASSERT_TRUE(answered->response);
    EXPECT_NE(osip_list_size(&answered->response->bodies), 0) << "the 200 carries SDP";
    acknowledge(h, *answered);

    const std::string callId = ua::call_id_of(answered->request.get());
    ASSERT_TRUE(h.server.waitForRequests("ACK", 1, 5s));
    const auto ack = sip_test::request_at(h.server, "ACK");
    EXPECT_EQ(ack.callId, callId);
    // The ACK of a 2xx carries the INVITE's CSeq number, which is 20 for this call's first INVITE.
    // RequestsSentInsideTheCall shows the next requests going to 21, 22 and 23.
    EXPECT_EQ(std::stoi(wire_header(ack.text, "CSeq")), 20);
    EXPECT_TRUE(ack.deciphered);
    const auto invite = sip_test::request_at(h.server, "INVITE");
    EXPECT_EQ(wire_header(invite.text, "Subject"), "Phone call");
    // Contact names the engine's bound port, so requests from the server inside the dialog come
    // back to this engine.
    EXPECT_NE(wire_header(invite.text, "Contact").find(std::to_string(h.engine.boundPort())),
              std::string::npos);
    // The server's dialog becomes Confirmed only with the ACK.
    EXPECT_EQ(sip_test::dialog_of(h.server, callId).state, SipDialogState::Confirmed);
}

// This is a late offer. The INVITE has no body, the 200 brings the server's offer, and the
// engine's answer goes in the ACK, set on the built ACK before it is sent.
TEST(Call, InviteWithoutOfferGetsItsAnswerInTheAck) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ua::MessagePtr invite;
    ASSERT_EQ(h.engine.callBuildInitialInvite(invite, callee(h), h.identity(), "", ""), 0);
    const int cid = h.engine.callSendInitialInvite(std::move(invite));
    ASSERT_GT(cid, 0);
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    ASSERT_TRUE(answered->response);
    ASSERT_NE(osip_list_size(&answered->response->bodies), 0) << "the 200 carries the offer";
    ua::MessagePtr ack;
    ASSERT_EQ(h.engine.callBuildAck(answered->did, ack), 0);
    set_sdp(ack.get());
    ASSERT_EQ(h.engine.callSendAck(answered->did, std::move(ack)), 0);
    ASSERT_TRUE(h.server.waitForRequests("ACK", 1, 5s));
    const auto acks = h.server.requests("ACK");
    EXPECT_EQ(wire_header(acks[0].text, "Content-Type"), "application/sdp");
    EXPECT_NE(acks[0].text.find("m=audio 7078"), std::string::npos);
    const auto invites = h.server.transactionRequests("INVITE");
    ASSERT_EQ(invites.size(), 1u);
    // An empty subject argument leaves the Subject header out altogether, as an empty body leaves
    // out Content-Type.
    EXPECT_TRUE(wire_header(invites[0].text, "Content-Type").empty());
    EXPECT_TRUE(wire_header(invites[0].text, "Subject").empty()) << "no subject given";
}

// The 407 comes back as a request-failure event on the call. defaultAction resends the INVITE with
// credentials inside the same call, so the answered event keeps the first cid.
TEST(Call, ProxyChallengeIsAnsweredInTheSameCall) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    calls.challengeStatus = 407;
    h.server.setCalls(calls);
    h.server.setAccount("13800138000", "pw");
    ASSERT_EQ(h.engine.addAuthenticationInfo("13800138000", "", "pw", ""), 0);

    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ua::EventPtr challenge = h.nextEventOfType(ua::EventCallRequestFailure);
    ASSERT_TRUE(challenge);
    ASSERT_EQ(ua_test::status_of(challenge), 407);
    EXPECT_EQ(challenge->cid, cid);
    ASSERT_EQ(h.engine.defaultAction(*challenge), 0);
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->cid, cid) << "the same call goes on";
    acknowledge(h, *answered);

    // first_copies drops retransmissions, so the two entries are the first INVITE and the one with
    // credentials.
    const auto invites = sip_test::first_copies(h.server, "INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0].callId, invites[1].callId);
    // The resent INVITE keeps the Call-ID, raises CSeq by one, carries a Proxy-Authorization the
    // server finds valid, and still carries the offer.
    EXPECT_EQ(std::stoi(wire_header(invites[1].text, "CSeq")),
              std::stoi(wire_header(invites[0].text, "CSeq")) + 1);
    EXPECT_FALSE(wire_header(invites[1].text, "Proxy-Authorization").empty());
    EXPECT_EQ(invites[1].digest, operator_sim::SipDatagramRecord::Digest::Valid);
    EXPECT_EQ(wire_header(invites[1].text, "Content-Type"), "application/sdp");
    // The ACK of the 407 was sent by the transaction, with the first INVITE's branch.
    ASSERT_TRUE(h.server.waitForRequests("ACK", 2, 5s));
}

// Our BYE is challenged and the credentials come only after its transaction has ended (T4
// after the challenge) and the call with it: nothing is left to send the BYE again from, so it
// is not, the caller is told it failed, and the trace says the far end may keep the call up.
TEST(Call, CredentialsForAByeAfterTheCallWasReleasedAreRefusedAndLogged) {
    // The account is set on the server only, so the engine has no credentials when the BYE is
    // challenged.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    h.server.setAccount("13800138000", "pw");
    const Established call = establish_outgoing(h);
    // This stops here if establish_outgoing's EXPECTs failed, since the call's ids would be
    // unusable.
    ASSERT_FALSE(HasFailure());
    SipAnswerScript challenge;
    challenge.status = 407;
    // Only the next BYE is challenged with 407.
    h.server.scriptOnce("BYE", operator_sim::SipScript{"", {challenge}, true});
    ASSERT_EQ(h.engine.callTerminate(call.cid, call.did), 0);
    // The 407 to our BYE arrives as a failure of a request inside the call, not as a call failure.
    ua::EventPtr challenged = h.nextEventOfType(ua::EventCallMessageRequestFailure);
    ASSERT_TRUE(challenged) << h.trace.all();
    ASSERT_EQ(ua_test::status_of(challenged), 407);
    // Released only once the BYE's transaction ended, T4 after the challenge.
    ua::EventPtr released = h.nextEventOfType(ua::EventCallReleased);
    ASSERT_TRUE(released) << h.trace.all();
    EXPECT_EQ(released->cid, call.cid);
    // The trace must say the call was released while its challenged BYE still waited for
    // credentials.
    EXPECT_TRUE(h.trace.contains("Call " + std::to_string(call.cid) +
                                 " released while its challenged BYE waits for credentials"))
        << h.trace.all();

    // The credentials now exist, but nothing is left to resend from. defaultAction returns -1, and
    // the trace says why.
    ASSERT_EQ(h.engine.addAuthenticationInfo("13800138000", "", "pw", ""), 0);
    EXPECT_EQ(h.engine.defaultAction(*challenged), -1);
    EXPECT_TRUE(h.trace.contains("Credentials for the BYE of call " + std::to_string(call.cid) +
                                 " came after the call was released"))
        << h.trace.all();
    // Time for a BYE more to arrive, had one been sent.
    h.server.waitFor([](const auto&) { return false; }, 300ms);
    // After waiting 300 ms with a predicate that never holds, the server still has the one
    // challenged BYE.
    EXPECT_EQ(h.server.transactionRequests("BYE").size(), 1u);
}

// An INVITE the call sends again: with credentials after a challenge, or a re-INVITE.
struct InviteAgainCase {
    const char* name;
    // The value of challenge picks the branch the test takes to make the call.
    int challenge;  // 401 or 407: the server challenges the first INVITE; 0: a re-INVITE
    // What the call's record holds between its first INVITE and the one sent again.
    const char* before;
};

// gtest prints the case by its name rather than dumping its bytes.
void PrintTo(const InviteAgainCase& c, std::ostream* os) { *os << c.name; }

class CallRecordTest : public ::testing::TestWithParam<InviteAgainCase> {};

// The call's record runs from its first INVITE on, whatever INVITE it sends again: the report
// of a challenged call or of one that sent a re-INVITE still shows how it began.
TEST_P(CallRecordTest, AnInviteSentAgainKeepsTheRecordFromTheFirstInviteOn) {
    const InviteAgainCase& c = GetParam();
    EngineHarness h;
    ASSERT_TRUE(h.start());
    Established call;
    // For a challenged call, the first INVITE is refused with the case's status. It is resent with
    // credentials through defaultAction, then answered and acknowledged.
    if (c.challenge != 0) {
        operator_sim::SipCallSettings calls;
        calls.challengeStatus = c.challenge;
        h.server.setCalls(calls);
        h.server.setAccount("13800138000", "pw");
        ASSERT_EQ(h.engine.addAuthenticationInfo("13800138000", "", "pw", ""), 0);
        call.cid = call_test_place_call(h);
        ASSERT_GT(call.cid, 0);
        ua::EventPtr challenge = h.nextEventOfType(ua::EventCallRequestFailure);
        ASSERT_TRUE(challenge);
        ASSERT_EQ(ua_test::status_of(challenge), c.challenge);
        ASSERT_EQ(h.engine.defaultAction(*challenge), 0);
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
        ASSERT_TRUE(answered);
        call.callId = ua::call_id_of(answered->request.get());
        acknowledge(h, *answered);
    } else {
        // For a re-INVITE, the call is established and acknowledged first. A second INVITE then
        // goes in its dialog and is acknowledged in turn.
        call = establish_outgoing(h);
        ASSERT_GT(call.did, 0);
        ua::EventPtr reanswered = send_reinvite(h, call.did);
        ASSERT_TRUE(reanswered);
        acknowledge(h, *reanswered);
    }
    // Each way gives two ACK transactions. A challenge gives the ACK of the 401 or 407 and the ACK
    // of the 200. A re-INVITE gives the ACKs of both 200s.
    ASSERT_TRUE(h.server.waitForTransactionRequests("ACK", 2, 5s));

    // On a busy machine the last 200 may come again, and be acknowledged again, at the end.
    const std::string record = ua::CallFlowRecords::shared().text(call.callId);
    // Record entries read "(S)" for sent and "(R)" for received, each ending "->". The record must
    // start with the first INVITE and run through the case's before part, a later INVITE, its 200
    // with contact, and the ACK. After that come only repeats of that 200 and ACK.
    const std::regex whole(
        std::string(R"re(^\(S\)INVITE\[[^\]]*\]->)re") + c.before +
        R"re(.*\(S\)INVITE\[[^\]]*\]->.*\(R\)200 OK\[contact:[^\]]*\][^>]*->\(S\)ACK\[[^\]]*\]->)re"
        R"re((\(R\)200 OK\[contact:[^\]]*\][^>]*->|\(S\)ACK\[[^\]]*\]->)*$)re");
    EXPECT_TRUE(std::regex_search(record, whole)) << record;
}

// The case names become the test names, so a failure names the case that failed.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallRecordTest,
    ::testing::Values(
        InviteAgainCase{"ChallengedWith401", 401, R"re(.*\(R\)401 [^>]*->)re"},
        InviteAgainCase{"ChallengedWith407", 407, R"re(.*\(R\)407 [^>]*->)re"},
        InviteAgainCase{"ReInvite", 0,
                        R"re(.*\(R\)200 OK\[contact:[^\]]*\][^>]*->\(S\)ACK\[[^\]]*\]->)re"}),
    [](const ::testing::TestParamInfo<InviteAgainCase>& info) {
        return std::string(info.param.name);
    });

// Hanging up while the call only rings sends a CANCEL rather than a BYE. The call then gets a 487
// through the request-failure event, one release, and a dialog the server marks Cancelled.
TEST(Call, TerminateBeforeTheAnswerCancels) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    SipAnswerScript trying;
    trying.status = 100;
    SipAnswerScript ringing;
    ringing.status = 180;
    SipAnswerScript late;
    late.status = 200;
    late.withSdp = true;
    // The 200 waits 5 s, so the CANCEL reaches the server long before any answer could.
    late.delay = 5s;
    calls.answers = {trying, ringing, late};
    h.server.setCalls(calls);

    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ua::EventPtr ringingEvent = h.nextEventOfType(ua::EventCallRinging);
    ASSERT_TRUE(ringingEvent);
    ASSERT_EQ(h.engine.callTerminate(cid, ringingEvent->did), 0);
    // A second terminate while the CANCEL is under way is refused.
    EXPECT_EQ(h.engine.callTerminate(cid, ringingEvent->did), -1) << "already ending";

    ua::EventPtr cancelled = h.nextEventOfType(ua::EventCallRequestFailure);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(ua_test::status_of(cancelled), 487);
    EXPECT_EQ(cancelled->cid, cid);
    const std::string callId = ua::call_id_of(cancelled->request.get());
    const auto cancels = h.server.transactionRequests("CANCEL");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].callId, callId);
    const std::string invite = sip_test::request_at(h.server, "INVITE", 0).text;
    // The CANCEL must match its INVITE's Via, and with it the branch, so the server can tie the
    // two together.
    EXPECT_EQ(wire_header(cancels[0].text, "Via"), wire_header(invite, "Via"))
        << "the CANCEL names the INVITE's branch";
    const std::string inviteCSeq = wire_header(invite, "CSeq");
    // CANCEL keeps the INVITE's CSeq number and changes the method. For example, "20 INVITE"
    // becomes "20 CANCEL".
    EXPECT_EQ(wire_header(cancels[0].text, "CSeq"),
              inviteCSeq.substr(0, inviteCSeq.find(' ')) + " CANCEL")
        << "the CANCEL carries the INVITE's CSeq number";
    expect_one_release(h, cid);
    EXPECT_EQ(sip_test::dialog_of(h.server, callId).state, SipDialogState::Cancelled);
    EXPECT_TRUE(h.server.requests("BYE").empty());
}

// The call is hung up with did -1, before any provisional answer. A CANCEL may not go until a 1xx
// has come, so it waits for the 180 the server sends after 300 ms.
TEST(Call, TerminateBeforeAnyProvisionalAnswerWaitsForOneThenCancels) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    SipAnswerScript ringing;
    ringing.status = 180;
    ringing.delay = 300ms;
    SipAnswerScript late;
    late.status = 200;
    late.withSdp = true;
    late.delay = 5s;
    calls.answers = {ringing, late};
    h.server.setCalls(calls);

    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ASSERT_EQ(h.engine.callTerminate(cid, -1), 0);
    ua::EventPtr cancelled = h.nextEventOfType(ua::EventCallRequestFailure);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(ua_test::status_of(cancelled), 487);
    const auto cancels = h.server.transactionRequests("CANCEL");
    ASSERT_EQ(cancels.size(), 1u);
    // The 250 ms margin sits below the 300 ms delay of the 180 and leaves room for timing.
    EXPECT_GE(cancels[0].receivedAt, sip_test::request_at(h.server, "INVITE", 0).receivedAt + 250ms)
        << "no CANCEL before a provisional answer";
    expect_one_release(h, cid);
}

// The 200 arrives 200 ms after the hang-up, so no CANCEL was possible. The call must acknowledge
// it and hang up with a BYE carrying the Emodel header set beforehand, and must never report the
// call as answered.
TEST(Call, AnswerCrossingTheHangUpIsAcknowledgedAndHungUp) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    SipAnswerScript ok;
    ok.status = 200;
    ok.withSdp = true;
    ok.delay = 200ms;
    calls.answers = {ok};
    h.server.setCalls(calls);
    ASSERT_EQ(h.engine.setEmodelReport("R=77"), 0);

    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ASSERT_EQ(h.engine.callTerminate(cid, -1), 0);  // no 1xx will come: the 200 crosses it
    expect_one_release(h, cid);
    EXPECT_EQ(h.countEvents(ua::EventCallAnswered), 0) << "a call hung up is not revived";
    const auto byes = h.server.transactionRequests("BYE");
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(wire_header(byes[0].text, "Emodel"), "R=77");
    // The 200 may be sent again, so at least one ACK is required rather than exactly one.
    EXPECT_GE(h.server.requests("ACK").size(), 1u);
    EXPECT_TRUE(h.server.requests("CANCEL").empty());
}

// After the answer, the hang-up is a BYE carrying the quality report. Its 200 comes as a
// message-answered event, and the server records that the client ended the call.
TEST(Call, HangUpAfterTheAnswerSendsByeWithTheQualityReport) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_GT(call.did, 0);
    ASSERT_EQ(h.engine.setEmodelReport("R=81.2;MOS=4.1"), 0);
    ASSERT_EQ(h.engine.callTerminate(call.cid, call.did), 0);

    ua::EventPtr byeAnswered = h.nextEventOfType(ua::EventCallMessageAnswered);
    ASSERT_TRUE(byeAnswered);
    EXPECT_STREQ(byeAnswered->request->sip_method, "BYE");
    expect_one_release(h, call.cid);
    const auto dialog = h.server.dialog(call.callId);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->byeFromClient);
    EXPECT_EQ(dialog->state, SipDialogState::Terminated);
    EXPECT_EQ(dialog->emodel, "R=81.2;MOS=4.1");
    const auto byes = h.server.transactionRequests("BYE");
    ASSERT_EQ(byes.size(), 1u);
    // The BYE's From must not gain a ";brand=" parameter inside the dialog.
    EXPECT_EQ(wire_header(byes[0].text, "From").find(";brand="), std::string::npos)
        << "no brand added inside a dialog";
    // A call already released cannot be terminated again.
    EXPECT_EQ(h.engine.callTerminate(call.cid, call.did), -1);
}

// This is a suffix test on the whole flow log, guarded by the length check so compare is never
// asked for a negative offset.
bool flow_log_ends_with(const std::string& end) {
    const std::string text = ua::flow_log_text();
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// This polls every millisecond for up to 5 s and returns false if the end is still on the wire at
// the deadline.
bool wait_until_off_the_wire(EngineHarness& h, const std::string& callId) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (h.engine.callEndOnTheWire(callId)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A hang-up is on the wire from the BYE handed over until its answer came, however late; an
// established call is not. Once off the wire, the answer is in the flow log.
TEST(Call, OurByeIsOnTheWireUntilItsAnswerIsInTheFlowLog) {
    // Every BYE is answered 200 ms late, so the end stays on the wire long enough to be seen.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipAnswerScript late;
    late.delay = 200ms;
    h.server.scriptAlways("BYE", operator_sim::SipScript{"", {late}});
    const Established call = establish_outgoing(h);
    ASSERT_GT(call.did, 0);
    // The flow log is reset once the call is set up, so it starts with our BYE.
    ua::flow_log_reset();
    // An established call has no end on the wire, only a call whose BYE has gone out.
    EXPECT_FALSE(h.engine.callEndOnTheWire(call.callId));
    ASSERT_EQ(h.engine.callTerminate(call.cid, call.did), 0);
    EXPECT_TRUE(h.engine.callEndOnTheWire(call.callId));
    ASSERT_TRUE(wait_until_off_the_wire(h, call.callId));
    // Once the end is off the wire, the log ends with the BYE's 200 and begins with the BYE
    // itself.
    EXPECT_TRUE(flow_log_ends_with("->(R)200 OK->")) << ua::flow_log_text();
    EXPECT_EQ(ua::flow_log_text().rfind("(S)BYE[", 0), 0u) << ua::flow_log_text();
}

// The answer to the server's BYE goes out in the pass of the stack's thread that took the BYE:
// whoever reads the end from the event queue and then asks finds it off the wire only with the
// answer in the flow log, even when that thread is held up just before sending it.
TEST(Call, TheAnswerToTheServersByeIsInTheFlowLogOnceTheEndIsOffTheWire) {
    // The server hangs up this time. The stack's answer to that BYE must go out in the same pass
    // of the stack's thread that took the BYE, and a slow send may not show the end as off the
    // wire early.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));
    ua::flow_log_reset();
    // The sink holds the stack's thread for 100 ms when it traces sending a message whose CSeq
    // line ends in " BYE". That is our answer to the server's BYE, held just before it goes out.
    h.engine.setTraceSink([](int, const std::string& line) {
        if (line.rfind("Message sent:", 0) == 0 && line.find(" BYE\r\n") != std::string::npos)
            std::this_thread::sleep_for(100ms);
    });
    ASSERT_TRUE(h.server.sendBye(call.callId, "", 200).sent);
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed));
    // By the time the closed event is read, the end is off the wire and the 200 is already in the
    // flow log.
    EXPECT_FALSE(h.engine.callEndOnTheWire(call.callId));
    EXPECT_EQ(ua::flow_log_text(), "(R)BYE->(S)200 OK->");
}

// A BYE nobody answers is on the wire until its transaction gives up, and no longer.
TEST(Call, AnUnansweredByeIsOnTheWireUntilItsTransactionGivesUp) {
    // The empty script leaves every BYE unanswered. The end stays on the wire until the
    // transaction times out with a request-failure event, and no longer.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    h.server.scriptAlways("BYE", operator_sim::SipScript{});
    const Established call = establish_outgoing(h);
    ASSERT_GT(call.did, 0);
    ASSERT_EQ(h.engine.callTerminate(call.cid, call.did), 0);
    EXPECT_TRUE(h.engine.callEndOnTheWire(call.callId));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallMessageRequestFailure, 10s));
    EXPECT_FALSE(h.engine.callEndOnTheWire(call.callId));
}

// A call's record holds its one request of that method as often as it went on the wire (a
// busy machine and short timers send it again before its answer), and nothing of that method
// from another call: the server receives as many copies of that call's request as the record
// holds, every one the same request. A copy just sent may still be on its way to the server.
void expect_sent_once_as_recorded(const EngineHarness& h, const std::string& method,
                                  const std::string& callId, const std::string& record) {
    // The count of "(S)METHOD[" entries in the record is how often the request went on the wire.
    // The server must receive that many copies of that call's request, all first copies of one
    // request.
    const std::size_t recorded = sip_test::occurrences(record, "(S)" + method + "[");
    const bool heardAsRecorded = h.server.waitFor(
        [&](const std::vector<operator_sim::SipDatagramRecord>& records) {
            return sip_test::requests_in_call(records, method, callId).size() == recorded;
        },
        5s);
    const auto copies = sip_test::requests_in_call(h.server.requests(method), method, callId);
    EXPECT_TRUE(heardAsRecorded) << "the server received " << copies.size() << " " << method
                                 << " of the call; its record:\n" << record;
    EXPECT_EQ(sip_test::first_copies(copies, method).size(), 1u) << record;
}

// Whether an end is on the wire is asked of one call: another call's BYE still waiting for its
// answer does not count. Each call's own record holds that call's messages only, in order.
TEST(Call, AnEndIsOnTheWireForItsOwnCallOnlyAndEachCallKeepsItsOwnRecord) {
    // The unanswered BYE stays on the wire for 64 T1: past the whole next call, however busy
    // the machine.
    ua::Config timers = netphone::test::shortCallCoreTimers();
    // The default T1 makes 64 T1 long enough for the stuck BYE to stay on the wire through the
    // whole next call.
    timers.t1Ms = ua::Config::kDefaultT1Ms;
    EngineHarness h(timers);
    ASSERT_TRUE(h.start());
    // Only the first call's BYE goes unanswered. The second call's BYE is answered as usual.
    h.server.scriptOnce("BYE", operator_sim::SipScript{});
    const Established stuck = establish_outgoing(h);
    ASSERT_GT(stuck.did, 0);
    ASSERT_EQ(h.engine.callTerminate(stuck.cid, stuck.did), 0);
    const Established next = establish_outgoing(h);
    ASSERT_GT(next.did, 0);
    ASSERT_EQ(h.engine.callTerminate(next.cid, next.did), 0);
    // The second call's end leaving the wire must not clear the first one's, whose BYE still
    // waits.
    ASSERT_TRUE(wait_until_off_the_wire(h, next.callId));
    EXPECT_TRUE(h.engine.callEndOnTheWire(stuck.callId));

    const ua::CallFlowRecords& records = ua::CallFlowRecords::shared();
    // Each call's record must begin with its own INVITE, the 200 with contact and audio, the ACK,
    // and the BYE.
    const std::regex whole(R"re(^\(S\)INVITE\[[^\]]*\]->.*\(R\)200 OK\[contact:[^\]]*\]\[audio [^\]]*\]->\(S\)ACK\[[^\]]*\]->\(S\)BYE\[[^\]]*\]->)re");
    const std::string nextRecord = records.text(next.callId);
    // Its BYE, sent as often as it was, then its answer, as often as it came.
    EXPECT_TRUE(std::regex_search(
        nextRecord,
        std::regex(R"re(\(S\)BYE\[[^\]]*\]->(\(S\)BYE\[[^\]]*\]->)*(\(R\)200 OK->)+$)re")))
        << nextRecord;
    const std::string stuckRecord = records.text(stuck.callId);
    for (const std::string& record : {nextRecord, stuckRecord})
        EXPECT_TRUE(std::regex_search(record, whole)) << record;
    expect_sent_once_as_recorded(h, "INVITE", stuck.callId, stuckRecord);
    expect_sent_once_as_recorded(h, "INVITE", next.callId, nextRecord);
    expect_sent_once_as_recorded(h, "BYE", next.callId, nextRecord);
    // The stuck call's record may hold no 200 after its BYE, so no answer from the other call
    // leaked into it.
    EXPECT_EQ(stuckRecord.find("(R)200 OK->", stuckRecord.find("(S)BYE")), std::string::npos)
        << stuckRecord;
}

// An answer handed to the stack but not sent yet keeps the end on the wire: a declined
// incoming call's 603 waits in its transaction until the stack's thread takes the lock, and
// only once it has gone is the end off the wire, the 603 in the call's record.
TEST(Call, ADeclineStillQueuedToTheStackIsOnTheWire) {
    // The incoming call is declined while the test holds the stack's lock. The 603 is queued but
    // cannot be sent, and the end must count as on the wire meanwhile.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const auto sent = h.server.sendRequest(to_engine(h, "INVITE"));
    ASSERT_TRUE(sent.sent);
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);
    {
        // The lock is held only for this block, and the stack's thread sends the 603 once it is
        // released.
        ua::StackLock guard(h.engine);  // the stack's thread cannot send meanwhile
        ASSERT_EQ(h.engine.callTerminate(incoming->cid, incoming->did), 0);
        EXPECT_TRUE(h.engine.callEndOnTheWire(sent.callId));
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The end leaves the wire only once the 603 has gone, and the test polls for that for up to 5
    // s.
    while (h.engine.callEndOnTheWire(sent.callId) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(h.engine.callEndOnTheWire(sent.callId));
    const std::string record = ua::CallFlowRecords::shared().text(sent.callId);
    // The record of an incoming call begins with the received INVITE and holds the 603 sent.
    EXPECT_EQ(record.rfind("(R)INVITE", 0), 0u) << record;
    EXPECT_NE(record.find("(S)603 Decline->"), std::string::npos) << record;
}

// Each final status of the first INVITE raises its own kind of event on the call, followed by one
// release.
TEST(Call, FailuresEndTheCallWithTheirEventAndOneRelease) {
    const struct {
        int status;
        int event;
    } cases[] = {
        {486, ua::EventCallRequestFailure},
        {503, ua::EventCallServerFailure},
        {603, ua::EventCallGlobalFailure},
        {302, ua::EventCallRedirected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EngineHarness h;
        ASSERT_TRUE(h.start());
        operator_sim::SipCallSettings calls;
        SipAnswerScript failure;
        failure.status = c.status;
        // A 302 needs a Contact to be a redirection, so only that case adds one.
        if (c.status == 302) failure.headers = {{"Contact", "<sip:10010@127.0.0.1:1>"}};
        calls.answers = {failure};
        h.server.setCalls(calls);
        const int cid = call_test_place_call(h);
        ASSERT_GT(cid, 0);
        ua::EventPtr event = h.nextEventOfType(c.event);
        ASSERT_TRUE(event);
        EXPECT_EQ(ua_test::status_of(event), c.status);
        EXPECT_EQ(event->cid, cid);
        expect_one_release(h, cid);
        const auto acks = h.server.requests("ACK");
        // The ACK of a non-2xx final answer is made by the transaction, and it still carries
        // Max-Forwards 70.
        ASSERT_GE(acks.size(), 1u) << "the transaction acknowledges it";
        EXPECT_EQ(wire_header(acks[0].text, "Max-Forwards"), "70");
    }
}

// Our re-INVITE refused (glare, one of the far end's in progress, a pause refused, a dialog the
// far end lost, busy): the ACK of the refusal, made by the transaction, carries Max-Forwards as
// every request we send does (RFC 3261 8.1.1.6).
class RefusedReInviteTest : public ::testing::TestWithParam<int> {};

// The call's first ACK is awaited before the re-INVITE, so the refusal's ACK is the second ACK
// transaction.
TEST_P(RefusedReInviteTest, ItsAckCarriesMaxForwards) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_GT(call.did, 0);
    ASSERT_TRUE(h.server.waitForRequests("ACK", 1, 5s));
    SipAnswerScript refusal;
    refusal.status = GetParam();
    // Only the next in-dialog INVITE is refused, with the parameter's status.
    h.server.scriptOnce("re-INVITE", refusal);
    ua::MessagePtr reinvite;
    ASSERT_EQ(h.engine.callBuildRequest(call.did, "INVITE", reinvite), 0);
    set_sdp(reinvite.get());
    ASSERT_GT(h.engine.callSendRequest(call.did, std::move(reinvite)), 0);

    // The second ACK of the call, not a copy of the first: on a busy machine the server may
    // send its 200 again, and the call acknowledges it again.
    ASSERT_TRUE(h.server.waitForTransactionRequests("ACK", 2, 5s)) << h.trace.all();
    const std::string ack = h.server.transactionRequests("ACK")[1].text;
    // The ACK of the refusal carries the re-INVITE's CSeq number, that of the second INVITE the
    // server recorded.
    EXPECT_EQ(wire_header(ack, "CSeq"),
              std::to_string(sip_test::request_at(h.server, "INVITE", 1).cseqNumber) + " ACK");
    EXPECT_EQ(wire_header(ack, "Max-Forwards"), "70") << ack;
}

// Each status becomes the test's name, so 491 names the glare case.
INSTANTIATE_TEST_SUITE_P(Statuses, RefusedReInviteTest, ::testing::Values(491, 500, 488, 481, 486),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

// The server never answers any INVITE. The call ends with a timeout event marked timedOut and then
// one release.
TEST(Call, UnansweredInviteTimesOut) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipScript silence;
    h.server.scriptAlways("INVITE", silence);
    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ua::EventPtr event = h.nextEventOfType(ua::EventCallTimeout, 10s);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->timedOut);
    EXPECT_EQ(event->cid, cid);
    expect_one_release(h, cid);
}

// The server hangs up with a Reason of cause 550. The closed event names the call and dialog and
// carries that BYE, and our 200 to it carries the Emodel header set earlier.
TEST(Call, ServerByeWithReasonIsAnsweredWithTheQualityReport) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));
    ASSERT_EQ(h.engine.setEmodelReport("R=70"), 0);
    ASSERT_TRUE(h.server.sendBye(call.callId, "balance is not enough", 550).sent);

    ua::EventPtr closed = h.nextEventOfType(ua::EventCallClosed);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->cid, call.cid);
    EXPECT_EQ(closed->did, call.did);
    ASSERT_TRUE(closed->request);
    EXPECT_STREQ(closed->request->sip_method, "BYE");
    EXPECT_NE(ua::header_value(closed->request.get(), "Reason").find("cause=550"),
              std::string::npos);
    // The third argument is the lowest status waited for, here the final 200.
    const auto answer = h.server.waitForAnswer(call.callId, "BYE", 200, 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(wire_header(answer->text, "Emodel"), "R=70");
    expect_one_release(h, call.cid);
    EXPECT_EQ(h.engine.callTerminate(call.cid, call.did), -1);
}

// This takes an incoming call through its whole life. The engine sends an automatic 101, then we
// send 180 and 200 with the offer and receive the ACK. The server holds the call with a sendonly
// re-INVITE and finally hangs up with no Reason.
TEST(Call, IncomingCallIsAnsweredAcknowledgedPutOnHoldAndHungUpByTheServer) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest invite = to_engine(h, "INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    ASSERT_TRUE(sent.sent);

    ua::EventPtr incoming = h.nextEvent();
    ASSERT_TRUE(incoming);
    ASSERT_EQ(incoming->type, ua::EventCallInvite);
    EXPECT_GT(incoming->cid, 0);
    EXPECT_GT(incoming->did, 0);
    EXPECT_EQ(incoming->sourceHost, "127.0.0.1");
    EXPECT_EQ(incoming->sourcePort, h.server.port());
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "INVITE", 101, 5s));
    EXPECT_EQ(h.server.answers(sent.callId, "INVITE").front().status, 101) << "automatic 101";

    ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 180, nullptr), 0);
    ua::MessagePtr ok;
    ASSERT_EQ(h.engine.callBuildAnswer(incoming->tid, 200, ok), 0);
    set_sdp(ok.get());
    ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 200, std::move(ok)), 0);
    ua::EventPtr ack = h.nextEventOfType(ua::EventCallAck);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->cid, incoming->cid);
    ASSERT_TRUE(ack->ack);
    const auto answers = h.server.answers(sent.callId, "INVITE");
    ASSERT_GE(answers.size(), 3u);
    // Every answer from the 101 on carries the same To tag, so all of them belong to one dialog.
    EXPECT_EQ(wire_header(answers.back().text, "To"), wire_header(answers[0].text, "To"))
        << "one To tag from the 101 on";
    EXPECT_FALSE(wire_header(answers.back().text, "Contact").empty());

    ASSERT_TRUE(h.server.sendHold(sent.callId, true).sent);
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite);
    EXPECT_EQ(reinvite->cid, incoming->cid);
    EXPECT_NE(ua::message_to_text(reinvite->request.get()).find("a=sendonly"), std::string::npos);
    ua::MessagePtr held;
    ASSERT_EQ(h.engine.callBuildAnswer(reinvite->tid, 200, held), 0);
    set_sdp(held.get());
    ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, std::move(held)), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallAck));

    ASSERT_TRUE(h.server.sendBye(sent.callId, "").sent);
    ua::EventPtr closed = h.nextEventOfType(ua::EventCallClosed);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(ua::header_value(closed->request.get(), "Reason").empty());
    expect_one_release(h, incoming->cid);
}

// The server cancels an incoming call before it is answered. The engine answers the CANCEL with
// 200 and the INVITE with 487, releases once, and refuses to answer afterwards.
TEST(Call, IncomingCallCancelledByTheServer) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest invite = to_engine(h, "INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    ASSERT_TRUE(sent.sent);
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);

    // CANCEL: the INVITE's request line, Via, From, To and Call-ID, CSeq method CANCEL.
    std::string cancel = sent.text.substr(0, sent.text.find("\r\n\r\n") + 2);
    // "INVITE" and "CANCEL" are both six characters long, so the request line's method is replaced
    // in place.
    cancel.replace(0, 6, "CANCEL");
    const std::string cseq = "CSeq: " + std::to_string(sent.cseq) + " INVITE";
    // The CSeq number stays, and only its method changes to CANCEL.
    cancel.replace(cancel.find(cseq), cseq.size(),
                   "CSeq: " + std::to_string(sent.cseq) + " CANCEL");
    for (const char* name : {"Content-Type: ", "Content-Length: "}) {
        const std::size_t at = cancel.find(name);
        // The content headers are removed through their CRLF. A single Content-Length of 0 is then
        // added before the blank line.
        if (at != std::string::npos) cancel.erase(at, cancel.find("\r\n", at) + 2 - at);
    }
    cancel += "Content-Length: 0\r\n\r\n";
    ASSERT_TRUE(h.server.sendText(cancel, "127.0.0.1", h.engine.boundPort()));

    ua::EventPtr cancelled = h.nextEventOfType(ua::EventCallCancelled);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->cid, incoming->cid);
    EXPECT_STREQ(cancelled->request->sip_method, "CANCEL");
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "CANCEL", 200, 5s));
    // A lowest status of 400 skips the 1xx answers and waits for the final 487.
    const auto terminated = h.server.waitForAnswer(sent.callId, "INVITE", 400, 5s);
    ASSERT_TRUE(terminated);
    EXPECT_EQ(terminated->status, 487);
    expect_one_release(h, incoming->cid);
    EXPECT_EQ(h.engine.callSendAnswer(incoming->tid, 200, nullptr), -1) << "too late to answer";
}

// Terminating an incoming call before answering it declines it with 603.
TEST(Call, IncomingCallDeclinedWhenTerminatedBeforeAnswering) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest invite = to_engine(h, "INVITE");
    const auto sent = h.server.sendRequest(invite);
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(h.engine.callTerminate(incoming->cid, incoming->did), 0);
    const auto declined = h.server.waitForAnswer(sent.callId, "INVITE", 300, 5s);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->status, 603);
    expect_one_release(h, incoming->cid);
}

// The option is set before start. The INVITE then gets our 180 with no automatic 101 before it.
TEST(Call, No101WhenTheOptionSaysSo) {
    EngineHarness h;
    ASSERT_EQ(h.engine.setOption(ua::Option::DontSend101, 1), 0);
    ASSERT_TRUE(h.start());
    const auto sent = h.server.sendRequest(to_engine(h, "INVITE"));
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 180, nullptr), 0);
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "INVITE", 180, 5s));
    for (const auto& answer : h.server.answers(sent.callId, "INVITE"))
        EXPECT_NE(answer.status, 101);
}

// The server sends its 200 twice, 300 ms apart. Each copy is acknowledged with the same CSeq, but
// the call raises no second answered event.
TEST(Call, RepeatedAnswerIsAcknowledgedAgainWithoutASecondEvent) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    SipAnswerScript ok;
    ok.status = 200;
    ok.withSdp = true;
    SipAnswerScript again = ok;
    again.delay = 300ms;
    calls.answers = {ok, again};
    h.server.setCalls(calls);
    const Established call = establish_outgoing(h);
    ASSERT_GT(call.did, 0);
    ASSERT_TRUE(h.server.waitForRequests("ACK", 2, 5s)) << "the ACK goes again for the 2xx again";
    const auto acks = h.server.requests("ACK");
    EXPECT_EQ(wire_header(acks[0].text, "CSeq"), wire_header(acks[1].text, "CSeq"));
    // establish_outgoing has already taken the one answered event, so none may remain for the
    // repeated 200.
    EXPECT_EQ(h.countEvents(ua::EventCallAnswered), 0) << "one answered event only";
}

TEST(Call, OurAnswerIsSentAgainUntilAcknowledgedThenTheCallGivesUp) {
    EngineHarness h;  // T1 10 ms: 2xx again at 10, 20, 40, 80, 80... ms, given up after 640 ms
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    // The server does not acknowledge our 200, so the engine keeps resending it and finally gives
    // the call up.
    calls.ackAnswers = false;
    h.server.setCalls(calls);
    const auto sent = h.server.sendRequest(to_engine(h, "INVITE"));
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 200, nullptr), 0);
    expect_one_release(h, incoming->cid);
    int oks = 0;
    for (const auto& answer : h.server.answers(sent.callId, "INVITE")) oks += answer.status == 200;
    // At least four copies of the 200 must reach the server before the engine gives up.
    EXPECT_GE(oks, 4) << "sent again while no ACK came";
    EXPECT_EQ(h.countEvents(ua::EventCallAck), 0);
    const auto byes = h.server.transactionRequests("BYE");
    // The call whose 2xx was never acknowledged is ended with exactly one BYE on the same Call-ID.
    ASSERT_EQ(byes.size(), 1u) << "a call whose 2xx is never acknowledged is ended";
    EXPECT_EQ(byes[0].callId, sent.callId);
}

TEST(Call, OnlyTheAckOfOurAnswerStopsItsResending) {
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.t1Ms = 50;  // 2xx again at 50, 150, 350... ms, given up after 3.2 s
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    operator_sim::SipCallSettings calls;
    calls.ackAnswers = false;  // the test sends the ACKs itself
    h.server.setCalls(calls);
    const auto sent = h.server.sendRequest(to_engine(h, "INVITE"));
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 200, nullptr), 0);
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "INVITE", 200, 5s));
    const std::string ok = h.server.answers(sent.callId, "INVITE").back().text;

    // An ACK in the call's dialog with the given CSeq number.
    const std::string requestUri = sent.text.substr(7, sent.text.find(" SIP/2.0") - 7);
    // This builds an ACK by hand in the call's dialog, using the From of the INVITE and the To,
    // with its tag, from our 200.
    const auto ack = [&](int cseq, const std::string& branch) {
        return "ACK " + requestUri + " SIP/2.0\r\n" +
               "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(h.server.port()) +
               ";branch=" + branch + "\r\n" +
               "From: " + wire_header(sent.text, "From") + "\r\n" +
               "To: " + wire_header(ok, "To") + "\r\n" +
               "Call-ID: " + sent.callId + "\r\n" +
               "CSeq: " + std::to_string(cseq) + " ACK\r\n" +
               "Content-Length: 0\r\n\r\n";
    };
    // This counts the 200s of this call among the given records.
    const auto oks = [&](const auto& records) {
        int count = 0;
        for (const auto& r : records) count += r.callId == sent.callId && r.status == 200;
        return count;
    };

    // The 200s already sent are the baseline for the wrong ACK that follows.
    const int before = oks(h.server.datagrams());
    // An ACK with the next CSeq number belongs to no answer of ours, so at least two more 200s
    // must follow it and no ACK event may be raised.
    ASSERT_TRUE(h.server.sendText(ack(sent.cseq + 1, "z9hG4bK-wrong-ack"), "127.0.0.1",
                                  h.engine.boundPort()));
    EXPECT_TRUE(h.server.waitFor([&](const auto& records) { return oks(records) >= before + 2; },
                                 5s))
        << "an ACK of another CSeq leaves our answer going out again";
    EXPECT_EQ(h.countEvents(ua::EventCallAck), 0);

    // The ACK with the INVITE's own CSeq stops the resending. It raises the ACK event, and no BYE
    // follows.
    ASSERT_TRUE(h.server.sendText(ack(sent.cseq, "z9hG4bK-right-ack"), "127.0.0.1",
                                  h.engine.boundPort()));
    EXPECT_TRUE(h.nextEventOfType(ua::EventCallAck));
    EXPECT_TRUE(h.server.requests("BYE").empty());
}

// Only the first INVITE is redirected. defaultAction follows the Contact inside the same call, so
// the second INVITE goes to the new target with the first Call-ID.
TEST(Call, RedirectionIsFollowedInTheSameCall) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const std::string target = "sip:10010@127.0.0.1:" + std::to_string(h.server.port());
    operator_sim::SipScript moved;
    SipAnswerScript redirect;
    redirect.status = 302;
    redirect.headers = {{"Contact", "<" + target + ">"}};
    moved.answers = {redirect};
    h.server.scriptOnce("INVITE", moved);

    const int cid = call_test_place_call(h);
    ASSERT_GT(cid, 0);
    ua::EventPtr redirected = h.nextEventOfType(ua::EventCallRedirected);
    ASSERT_TRUE(redirected);
    ASSERT_EQ(h.engine.defaultAction(*redirected), 0);
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->cid, cid);
    acknowledge(h, *answered);
    const auto invites = h.server.transactionRequests("INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[1].text.find("INVITE " + target + " SIP/2.0"), 0u);
    EXPECT_EQ(invites[1].callId, invites[0].callId);
}

// Each request the server sends inside the call becomes a new-message event on the call's cid and
// did. The test answers with the status the case chooses.
TEST(Call, RequestsInsideTheCallBecomeEventsAndAreAnswered) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));
    const struct {
        const char* method;
        const char* contentType;
        const char* body;
        int answer;
    } cases[] = {
        {"INFO", "application/dtmf-relay", "Signal=5\r\nDuration=160\r\n", 200},
        {"INFO", "application/media_control+xml", "<x/>", 501},
        {"NOTIFY", "message/sipfrag", "SIP/2.0 180 Ringing\r\n", 200},
        {"MESSAGE", "text/plain", "hello", 200},
        {"REFER", "", "", 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.contentType);
        SipOutgoingRequest request;
        request.method = c.method;
        request.contentType = c.contentType;
        request.body = c.body;
        // The NOTIFY carries the Event and Subscription-State headers that let the event report an
        // active subscription.
        if (std::string(c.method) == "NOTIFY") {
            request.headers = {{"Event", "refer"}, {"Subscription-State", "active"}};
        }
        if (std::string(c.method) == "REFER")
            request.headers = {{"Refer-To", "<sip:10010@127.0.0.1>"}};
        const auto sent = h.server.sendInDialog(call.callId, request);
        ASSERT_TRUE(sent.sent);
        ua::EventPtr event = h.nextEventOfType(ua::EventCallMessageNew);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->cid, call.cid);
        EXPECT_EQ(event->did, call.did);
        EXPECT_STREQ(event->request->sip_method, c.method);
        if (std::string(c.method) == "NOTIFY") {
            EXPECT_EQ(event->subscriptionStatus, ua::SubscriptionStatusActive);
        }
        ASSERT_EQ(h.engine.callSendAnswer(event->tid, c.answer, nullptr), 0);
        const auto answer = h.server.waitForAnswer(call.callId, c.method, 200, 5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.answer);
        // Records are cleared between cases, so each waitForAnswer sees only its own case's
        // answer.
        h.server.clearRecords();
    }
}

// Requests we send inside the call number their CSeq on from the INVITE's 20: INFO 21, NOTIFY 22,
// re-INVITE 23. The ACK of the re-INVITE's 200 repeats 23.
TEST(Call, RequestsSentInsideTheCall) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));

    ua::MessagePtr info;
    ASSERT_EQ(h.engine.callBuildRequest(call.did, "INFO", info), 0);
    const int infoTid = h.engine.callSendRequest(call.did, std::move(info));
    ASSERT_GT(infoTid, 0);
    ua::EventPtr infoAnswered = h.nextEventOfType(ua::EventCallMessageAnswered);
    ASSERT_TRUE(infoAnswered);
    EXPECT_EQ(infoAnswered->tid, infoTid);
    EXPECT_EQ(infoAnswered->cid, call.cid);

    ua::MessagePtr notify;
    ASSERT_EQ(h.engine.callBuildNotify(call.did, ua::SubscriptionStatusActive, notify), 0);
    osip_message_set_header(notify.get(), "Event", "refer");
    ASSERT_GT(h.engine.callSendRequest(call.did, std::move(notify)), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallMessageAnswered));

    ua::EventPtr reanswered = send_reinvite(h, call.did);
    ASSERT_TRUE(reanswered);
    EXPECT_EQ(reanswered->cid, call.cid);
    acknowledge(h, *reanswered);

    const auto infos = h.server.transactionRequests("INFO");
    const auto notifies = h.server.transactionRequests("NOTIFY");
    const auto invites = h.server.transactionRequests("INVITE");
    ASSERT_EQ(infos.size(), 1u);
    ASSERT_EQ(notifies.size(), 1u);
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(infos[0].callId, call.callId);
    EXPECT_EQ(std::stoi(wire_header(infos[0].text, "CSeq")), 21);
    EXPECT_EQ(std::stoi(wire_header(notifies[0].text, "CSeq")), 22);
    EXPECT_EQ(wire_header(notifies[0].text, "Subscription-State"), "active");
    EXPECT_EQ(std::stoi(wire_header(invites[1].text, "CSeq")), 23);
    // The re-INVITE's To carries the far end's tag, since it goes inside the dialog.
    EXPECT_NE(wire_header(invites[1].text, "To").find("tag="), std::string::npos);
    ASSERT_TRUE(h.server.waitForDialog(
        call.callId, [](const auto& d) { return d.reInvites >= 1 && d.ackCount >= 0; }, 5s));
    ASSERT_TRUE(h.server.waitForRequests("ACK", 2, 5s));
    const auto acks = h.server.transactionRequests("ACK");
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(std::stoi(wire_header(acks[1].text, "CSeq")), 23);
}

// Only the next INFO is challenged with 401. defaultAction resends it with Authorization and CSeq
// one higher, in the same dialog, so To is unchanged.
TEST(Call, ChallengedRequestInsideTheCallIsSentAgainWithCredentials) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));
    SipAnswerScript challenge;
    challenge.status = 401;
    h.server.scriptOnce("INFO", challenge);
    ASSERT_EQ(h.engine.addAuthenticationInfo("13800138000", "", "pw", ""), 0);

    ua::MessagePtr info;
    ASSERT_EQ(h.engine.callBuildRequest(call.did, "INFO", info), 0);
    ASSERT_GT(h.engine.callSendRequest(call.did, std::move(info)), 0);
    ua::EventPtr refused = h.nextEventOfType(ua::EventCallMessageRequestFailure);
    ASSERT_TRUE(refused);
    ASSERT_EQ(ua_test::status_of(refused), 401);
    EXPECT_EQ(refused->cid, call.cid);
    ASSERT_EQ(h.engine.defaultAction(*refused), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallMessageAnswered));
    const auto infos = h.server.transactionRequests("INFO");
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(std::stoi(wire_header(infos[1].text, "CSeq")),
              std::stoi(wire_header(infos[0].text, "CSeq")) + 1);
    EXPECT_FALSE(wire_header(infos[1].text, "Authorization").empty());
    EXPECT_EQ(wire_header(infos[1].text, "To"), wire_header(infos[0].text, "To"));
}

// An INFO naming a dialog the engine does not have is answered 481 and raises no event within 100
// ms.
TEST(Call, RequestOfAnUnknownDialogIsRefused481) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const std::string port = std::to_string(h.engine.boundPort());
    const std::string info = "INFO sip:13800138000@127.0.0.1:" + port +
                             " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:" +
                             std::to_string(h.server.port()) +
                             ";branch=z9hG4bKstray\r\n"
                             "From: <sip:server@127.0.0.1>;tag=srv\r\n"
                             "To: <sip:13800138000@127.0.0.1>;tag=nosuchdialog\r\n"
                             "Call-ID: stray-dialog\r\n"
                             "CSeq: 7 INFO\r\n"
                             "Content-Length: 0\r\n\r\n";
    ASSERT_TRUE(h.server.sendText(info, "127.0.0.1", h.engine.boundPort()));
    const auto answer = h.server.waitForAnswer("stray-dialog", "INFO", 200, 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 481);
    EXPECT_FALSE(h.nextEvent(100ms));
}

// RFC 3261 8.2.2.3: a request of the far end that requires an extension we do not support is
// answered 420 naming it, and the call goes on as if it never came (a BYE so refused ends
// nothing).
TEST(Call, RequestsRequiringAnExtensionWeDoNotSupportAreRefused420) {
    // Each request requiring an unknown extension gets a 420 whose Unsupported header repeats the
    // Require value as sent, for example "foo-bar, baz". It also raises no event, so even the
    // refused BYE ends nothing.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_TRUE(h.server.waitForDialogState(call.callId, SipDialogState::Confirmed, 5s));
    const struct {
        const char* method;
        const char* require;
    } cases[] = {
        {"INFO", "foo-bar"}, {"OPTIONS", "foo-bar"},  {"INVITE", "foo-bar"},
        {"BYE", "foo-bar"},  {"REFER", "norefersub"}, {"MESSAGE", "foo-bar, baz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        SipOutgoingRequest request;
        request.method = c.method;
        request.withSdp = std::string(c.method) == "INVITE";
        request.headers = {{"Require", c.require}};
        if (std::string(c.method) == "REFER")
            request.headers.push_back({"Refer-To", "<sip:10010@127.0.0.1>"});
        ASSERT_TRUE(h.server.sendInDialog(call.callId, request).sent);
        const auto answer = h.server.waitForAnswer(call.callId, c.method, 200, 5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 420);
        EXPECT_EQ(wire_header(answer->text, "Unsupported"), c.require) << answer->text;
        // Records are cleared so the next case's answer is not confused with this one's.
        h.server.clearRecords();
    }
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallReinvite), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0) << "a refused BYE ended the call";

    // What we support is taken.
    SipOutgoingRequest info;
    info.method = "INFO";
    // A Require of "timer" is supported, so this INFO is accepted as a new message.
    info.headers = {{"Require", "timer"}};
    ASSERT_TRUE(h.server.sendInDialog(call.callId, info).sent);
    ua::EventPtr taken = h.nextEventOfType(ua::EventCallMessageNew);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->cid, call.cid);
}

// --- One request of ours at a time in a dialog --------------------------------------------

struct InFlightRow {
    const char* name;
    const char* first;   // method of our first request in the call
    bool firstAnswered;  // its final answer comes late; otherwise never
    const char* second;  // our next request, sent at once after it ("BYE": the user hangs up)
};

// gtest prints the row by its name.
void PrintTo(const InFlightRow& row, std::ostream* os) { *os << row.name; }

// Sends our request of that method in the call: its transaction id (0 for the BYE of a
// hang-up), or -1.
int send_in_call(EngineHarness& h, const Established& call, const std::string& method) {
    // A hang-up gives no transaction id, so success here is 0 and failure is -1.
    if (method == "BYE") return h.engine.callTerminate(call.cid, call.did) == 0 ? 0 : -1;
    ua::MessagePtr request;
    // The NOTIFY gets a sipfrag body and an Event of refer.
    if (method == "NOTIFY") {
        if (h.engine.callBuildNotify(call.did, ua::SubscriptionStatusActive, request) != 0)
            return -1;
        osip_message_set_header(request.get(), "Event", "refer");
        const std::string sipfrag = "SIP/2.0 100 Trying\r\n";
        osip_message_set_content_type(request.get(), "message/sipfrag");
        osip_message_set_body(request.get(), sipfrag.c_str(), sipfrag.size());
    } else if (h.engine.callBuildRequest(call.did, method, request) != 0) {
        return -1;
    }
    // Only an INVITE carries the offer.
    if (method == "INVITE") set_sdp(request.get());
    return h.engine.callSendRequest(call.did, std::move(request));
}

// A far end (or a proxy with several workers) that takes our requests out of order refuses
// the one with the lower CSeq: the second request of ours in a dialog leaves only once the
// first has its final answer, or has timed out when none comes.
class CallInFlightTest : public ::testing::TestWithParam<InFlightRow> {};

// Our second request in the dialog must arrive after every copy of the first, with a higher CSeq.
// When the first is answered late, the second must also come after that answer went out.
TEST_P(CallInFlightTest, TheNextRequestWaitsForTheFinalAnswerOfTheOneBeforeIt) {
    const InFlightRow& row = GetParam();
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_FALSE(HasFailure());
    const std::string first = row.first;
    const std::string second = row.second;
    std::vector<SipAnswerScript> late;
    // When the first is answered, the answer comes 300 ms late and carries SDP only for a
    // re-INVITE. Otherwise the script has no answers, so none ever comes.
    if (row.firstAnswered) {
        SipAnswerScript answer;
        answer.withSdp = first == "INVITE";
        answer.delay = 300ms;
        late.push_back(answer);
    }
    // The server's script for an INVITE inside the dialog is named "re-INVITE".
    h.server.scriptOnce(first == "INVITE" ? "re-INVITE" : first,
                        operator_sim::SipScript{"", late, false});

    // Only requests after the established call count, so the first INVITE and its ACK stay out.
    const std::size_t before = h.server.requests().size();
    ASSERT_GT(send_in_call(h, call, first), 0);
    // The second request must be accepted at once, even though it is held back: BYE gives 0, the
    // others a transaction id.
    ASSERT_GE(send_in_call(h, call, second), 0);
    // Our requests in the call from then on, every copy, in the order they arrived.
    const auto ours = [&](const std::vector<operator_sim::SipDatagramRecord>& records) {
        std::vector<operator_sim::SipDatagramRecord> found;
        for (std::size_t i = before; i < records.size(); ++i)
            if (records[i].callId == call.callId && records[i].method != "ACK")
                found.push_back(records[i]);
        return found;
    };
    const auto isSecond = [&](const operator_sim::SipDatagramRecord& r) {
        return r.method == second;
    };
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            const auto found = ours(records);
            return std::any_of(found.begin(), found.end(), isSecond);
        },
        10s))
        << h.trace.all();

    // The first request's timeout means all its retransmissions have gone out, so a copy after the
    // second would show up now.
    if (!row.firstAnswered) {
        // Every copy of the first is sent by then.
        ua::EventPtr timedOut = h.nextEventOfType(ua::EventCallMessageRequestFailure, 10s);
        ASSERT_TRUE(timedOut);
        EXPECT_TRUE(timedOut->timedOut);
    }
    const auto requests = ours(h.server.requests());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, first);
    const auto secondAt = std::find_if(requests.begin(), requests.end(), isSecond);
    EXPECT_TRUE(std::none_of(secondAt, requests.end(), [&](const auto& request) {
        return request.method == first;
    })) << "a copy of the first request after the second: it was still in flight";
    // The request held back still takes the higher CSeq.
    EXPECT_GT(secondAt->cseqNumber, requests.front().cseqNumber);
    if (row.firstAnswered) {
        const auto sent = h.server.sentDatagrams();
        // This finds the server's final answer to the first request by Call-ID, CSeq method and
        // number, with a status of 200 or more.
        const auto answer = std::find_if(sent.begin(), sent.end(), [&](const auto& record) {
            return record.callId == call.callId && record.cseqMethod == first &&
                   record.cseqNumber == requests.front().cseqNumber && record.status >= 200;
        });
        ASSERT_NE(answer, sent.end());
        EXPECT_LT(answer->receivedAt, secondAt->receivedAt) << "sent before the first's answer";
    }
    // When the hang-up waits behind a re-INVITE, the late 2xx is still acknowledged, and that ACK
    // must come before the BYE.
    if (first == "INVITE" && second == "BYE") {
        // The hang-up came while the re-INVITE waited: its 2xx is acknowledged all the same,
        // before the BYE.
        const auto all = h.server.requests();
        const auto ack = std::find_if(all.begin() + before, all.end(), [&](const auto& r) {
            return r.method == "ACK" && r.cseqNumber == requests.front().cseqNumber;
        });
        const auto bye = std::find_if(all.begin() + before, all.end(),
                                      [](const auto& r) { return r.method == "BYE"; });
        EXPECT_TRUE(ack < bye) << "no ACK of the re-INVITE's 2xx before the BYE";
    }
}

// A re-INVITE the far end answers 180 and never more holds no hang-up for good: once it has
// held the dialog for a whole transaction's time, our BYE leaves all the same.
TEST(CallInFlight, AByeBehindAReinviteThatOnlyRangLeavesAfterATransactionsTime) {
    // The re-INVITE gets only a 180. The BYE waiting behind it must still reach the server once a
    // whole transaction's time has passed, within 20 s.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_FALSE(HasFailure());
    SipAnswerScript ringing;
    ringing.status = 180;
    h.server.scriptOnce("re-INVITE", operator_sim::SipScript{"", {ringing}, false});
    ASSERT_GT(send_in_call(h, call, "INVITE"), 0);
    ASSERT_EQ(send_in_call(h, call, "BYE"), 0);
    EXPECT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            return std::any_of(records.begin(), records.end(), [&](const auto& r) {
                return r.callId == call.callId && r.method == "BYE";
            });
        },
        20s))
        << h.trace.all();
}

// The program stops while our BYE waits behind a request the far end never answers: the BYE
// leaves all the same, or the far end would keep the call up, and counting, until its own
// time-out.
TEST(CallInFlight, AByeWaitingAtTheStopLeavesAllTheSame) {
    // The NOTIFY is never answered, so the BYE waits behind it.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_FALSE(HasFailure());
    h.server.scriptOnce("NOTIFY", operator_sim::SipScript{"", {}, false});
    ASSERT_GT(send_in_call(h, call, "NOTIFY"), 0);
    ASSERT_EQ(send_in_call(h, call, "BYE"), 0);
    const auto byes = [&](const std::vector<operator_sim::SipDatagramRecord>& records) {
        return std::count_if(records.begin(), records.end(), [&](const auto& r) {
            return r.callId == call.callId && r.method == "BYE";
        });
    };
    // The wait always runs its full 200 ms. The check then requires that no BYE of the call has
    // reached the server yet.
    ASSERT_TRUE(h.server.waitFor([](const auto&) { return false; }, 200ms) ||
                byes(h.server.requests()) == 0)
        << "the BYE left while the NOTIFY was in flight";

    // Stopping the engine lets the waiting BYE leave, and it must reach the server within 5 s.
    h.engine.quit();
    EXPECT_TRUE(h.server.waitFor([&](const auto& records) { return byes(records) > 0; }, 5s))
        << h.trace.all();
}

// The far end hangs up while a request of ours waits behind one it has not answered yet: the
// waiting one never leaves into the ended dialog (where it would meet a 481), and its owner
// hears it failed as a request that could not be sent.
struct EndedWhileWaitingRow {
    const char* name;
    const char* first;   // in flight, answered late
    const char* second;  // waiting behind it when the BYE comes
};

void PrintTo(const EndedWhileWaitingRow& row, std::ostream* os) { *os << row.name; }

class CallEndedWhileWaitingTest : public ::testing::TestWithParam<EndedWhileWaitingRow> {};

// The far end hangs up while our second request waits behind a first that is answered late. The
// waiting request never goes out and fails with a timeout and no response, and the call is
// released only once the first has its answer.
TEST_P(CallEndedWhileWaitingTest, TheWaitingRequestIsDroppedAndReportedFailed) {
    const EndedWhileWaitingRow& row = GetParam();
    // A transaction's time (64 T1) well beyond the late answer, so nothing but that answer
    // ends the first request's hold on the dialog.
    ua::Config config = netphone::test::shortUserAgentTimers();
    // With T1 at 50 ms, 64 T1 is 3.2 s, well past the answer 1.5 s later. Only that answer ends
    // the first request's hold on the dialog.
    config.t1Ms = 50;
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    const Established call = establish_outgoing(h);
    ASSERT_FALSE(HasFailure());
    const std::string first = row.first;
    const std::string second = row.second;
    SipAnswerScript late;
    late.delay = 1500ms;
    // Only the first request is answered, 1500 ms late, and without SDP.
    h.server.scriptOnce(first, operator_sim::SipScript{"", {late}, false});

    const std::size_t before = h.server.requests().size();
    const auto ours = [&](const std::vector<operator_sim::SipDatagramRecord>& records,
                          const std::string& method) {
        std::size_t found = 0;
        for (std::size_t i = before; i < records.size(); ++i)
            found += records[i].callId == call.callId && records[i].method == method;
        return found;
    };
    ASSERT_GT(send_in_call(h, call, first), 0);
    const int waiting = send_in_call(h, call, second);
    ASSERT_GT(waiting, 0);
    // The server's BYE is sent only after the first request has reached the server, so the second
    // is surely waiting.
    ASSERT_TRUE(h.server.waitFor([&](const auto& records) { return ours(records, first) > 0; },
                                 5s));
    ASSERT_TRUE(h.server.sendBye(call.callId, "").sent);
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed)) << h.trace.all();

    ua::EventPtr failed;
    // Failure events of other transactions are skipped until the one for the waiting request
    // arrives, or 10 s pass with none.
    while ((failed = h.nextEventOfType(ua::EventCallMessageRequestFailure, 10s)) &&
           failed->tid != waiting) {
    }
    ASSERT_TRUE(failed) << "its owner never heard of it\n" << h.trace.all();
    EXPECT_TRUE(failed->timedOut);
    EXPECT_FALSE(failed->response);
    EXPECT_EQ(failed->cid, call.cid);
    // Released once the first has its answer: by then the waiting one would have left.
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallReleased, 10s)) << h.trace.all();
    EXPECT_GT(h.server.answers(call.callId, "BYE").size(), 0u);
    // The request that was waiting never reached the server.
    EXPECT_EQ(ours(h.server.requests(), second), 0u) << h.trace.all();
}

// RowName takes each test's name from its row's name.
INSTANTIATE_TEST_SUITE_P(
    FarEndsBye, CallEndedWhileWaitingTest,
    ::testing::Values(EndedWhileWaitingRow{"ANotifyBehindAnInfo", "INFO", "NOTIFY"},
                      EndedWhileWaitingRow{"AReinviteBehindANotify", "NOTIFY", "INVITE"}),
    netphone::test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CallInFlightTest,
    ::testing::Values(InFlightRow{"NotifyAfterTheReinvitesLateAnswer", "INVITE", true, "NOTIFY"},
                      InFlightRow{"ByeAfterTheReinvitesLateAnswer", "INVITE", true, "BYE"},
                      InFlightRow{"ByeAfterTheNotifysLateAnswer", "NOTIFY", true, "BYE"},
                      InFlightRow{"ReinviteAfterTheInfosLateAnswer", "INFO", true, "INVITE"},
                      InFlightRow{"ByeAfterTheTimeOutOfANotifyNeverAnswered", "NOTIFY", false,
                                  "BYE"}),
    netphone::test::RowName());

}  // namespace
