// Re-INVITEs that cross inside a call (RFC 3261 14.1, 14.2) against the local operator's
// SIP server: the far end's re-INVITE that meets ours in progress is answered 491, and ours,
// answered 491, goes again after the random wait of the side that did or did not choose the
// Call-ID, and only once no INVITE transaction of the dialog is open; a re-INVITE overlapping
// the far end's unanswered one is answered 500. The stack's clock stands still unless a test
// moves it, so the waits cost nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/AddressText.h"

namespace {

// Short timers on a clock the test moves.
ua::Config driven_by(const std::shared_ptr<platform::ManualClock>& clock) {
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.clock = [clock] { return clock->now(); };
    return config;
}

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;
using ua_test::EngineHarness;
using ua_test::wire_header;

struct GlareCall {
    int cid = -1;
    int did = -1;
    std::string callId;
};

void set_offer(osip_message_t* message) {
    osip_message_set_content_type(message, "application/sdp");
    osip_message_set_body(message, ua_test::kG729Offer, std::strlen(ua_test::kG729Offer));
}

GlareCall outgoing_call(EngineHarness& h) {
    GlareCall call;
    call.cid = h.placeCall();
    if (call.cid <= 0) return call;
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    if (!answered) return call;
    call.did = answered->did;
    call.callId = ua::call_id_of(answered->request.get());
    ua::MessagePtr ack;
    if (h.engine.callBuildAck(call.did, ack) == 0) h.engine.callSendAck(call.did, std::move(ack));
    return call;
}

GlareCall incoming_call(EngineHarness& h) {
    GlareCall call;
    operator_sim::SipOutgoingRequest invite = ua_test::to_engine(h, "INVITE");
    invite.withSdp = true;
    const auto sent = h.server.sendRequest(invite);
    ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
    if (!sent.sent || !incoming) return call;
    ua::MessagePtr ok;
    if (h.engine.callBuildAnswer(incoming->tid, 200, ok) != 0) return call;
    set_offer(ok.get());
    if (h.engine.callSendAnswer(incoming->tid, 200, std::move(ok)) != 0) return call;
    if (!h.nextEventOfType(ua::EventCallAck)) return call;
    call.cid = incoming->cid;
    call.did = incoming->did;
    call.callId = sent.callId;
    return call;
}

// Our re-INVITE, with a Subject of its own; the transaction id.
int send_reinvite(EngineHarness& h, const GlareCall& call) {
    ua::MessagePtr reinvite;
    if (h.engine.callBuildRequest(call.did, "INVITE", reinvite) != 0) return -1;
    osip_message_set_header(reinvite.get(), "Subject", "Call on hold");
    set_offer(reinvite.get());
    return h.engine.callSendRequest(call.did, std::move(reinvite));
}

// The re-INVITEs of the call among the server's records (retransmissions once).
std::vector<operator_sim::SipDatagramRecord> reinvites_in(
    const std::vector<operator_sim::SipDatagramRecord>& records, const std::string& callId) {
    std::vector<operator_sim::SipDatagramRecord> found;
    for (const auto& invite : sip_test::first_copies(records, "INVITE"))
        if (invite.callId == callId &&
            wire_header(invite.text, "To").find("tag=") != std::string::npos)
            found.push_back(invite);
    return found;
}

std::vector<operator_sim::SipDatagramRecord> reinvites(const EngineHarness& h,
                                                       const std::string& callId) {
    return reinvites_in(h.server.requests("INVITE"), callId);
}

// Whether the server receives that many re-INVITEs of the call within the timeout.
bool server_gets_reinvites(const EngineHarness& h, const std::string& callId, std::size_t count,
                           std::chrono::milliseconds timeout) {
    return h.server.waitFor(
        [&](const auto& records) { return reinvites_in(records, callId).size() >= count; },
        timeout);
}

// The stack has taken the 491 to our re-INVITE (its wait starts from the clock's time then).
bool met_491(const EngineHarness& h) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!h.trace.contains("met a 491") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    return h.trace.contains("met a 491");
}

// Lines of a message text that carry that header.
std::size_t header_count(const std::string& text, const std::string& name) {
    std::size_t count = 0;
    const std::string key = "\r\n" + name + ":";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        ++count;
    return count;
}

SipScript answered_with(int status, std::chrono::milliseconds delay = 0ms) {
    SipAnswerScript answer;
    answer.status = status;
    answer.withSdp = status == 200;
    answer.delay = delay;
    return SipScript{"", {answer}, false};
}

// How the far end answers our re-INVITE once it has had the 491 to its own.
struct CrossingRow {
    const char* name;
    int status;
};

void PrintTo(const CrossingRow& row, std::ostream* os) { *os << row.name; }

class ReinviteGlareCrossing : public ::testing::TestWithParam<CrossingRow> {};

TEST_P(ReinviteGlareCrossing, TheFarEndsReInviteCrossingOursIsAnswered491) {
    const CrossingRow& row = GetParam();
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const GlareCall call = outgoing_call(h);
    ASSERT_GT(call.did, 0);
    h.server.scriptOnce("re-INVITE", answered_with(row.status, 400ms));
    ASSERT_GT(send_reinvite(h, call), 0);
    ASSERT_TRUE(server_gets_reinvites(h, call.callId, 1, 5s));

    ASSERT_TRUE(h.server.sendHold(call.callId).sent);
    const auto refused = h.server.waitForAnswer(call.callId, "INVITE", 200, 5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 491);
    ua::EventPtr answered = h.nextEventOfType(
        row.status == 200 ? ua::EventCallAnswered : ua::EventCallMessageRequestFailure);
    ASSERT_TRUE(answered) << "our re-INVITE lost its answer";
    EXPECT_EQ(ua_test::status_of(answered), row.status);
    EXPECT_EQ(h.countEvents(ua::EventCallReinvite), 0) << "the refused one reached the layer above";

    // Ours has its answer: the far end's next re-INVITE is the layer above's to answer.
    if (row.status == 200) {
        ua::MessagePtr ack;
        ASSERT_EQ(h.engine.callBuildAck(answered->did, ack), 0);
        ASSERT_EQ(h.engine.callSendAck(answered->did, std::move(ack)), 0);
    }
    ASSERT_TRUE(h.server.sendHold(call.callId).sent);
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite);
    EXPECT_EQ(reinvite->cid, call.cid);
}

INSTANTIATE_TEST_SUITE_P(Calls, ReinviteGlareCrossing,
                         ::testing::Values(CrossingRow{"OursAccepted", 200},
                                           CrossingRow{"OursRefused", 488}),
                         netphone::test::RowName());

struct GlareWaitRow {
    const char* name;
    bool outgoing;  // this side placed the call, and so chose its Call-ID
    std::chrono::milliseconds shortest;
    std::chrono::milliseconds longest;
};

void PrintTo(const GlareWaitRow& row, std::ostream* os) { *os << row.name; }

class ReinviteGlareWait : public ::testing::TestWithParam<GlareWaitRow> {};

TEST_P(ReinviteGlareWait, OurReInviteAnswered491GoesAgainAfterItsWait) {
    const GlareWaitRow& row = GetParam();
    auto clock = std::make_shared<platform::ManualClock>();
    EngineHarness h(driven_by(clock));
    ASSERT_TRUE(h.start());
    const GlareCall call = row.outgoing ? outgoing_call(h) : incoming_call(h);
    ASSERT_GT(call.did, 0);
    h.server.scriptOnce("re-INVITE", answered_with(491));
    ASSERT_GT(send_reinvite(h, call), 0);
    ASSERT_TRUE(met_491(h)) << h.trace.all();

    if (row.shortest > 0ms) {
        clock->advance(row.shortest - 10ms);
        EXPECT_FALSE(server_gets_reinvites(h, call.callId, 2, 300ms))
            << "sent again before its wait";
        clock->advance(10ms);
    }
    clock->advance(row.longest - row.shortest);
    ASSERT_TRUE(server_gets_reinvites(h, call.callId, 2, 5s))
        << "not sent again once its longest wait was over";
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->cid, call.cid);
    EXPECT_EQ(h.countEvents(ua::EventCallMessageRequestFailure), 0) << "the 491 was told above";

    const auto sent = reinvites(h, call.callId);
    EXPECT_GT(std::stoi(wire_header(sent[1].text, "CSeq")),
              std::stoi(wire_header(sent[0].text, "CSeq")));
    EXPECT_NE(wire_header(sent[1].text, "Via"), wire_header(sent[0].text, "Via"))
        << "a new transaction";
    EXPECT_EQ(wire_header(sent[1].text, "Subject"), "Call on hold");
    EXPECT_EQ(header_count(sent[1].text, "Max-Forwards"), 1u) << sent[1].text;
    EXPECT_EQ(wire_header(sent[1].text, "Content-Type"), "application/sdp");
    EXPECT_EQ(sent[1].text.substr(sent[1].text.find("\r\n\r\n")),
              sent[0].text.substr(sent[0].text.find("\r\n\r\n")))
        << "the same offer";
}

INSTANTIATE_TEST_SUITE_P(Calls, ReinviteGlareWait,
                         ::testing::Values(GlareWaitRow{"OurCallId", true, 2100ms, 4000ms},
                                           GlareWaitRow{"TheirCallId", false, 0ms, 2000ms}),
                         netphone::test::RowName());

TEST(ReinviteGlare, AFarEndThatKeepsAnswering491IsToldAboveAtLast) {
    auto clock = std::make_shared<platform::ManualClock>();
    EngineHarness h(driven_by(clock));
    ASSERT_TRUE(h.start());
    const GlareCall call = outgoing_call(h);
    ASSERT_GT(call.did, 0);
    h.server.scriptAlways("re-INVITE", answered_with(491));
    ASSERT_GT(send_reinvite(h, call), 0);
    ua::EventPtr failure;
    for (int sent = 1; sent <= 5 && !failure; ++sent) {
        ASSERT_TRUE(server_gets_reinvites(h, call.callId, sent, 5s)) << sent;
        failure = h.nextEventOfType(ua::EventCallMessageRequestFailure, 150ms);
        clock->advance(4s);
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(ua_test::status_of(failure), 491);
    EXPECT_EQ(reinvites(h, call.callId).size(), 5u) << "the first and four more";
}

// What makes a re-INVITE waiting to go again after a 491 stale.
struct StaleRetryRow {
    const char* name;
    bool hangUp;  // the call ends; else the layer above sends a newer offer
};

void PrintTo(const StaleRetryRow& row, std::ostream* os) { *os << row.name; }

class ReinviteGlareStale : public ::testing::TestWithParam<StaleRetryRow> {};

TEST_P(ReinviteGlareStale, AReInviteWaitingToGoAgainIsDropped) {
    auto clock = std::make_shared<platform::ManualClock>();
    EngineHarness h(driven_by(clock));
    ASSERT_TRUE(h.start());
    const GlareCall call = outgoing_call(h);
    ASSERT_GT(call.did, 0);
    h.server.scriptOnce("re-INVITE", answered_with(491));
    ASSERT_GT(send_reinvite(h, call), 0);
    ASSERT_TRUE(met_491(h)) << h.trace.all();
    std::size_t expected = 1;
    if (GetParam().hangUp) {
        ASSERT_EQ(h.engine.callTerminate(call.cid, call.did), 0);
        ASSERT_TRUE(sip_test::wait_for_requests(h.server, "BYE", 1, 5s));
    } else {
        ASSERT_GT(send_reinvite(h, call), 0);
        ASSERT_TRUE(h.nextEventOfType(ua::EventCallAnswered));
        expected = 2;
    }
    clock->advance(4s);
    EXPECT_FALSE(server_gets_reinvites(h, call.callId, expected + 1, 300ms));
}

INSTANTIATE_TEST_SUITE_P(Calls, ReinviteGlareStale,
                         ::testing::Values(StaleRetryRow{"TheCallEnds", true},
                                           StaleRetryRow{"ANewerOfferGoes", false}),
                         netphone::test::RowName());

// What holds an INVITE transaction of the dialog open when our re-INVITE is due again after
// a 491 (RFC 3261 14.1): the far end's re-INVITE that came during our wait.
enum class OpenInvite {
    TheirsUnanswered,     // it waits for our final answer
    OurOkUnacknowledged,  // our 2xx to it waits for its ACK
};

struct OpenInviteRow {
    const char* name;
    OpenInvite open;
};

void PrintTo(const OpenInviteRow& row, std::ostream* os) { *os << row.name; }

class ReinviteGlareOpenInvite : public ::testing::TestWithParam<OpenInviteRow> {};

TEST_P(ReinviteGlareOpenInvite, OurReInviteGoesAgainOnlyOnceNoInviteTransactionIsOpen) {
    const OpenInviteRow& row = GetParam();
    auto clock = std::make_shared<platform::ManualClock>();
    ua::Config config = driven_by(clock);
    // Long enough that neither the stack's own answer to a request left unanswered nor the
    // end of our 2xx's retransmissions comes within the clock's moves below.
    config.t1Ms = 200;
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    const GlareCall call = outgoing_call(h);
    ASSERT_GT(call.did, 0);
    h.server.scriptOnce("re-INVITE", answered_with(491));
    ASSERT_GT(send_reinvite(h, call), 0);
    ASSERT_TRUE(met_491(h)) << h.trace.all();

    operator_sim::SipCallSettings calls = h.server.calls();
    calls.ackAnswers = row.open != OpenInvite::OurOkUnacknowledged;
    h.server.setCalls(calls);
    const auto theirs = h.server.sendHold(call.callId);
    ASSERT_TRUE(theirs.sent);
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite);
    const auto answerTheirs = [&] {
        ua::MessagePtr ok;
        ASSERT_EQ(h.engine.callBuildAnswer(reinvite->tid, 200, ok), 0);
        set_offer(ok.get());
        ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, std::move(ok)), 0);
    };
    if (row.open == OpenInvite::OurOkUnacknowledged) {
        answerTheirs();
        ASSERT_TRUE(h.server.waitForAnswer(call.callId, "INVITE", 200, 5s));
    }

    clock->advance(4s);
    EXPECT_FALSE(server_gets_reinvites(h, call.callId, 2, 300ms))
        << "sent again while an INVITE transaction was open";

    if (row.open == OpenInvite::OurOkUnacknowledged) {
        // The far end acknowledges our 2xx as it comes again.
        calls.ackAnswers = true;
        h.server.setCalls(calls);
        clock->advance(1s);
    } else {
        answerTheirs();
    }
    ASSERT_TRUE(server_gets_reinvites(h, call.callId, 2, 5s))
        << "not sent again once the transaction ended";
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallAnswered));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReinviteGlareOpenInvite,
    ::testing::Values(OpenInviteRow{"TheFarEndsReInviteUnanswered", OpenInvite::TheirsUnanswered},
                      OpenInviteRow{"OurOkToItUnacknowledged", OpenInvite::OurOkUnacknowledged}),
    netphone::test::RowName());

// Whether the server receives an answer of at least that status to its INVITE of that CSeq.
bool server_gets_invite_answer(const EngineHarness& h, const std::string& callId, int cseq,
                               int minStatus) {
    return h.server.waitFor(
        [&](const auto& records) {
            for (const auto& record : records)
                if (record.callId == callId && record.cseqMethod == "INVITE" &&
                    record.cseqNumber == cseq && record.status >= minStatus)
                    return true;
            return false;
        },
        5s);
}

// The far end's second re-INVITE while its first waits for our final answer (RFC 3261 14.2).
TEST(ReinviteGlare, AReInviteOverlappingTheFarEndsUnansweredOneIsAnswered500WithRetryAfter) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const GlareCall call = incoming_call(h);
    ASSERT_GT(call.did, 0);
    const auto first = h.server.sendHold(call.callId);
    ASSERT_TRUE(first.sent);
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite);

    const auto second = h.server.sendHold(call.callId, false);
    ASSERT_TRUE(second.sent);
    ASSERT_TRUE(server_gets_invite_answer(h, call.callId, second.cseq, 200));
    for (const auto& answer : h.server.answers(call.callId, "INVITE")) {
        if (answer.cseqNumber != second.cseq) continue;
        EXPECT_EQ(answer.status, 500);
        const std::string retryAfter = wire_header(answer.text, "Retry-After");
        ASSERT_FALSE(retryAfter.empty()) << answer.text;
        EXPECT_GE(std::stoi(retryAfter), 0);
        EXPECT_LE(std::stoi(retryAfter), 10);
    }
    EXPECT_EQ(h.countEvents(ua::EventCallReinvite), 0) << "the second reached the layer above";

    // The first keeps its place: its 200 is the call's, with our Contact.
    ua::MessagePtr ok;
    ASSERT_EQ(h.engine.callBuildAnswer(reinvite->tid, 200, ok), 0);
    set_offer(ok.get());
    ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, std::move(ok)), 0);
    ASSERT_TRUE(server_gets_invite_answer(h, call.callId, first.cseq, 200));
    for (const auto& answer : h.server.answers(call.callId, "INVITE")) {
        if (answer.cseqNumber != first.cseq || answer.status != 200) continue;
        EXPECT_NE(wire_header(answer.text, "Contact"), "") << answer.text;
    }
    EXPECT_TRUE(h.nextEventOfType(ua::EventCallAck)) << "the first's 2xx is acknowledged";
}

}  // namespace
