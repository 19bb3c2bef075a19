// Whose datagrams the stack takes besides the configured server's: a dialog's far end that the
// server's answer names in its Contact (another address, as behind a server that relays) is
// heard for that dialog's requests while it lives, and for nothing else; a neighbour on the
// same host, a new call from the far end and anything after the dialog ended are a stranger's;
// a 2xx to our INVITE after the far end ended the ringing call is acknowledged and hung up. The
// far end and the strangers are local SIP servers sending hand-built messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/voip/signalling/ua/EngineHarness.h"
#include "tests/voip/signalling/ua/FarEndRequests.h"
#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;
using operator_sim::SipServer;
using ua_test::EngineHarness;
using ua_test::FarEndDialog;
using ua_test::request_text;

// How the configured server's answer names the far end in its Contact.
enum class FarEndName {
    Address,   // 127.0.0.1:<port>
    NoPort,    // 127.0.0.1, so the far end is at 5060
    HostName,  // localhost:<port>
};

// The request text with the top Via branch of another request.
std::string with_branch_of(std::string text, const std::string& other) {
    const auto branch_at = [](const std::string& t) {
        const std::size_t at = t.find(";branch=");
        return std::make_pair(at, t.find("\r\n", at) - at);
    };
    const auto [at, length] = branch_at(text);
    const auto [otherAt, otherLength] = branch_at(other);
    return text.replace(at, length, other.substr(otherAt, otherLength));
}

// An engine whose configured server is the local operator's, with a far end and a neighbour
// (the far end's host, another port) beside it.
class DialogPeerTest : public ::testing::Test {
protected:
    explicit DialogPeerTest(ua::Config config = netphone::test::shortUserAgentTimers())
        : h(config) {}

    void SetUp() override {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(neighbour.start(0, "127.0.0.1"));
        ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
    }

    // Starts the far end (at 5060 for a Contact without port); false when that port is taken.
    bool startFarEnd(FarEndName name) {
        return farEnd.start(name == FarEndName::NoPort ? 5060 : 0, "127.0.0.1");
    }

    std::string farEndContact(FarEndName name, const std::string& user) const {
        const std::string port = ":" + std::to_string(farEnd.port());
        switch (name) {
            case FarEndName::Address:
                return "<sip:" + user + "@127.0.0.1" + port + ">";
            case FarEndName::NoPort:
                return "<sip:" + user + "@127.0.0.1>";
            case FarEndName::HostName:
                return "<sip:" + user + "@localhost" + port + ">";
        }
        return {};
    }

    // An outgoing call through the configured server, whose 200 names the far end; the ACK
    // goes there.
    FarEndDialog establishCall(FarEndName name) {
        return establishCall(farEndContact(name, "operator"), farEnd, false);
    }

    // The same with the far end named by that Contact (where the ACK is awaited), after the
    // server's own 180 when asked.
    FarEndDialog establishCall(const std::string& contact, const SipServer& acknowledged,
                               bool ringingFromTheServer) {
        SipAnswerScript trying;
        trying.status = 100;
        SipAnswerScript ringing;
        ringing.status = 180;
        ringing.headers = {{"Contact", "<sip:operator@" + source(h.server) + ">"}};
        SipAnswerScript ok;
        ok.withSdp = true;
        ok.headers = {{"Contact", contact}};
        std::vector<SipAnswerScript> answers{trying};
        if (ringingFromTheServer) answers.push_back(ringing);
        answers.push_back(ok);
        if (!placeCallUntil(answers, ua::EventCallAnswered)) return {};
        ua::MessagePtr ack;
        EXPECT_EQ(h.engine.callBuildAck(did, ack), 0);
        EXPECT_EQ(h.engine.callSendAck(did, std::move(ack)), 0);
        EXPECT_TRUE(acknowledged.waitForRequests("ACK", 1, 5s)) << "the ACK goes to the far end";
        ua::CallDialogIds ids;
        EXPECT_TRUE(h.engine.callDialogIds(cid, ids));
        return FarEndDialog{ids.callId, ids.remoteTag, ids.localTag};
    }

    // Places a call through the configured server, whose INVITE gets those answers: the call's
    // event of that type (null when none came), whose dialog is the call's from then on.
    ua::EventPtr placeCallUntil(const std::vector<SipAnswerScript>& answers, int type) {
        h.server.scriptOnce("INVITE", SipScript{"", answers});
        cid = h.placeCall();
        EXPECT_GT(cid, 0);
        if (cid <= 0) return nullptr;
        ua::EventPtr event = h.nextEventOfType(type);
        EXPECT_TRUE(event);
        if (event) did = event->did;
        return event;
    }

    // An incoming call: the configured server's INVITE names the far end in its Contact; our
    // 200 is acknowledged by the far end.
    FarEndDialog receiveCall() {
        const std::string callId = "incoming-" + std::to_string(h.engine.boundPort());
        h.server.sendText(request_text(h, "INVITE", h.server.port(),
                                       FarEndDialog{callId, "far-tag", ""}, 1, "", farEnd.port()),
                          "127.0.0.1", h.engine.boundPort());
        ua::EventPtr invite = h.nextEventOfType(ua::EventCallInvite);
        EXPECT_TRUE(invite);
        if (!invite) return {};
        cid = invite->cid;
        did = invite->did;
        EXPECT_EQ(h.engine.callSendAnswer(invite->tid, 200, nullptr), 0);
        ua::CallDialogIds ids;
        EXPECT_TRUE(h.engine.callDialogIds(cid, ids));
        const FarEndDialog dialog{ids.callId, ids.remoteTag, ids.localTag};
        farEnd.sendText(request_text(h, "ACK", farEnd.port(), dialog, 1), "127.0.0.1",
                        h.engine.boundPort());
        EXPECT_TRUE(h.nextEventOfType(ua::EventCallAck)) << "the far end's ACK is taken";
        return dialog;
    }

    // Our re-INVITE goes to the dialog's far end, whose 200 names another one.
    void reInviteAnsweredNaming(SipServer& answering, const SipServer& named) {
        SipAnswerScript ok;
        ok.withSdp = true;
        ok.headers = {{"Contact", "<sip:operator@" + source(named) + ">"}};
        answering.scriptOnce("re-INVITE", SipScript{"", {ok}});
        ua::MessagePtr reinvite;
        ASSERT_EQ(h.engine.callBuildRequest(did, "INVITE", reinvite), 0);
        osip_message_set_content_type(reinvite.get(), "application/sdp");
        osip_message_set_body(reinvite.get(), ua_test::kG729Offer,
                              std::strlen(ua_test::kG729Offer));
        ASSERT_GT(h.engine.callSendRequest(did, std::move(reinvite)), 0);
        ASSERT_TRUE(h.nextEventOfType(ua::EventCallAnswered)) << h.trace.all();
    }

    // An outgoing call through the configured server, left ringing: its 180 names the far end,
    // and no final answer follows.
    FarEndDialog ringingCall() {
        SipAnswerScript trying;
        trying.status = 100;
        SipAnswerScript ringing;
        ringing.status = 180;
        ringing.headers = {{"Contact", farEndContact(FarEndName::Address, "operator")}};
        if (!placeCallUntil({trying, ringing}, ua::EventCallRinging)) return {};
        ua::CallDialogIds ids;
        EXPECT_TRUE(h.engine.callDialogIds(cid, ids));
        return FarEndDialog{ids.callId, ids.remoteTag, ids.localTag};
    }

    // A presence subscription through the configured server, whose answer grants that many
    // seconds and names the far end in its Contact.
    FarEndDialog subscribeThroughServer(int granted) {
        SipAnswerScript ok;
        ok.headers = {{"Expires", std::to_string(granted)},
                      {"Contact", farEndContact(FarEndName::Address, "presence")}};
        h.server.scriptOnce("SUBSCRIBE", SipScript{"", {ok}});
        ua::MessagePtr subscribe;
        EXPECT_EQ(h.engine.subscriptionBuildInitial(
                      subscribe, "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">",
                      h.identity(), "", "presence", 600),
                  0);
        sid = h.engine.subscriptionSendInitial(std::move(subscribe));
        EXPECT_GT(sid, 0);
        ua::EventPtr answered = h.nextEventOfType(ua::EventSubscriptionAnswered);
        EXPECT_TRUE(answered && answered->request && answered->response);
        if (!answered || !answered->request || !answered->response) return {};
        did = answered->did;
        return FarEndDialog{ua::call_id_of(answered->request.get()),
                            ua::to_tag(answered->response.get()),
                            ua::from_tag(answered->request.get())};
    }

    // An OPTIONS to the configured server and its answer: every datagram sent to the engine
    // before it has been read by then.
    void roundTrip() {
        ua::MessagePtr options;
        ASSERT_EQ(h.engine.buildOptions(options, h.serverUri(), h.identity(), ""), 0);
        ASSERT_GT(h.engine.sendRequest(std::move(options)), 0);
        ASSERT_TRUE(h.nextEventOfType(ua::EventMessageAnswered));
    }

    // The statuses of the engine's answers among what the sender received, to that Call-ID.
    static std::vector<int> answerStatuses(const SipServer& sender, const std::string& callId) {
        std::vector<int> statuses;
        for (const auto& record : sender.datagrams())
            if (record.status > 0 && record.callId == callId) statuses.push_back(record.status);
        return statuses;
    }

    static std::string source(const SipServer& sender) {
        return "127.0.0.1:" + std::to_string(sender.port());
    }

    bool ignoredAsAStranger(const SipServer& sender) const {
        return h.trace.contains("Datagram from " + source(sender) +
                                " ignored: not a configured SIP server");
    }

    // The engine's answers among the records, to requests of that Call-ID.
    static std::size_t answersIn(const std::vector<operator_sim::SipDatagramRecord>& records,
                                 const std::string& callId) {
        std::size_t found = 0;
        for (const auto& record : records) found += record.status > 0 && record.callId == callId;
        return found;
    }
    static std::size_t answersTo(const SipServer& sender, const std::string& callId) {
        return answersIn(sender.datagrams(), callId);
    }
    static bool waitForAnswers(const SipServer& sender, const std::string& callId,
                               std::size_t count) {
        return sender.waitFor(
            [&](const auto& records) { return answersIn(records, callId) >= count; }, 5s);
    }

    EngineHarness h;
    SipServer farEnd;
    SipServer neighbour;
    SipServer formerFarEnd;  // the far end before a move
    int cid = -1;
    int did = -1;
    int sid = -1;
};

// --- A live call's far end -----------------------------------------------------------------

enum class Sender { FarEnd, Neighbour, FormerFarEnd };
enum class Request { InDialogInfo, OutOfDialogOptions, AnotherDialogsInfo, NewInvite };
// How the far end came to be the dialog's.
enum class CallSetup {
    AnsweredNamingIt,           // the server's 200 to our INVITE names it
    RungByTheServerFirst,       // the server's 180 names the server, its 200 the far end
    IncomingNamingIt,           // the server's INVITE names it
    NamedByOurReInvitesAnswer,  // the 200 to our re-INVITE (to a former far end) names it
    // The same after the former far end sent a request in the dialog.
    NamedByOurReInvitesAnswerAfterTheFormersRequest,
};

struct PeerCase {
    const char* name;
    FarEndName farEndName;
    Sender sender;
    Request request;
    bool taken;
    CallSetup setup = CallSetup::AnsweredNamingIt;
};

void PrintTo(const PeerCase& row, std::ostream* os) { *os << row.name; }

class LiveCallPeerTest : public DialogPeerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(LiveCallPeerTest, OnlyTheCallsOwnRequestsFromItsFarEndAreTaken) {
    const PeerCase& row = GetParam();
    if (!startFarEnd(row.farEndName)) GTEST_SKIP() << "port 5060 is taken on this host";
    FarEndDialog dialog;
    switch (row.setup) {
        case CallSetup::AnsweredNamingIt:
            dialog = establishCall(row.farEndName);
            break;
        case CallSetup::RungByTheServerFirst:
            dialog = establishCall(farEndContact(row.farEndName, "operator"), farEnd, true);
            break;
        case CallSetup::IncomingNamingIt:
            dialog = receiveCall();
            break;
        case CallSetup::NamedByOurReInvitesAnswer:
            ASSERT_TRUE(formerFarEnd.start(0, "127.0.0.1"));
            dialog =
                establishCall("<sip:operator@" + source(formerFarEnd) + ">", formerFarEnd, false);
            ASSERT_NO_FATAL_FAILURE(reInviteAnsweredNaming(formerFarEnd, farEnd));
            break;
        case CallSetup::NamedByOurReInvitesAnswerAfterTheFormersRequest:
            ASSERT_TRUE(formerFarEnd.start(0, "127.0.0.1"));
            dialog =
                establishCall("<sip:operator@" + source(formerFarEnd) + ">", formerFarEnd, false);
            ASSERT_TRUE(
                formerFarEnd.sendText(request_text(h, "INFO", formerFarEnd.port(), dialog, 5),
                                      "127.0.0.1", h.engine.boundPort()));
            ASSERT_TRUE(h.nextEventOfType(ua::EventCallMessageNew)) << h.trace.all();
            ASSERT_NO_FATAL_FAILURE(reInviteAnsweredNaming(formerFarEnd, farEnd));
            break;
    }
    ASSERT_FALSE(dialog.callId.empty());
    SipServer& sender = row.sender == Sender::FarEnd         ? farEnd
                        : row.sender == Sender::FormerFarEnd ? formerFarEnd
                                                             : neighbour;

    FarEndDialog sent = dialog;
    std::string method = "INFO";
    switch (row.request) {
        case Request::InDialogInfo:
            break;
        case Request::OutOfDialogOptions:
            method = "OPTIONS";
            sent = FarEndDialog{"out-of-dialog-" + dialog.callId, "far-tag", ""};
            break;
        case Request::AnotherDialogsInfo:
            sent.callId = "another-" + dialog.callId;
            break;
        case Request::NewInvite:
            method = "INVITE";
            sent = FarEndDialog{"new-call-" + dialog.callId, "far-tag", ""};
            break;
    }
    ASSERT_TRUE(sender.sendText(request_text(h, method, sender.port(), sent, 7), "127.0.0.1",
                                h.engine.boundPort()));

    if (row.taken) {
        ua::EventPtr info = h.nextEventOfType(ua::EventCallMessageNew);
        ASSERT_TRUE(info) << h.trace.all();
        EXPECT_EQ(info->cid, cid);
        EXPECT_FALSE(ignoredAsAStranger(sender));
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_TRUE(ignoredAsAStranger(sender)) << h.trace.all();
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallInvite), 0);
    EXPECT_EQ(h.countEvents(ua::EventMessageNew), 0);
    EXPECT_EQ(answersTo(sender, sent.callId), 0u) << "nothing answers a stranger";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LiveCallPeerTest,
    ::testing::Values(
        PeerCase{"FarEndsRequestInTheDialog", FarEndName::Address, Sender::FarEnd,
                 Request::InDialogInfo, true},
        PeerCase{"FarEndNamedWithoutPortIsHeardAt5060", FarEndName::NoPort, Sender::FarEnd,
                 Request::InDialogInfo, true},
        PeerCase{"FarEndNamedByAHostName", FarEndName::HostName, Sender::FarEnd,
                 Request::InDialogInfo, true},
        PeerCase{"NeighbourOnTheFarEndsHostWithTheDialogsIds", FarEndName::Address,
                 Sender::Neighbour, Request::InDialogInfo, false},
        PeerCase{"FarEndsRequestOutsideAnyDialog", FarEndName::Address, Sender::FarEnd,
                 Request::OutOfDialogOptions, false},
        PeerCase{"FarEndsRequestOfAnotherDialog", FarEndName::Address, Sender::FarEnd,
                 Request::AnotherDialogsInfo, false},
        PeerCase{"FarEndsNewInvite", FarEndName::Address, Sender::FarEnd, Request::NewInvite,
                 false},
        PeerCase{"FarEndNamedByTheAnswerAfterTheServersRinging", FarEndName::Address,
                 Sender::FarEnd, Request::InDialogInfo, true, CallSetup::RungByTheServerFirst},
        PeerCase{"FarEndOfAnIncomingCall", FarEndName::Address, Sender::FarEnd,
                 Request::InDialogInfo, true, CallSetup::IncomingNamingIt},
        PeerCase{"NeighbourOfAnIncomingCallsFarEnd", FarEndName::Address, Sender::Neighbour,
                 Request::InDialogInfo, false, CallSetup::IncomingNamingIt},
        PeerCase{"FarEndNamedByOurReInvitesAnswer", FarEndName::Address, Sender::FarEnd,
                 Request::InDialogInfo, true, CallSetup::NamedByOurReInvitesAnswer},
        // Where a request of the far end came from is its until the dialog ends, though the
        // target moved: its copies and the ACK of its re-INVITE come from there.
        PeerCase{"FormerFarEndThatSentARequestBeforeOurReInviteMovedTheTarget", FarEndName::Address,
                 Sender::FormerFarEnd, Request::InDialogInfo, true,
                 CallSetup::NamedByOurReInvitesAnswerAfterTheFormersRequest},
        PeerCase{"FormerFarEndThatSentNothingBeforeOurReInviteMovedTheTarget", FarEndName::Address,
                 Sender::FormerFarEnd, Request::InDialogInfo, false,
                 CallSetup::NamedByOurReInvitesAnswer}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// The check compares addresses: strangers' datagrams during a call whose far end is named by a
// host name cost no name look-up, however many come.
TEST_F(DialogPeerTest, StrangersDuringACallWithAFarEndNamedByAHostNameCostNoLookUp) {
    ASSERT_TRUE(startFarEnd(FarEndName::HostName));
    const FarEndDialog dialog = establishCall(FarEndName::HostName);
    ASSERT_FALSE(dialog.callId.empty());
    const std::uint64_t before = ua::resolver_name_lookups();

    for (int cseq = 10; cseq < 40; ++cseq) {
        ASSERT_TRUE(neighbour.sendText(request_text(h, "INFO", neighbour.port(), dialog, cseq),
                                       "127.0.0.1", h.engine.boundPort()));
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(ua::resolver_name_lookups(), before);
    EXPECT_TRUE(ignoredAsAStranger(neighbour));
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
}

// --- Answers and ACKs from the far end ------------------------------------------------------

struct SourceCase {
    const char* name;
    Sender sender;
    bool taken;
};

void PrintTo(const SourceCase& row, std::ostream* os) { *os << row.name; }

std::string source_case_name(const ::testing::TestParamInfo<SourceCase>& info) {
    return info.param.name;
}

// The answer to our INFO inside the call is taken from where the INFO went, port included.
class InDialogAnswerSourceTest : public DialogPeerTest,
                                 public ::testing::WithParamInterface<SourceCase> {};

TEST_P(InDialogAnswerSourceTest, TheAnswerIsTakenOnlyFromWhereTheRequestWent) {
    const SourceCase& row = GetParam();
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    farEnd.scriptOnce("INFO", SipScript{"", {}});
    ua::MessagePtr info;
    ASSERT_EQ(h.engine.callBuildRequest(did, "INFO", info), 0);
    ASSERT_GT(h.engine.callSendRequest(did, std::move(info)), 0);
    ASSERT_TRUE(farEnd.waitForRequests("INFO", 1, 5s));
    const std::string answer =
        SipServer::buildAnswer(farEnd.requests("INFO").front().text, SipAnswerScript{}, "");
    SipServer& sender = row.sender == Sender::FarEnd ? farEnd : neighbour;
    ASSERT_TRUE(sender.sendText(answer, "127.0.0.1", h.engine.boundPort()));

    if (row.taken) {
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallMessageAnswered);
        ASSERT_TRUE(answered) << h.trace.all();
        EXPECT_EQ(ua_test::status_of(answered), 200);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventCallMessageAnswered), 0);
    EXPECT_TRUE(ignoredAsAStranger(sender)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Rows, InDialogAnswerSourceTest,
                         ::testing::Values(SourceCase{"FromTheFarEnd", Sender::FarEnd, true},
                                           SourceCase{"FromANeighbourOnItsHost", Sender::Neighbour,
                                                      false}),
                         source_case_name);

// The far end sends the 2xx to our INVITE again (our ACK was lost): ours is sent again. A 2xx
// of another dialog from the same far end is a stranger's: no ACK, no BYE for it.
struct Resent2xxCase {
    const char* name;
    bool ourDialog;
};

void PrintTo(const Resent2xxCase& row, std::ostream* os) { *os << row.name; }

class FarEndsResent2xxTest : public DialogPeerTest,
                             public ::testing::WithParamInterface<Resent2xxCase> {};

TEST_P(FarEndsResent2xxTest, OnlyTheDialogsOwn2xxIsAcknowledgedAgain) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    std::string ok;
    for (const auto& record : h.server.sentDatagrams())
        if (record.status == 200 && record.cseqMethod == "INVITE") ok = record.text;
    ASSERT_FALSE(ok.empty());
    const std::string callId = GetParam().ourDialog ? dialog.callId : "another-" + dialog.callId;
    if (!GetParam().ourDialog) {
        for (std::size_t at = ok.find(dialog.callId); at != std::string::npos;
             at = ok.find(dialog.callId, at + callId.size())) {
            ok.replace(at, dialog.callId.size(), callId);
        }
    }
    ASSERT_TRUE(farEnd.sendText(ok, "127.0.0.1", h.engine.boundPort()));

    if (GetParam().ourDialog) {
        EXPECT_TRUE(farEnd.waitForRequests("ACK", 2, 5s)) << h.trace.all();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
    std::size_t sentForIt = 0;
    for (const auto& record : farEnd.requests()) sentForIt += record.callId == callId;
    EXPECT_EQ(sentForIt, 0u) << "no ACK, no BYE";
}

INSTANTIATE_TEST_SUITE_P(Rows, FarEndsResent2xxTest,
                         ::testing::Values(Resent2xxCase{"OfOurDialog", true},
                                           Resent2xxCase{"OfAnotherDialog", false}),
                         [](const ::testing::TestParamInfo<Resent2xxCase>& info) {
                             return std::string(info.param.name);
                         });

// The far end's re-INVITE moves its Contact to another port; the ACK of our 200 may come from
// where the re-INVITE came from or from the new Contact, never from a neighbour.
enum class AckFrom { TheReInvitesSource, TheNewContact, ANeighbour };

void PrintTo(AckFrom from, std::ostream* os) {
    *os << (from == AckFrom::TheReInvitesSource ? "TheReInvitesSource"
            : from == AckFrom::TheNewContact    ? "TheNewContact"
                                                : "ANeighbour");
}

class FarEndsReInviteAckTest : public DialogPeerTest,
                               public ::testing::WithParamInterface<AckFrom> {};

TEST_P(FarEndsReInviteAckTest, TheAckIsTakenFromWhereTheReInviteCameOrFromItsNewContact) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    SipServer moved;
    ASSERT_TRUE(moved.start(0, "127.0.0.1"));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    ASSERT_TRUE(
        farEnd.sendText(request_text(h, "INVITE", farEnd.port(), dialog, 8, "", moved.port()),
                        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite) << h.trace.all();
    ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, nullptr), 0);
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));

    SipServer& sender = GetParam() == AckFrom::TheReInvitesSource ? farEnd
                        : GetParam() == AckFrom::TheNewContact    ? moved
                                                                  : neighbour;
    ASSERT_TRUE(sender.sendText(request_text(h, "ACK", sender.port(), dialog, 8), "127.0.0.1",
                                h.engine.boundPort()));
    if (GetParam() != AckFrom::ANeighbour) {
        EXPECT_TRUE(h.nextEventOfType(ua::EventCallAck)) << h.trace.all();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventCallAck), 0);
    EXPECT_TRUE(ignoredAsAStranger(neighbour)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Rows, FarEndsReInviteAckTest,
                         ::testing::Values(AckFrom::TheReInvitesSource, AckFrom::TheNewContact,
                                           AckFrom::ANeighbour),
                         [](const ::testing::TestParamInfo<AckFrom>& info) {
                             switch (info.param) {
                                 case AckFrom::TheReInvitesSource:
                                     return std::string("FromTheReInvitesSource");
                                 case AckFrom::TheNewContact:
                                     return std::string("FromTheNewContact");
                                 case AckFrom::ANeighbour:
                                     return std::string("FromANeighbour");
                             }
                             return std::string();
                         });

// --- Requests sent again ---------------------------------------------------------------------

// The far end's BYE is answered; its copies (our 200 was lost) are answered again from where
// the first came, while the BYE's transaction lives, and from nowhere else.
class FarEndsResentByeTest : public DialogPeerTest,
                             public ::testing::WithParamInterface<SourceCase> {};

TEST_P(FarEndsResentByeTest, ACopyIsAnsweredAgainOnlyFromWhereTheFirstCame) {
    const SourceCase& row = GetParam();
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    const std::string bye = request_text(h, "BYE", farEnd.port(), dialog, 9);
    ASSERT_TRUE(farEnd.sendText(bye, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed));
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));

    SipServer& sender = row.sender == Sender::FarEnd ? farEnd : neighbour;
    ASSERT_TRUE(sender.sendText(bye, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(sender.sendText(bye, "127.0.0.1", h.engine.boundPort()));
    if (row.taken) {
        ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 3)) << h.trace.all();
        EXPECT_EQ(answerStatuses(farEnd, dialog.callId), (std::vector<int>{200, 200, 200}));
    } else {
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_EQ(answersTo(neighbour, dialog.callId), 0u);
        EXPECT_TRUE(ignoredAsAStranger(neighbour)) << h.trace.all();
    }
    EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0) << "a copy ends nothing again";
}

INSTANTIATE_TEST_SUITE_P(Rows, FarEndsResentByeTest,
                         ::testing::Values(SourceCase{"FromTheFarEnd", Sender::FarEnd, true},
                                           SourceCase{"FromANeighbourOnItsHost", Sender::Neighbour,
                                                      false}),
                         source_case_name);

// Both ends hang up at once: the far end's BYE, crossing ours that it leaves unanswered, is
// answered.
TEST_F(DialogPeerTest, AFarEndsByeCrossingOursIsAnswered) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    farEnd.scriptAlways("BYE", SipScript{"", {}});
    ASSERT_EQ(h.engine.callTerminate(cid, did), 0);
    ASSERT_TRUE(farEnd.waitForRequests("BYE", 1, 5s));

    ASSERT_TRUE(farEnd.sendText(request_text(h, "BYE", farEnd.port(), dialog, 9), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 1)) << h.trace.all();
    EXPECT_EQ(answerStatuses(farEnd, dialog.callId).front(), 200);
}

// The notifier's NOTIFY that ended the subscription comes again (our 200 was lost): answered
// again though the subscription has left the stack, and reported once.
TEST_F(DialogPeerTest, ANotifiersClosingNotifySentAgainIsAnsweredAgain) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = subscribeThroughServer(600);
    ASSERT_FALSE(dialog.callId.empty());
    const std::string closing =
        request_text(h, "NOTIFY", farEnd.port(), dialog, 1,
                     "Event: presence\r\nSubscription-State: terminated;reason=noresource\r\n");
    ASSERT_TRUE(farEnd.sendText(closing, "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr ended = h.nextEventOfType(ua::EventSubscriptionNotify);
    ASSERT_TRUE(ended) << h.trace.all();
    EXPECT_EQ(ended->subscriptionStatus, ua::SubscriptionStatusTerminated);
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));

    ASSERT_TRUE(farEnd.sendText(closing, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 2)) << h.trace.all();
    EXPECT_EQ(answerStatuses(farEnd, dialog.callId), (std::vector<int>{200, 200}));
    EXPECT_EQ(h.countEvents(ua::EventSubscriptionNotify), 0);
}

// The far end sends its INVITE again (it took our 2xx as lost, or its Timer A fired while the 2xx
// travelled): the copy gets that 2xx again, before and after the ACK, and changes nothing.
enum class Copied { TheInitialInvite, AReInvite };

struct InviteCopyCase {
    const char* name;
    Copied copied;
    bool afterTheAck;
};

void PrintTo(const InviteCopyCase& row, std::ostream* os) { *os << row.name; }

class FarEndsInviteCopyTest : public DialogPeerTest,
                              public ::testing::WithParamInterface<InviteCopyCase> {
protected:
    // Production timers: our 2xx is sent again only after 500 ms, so the copy's answer is
    // the second 2xx.
    FarEndsInviteCopyTest() : DialogPeerTest(ua::Config{}) {}

    // The final answers to INVITEs of the Call-ID among the records.
    static std::vector<operator_sim::SipDatagramRecord> finalInviteAnswers(
        const std::vector<operator_sim::SipDatagramRecord>& records, const std::string& callId) {
        std::vector<operator_sim::SipDatagramRecord> finals;
        for (const auto& record : records)
            if (record.status >= 200 && record.callId == callId && record.cseqMethod == "INVITE")
                finals.push_back(record);
        return finals;
    }
    static bool waitForFinalAnswers(const SipServer& sender, const std::string& callId,
                                    std::size_t count) {
        return sender.waitFor(
            [&](const auto& records) {
                return finalInviteAnswers(records, callId).size() >= count;
            },
            5s);
    }
};

TEST_P(FarEndsInviteCopyTest, TheCopyGetsThe2xxAgainAndChangesNothing) {
    const InviteCopyCase& row = GetParam();
    SipServer* sender = &h.server;
    FarEndDialog dialog;
    std::string invite;
    int cseq = 1;
    if (row.copied == Copied::TheInitialInvite) {
        dialog = FarEndDialog{"copied-" + std::to_string(h.engine.boundPort()), "far-tag", ""};
        invite = request_text(h, "INVITE", h.server.port(), dialog, cseq);
        ASSERT_TRUE(h.server.sendText(invite, "127.0.0.1", h.engine.boundPort()));
        ua::EventPtr incoming = h.nextEventOfType(ua::EventCallInvite);
        ASSERT_TRUE(incoming) << h.trace.all();
        cid = incoming->cid;
        ASSERT_EQ(h.engine.callSendAnswer(incoming->tid, 200, nullptr), 0);
        ua::CallDialogIds ids;
        ASSERT_TRUE(h.engine.callDialogIds(cid, ids));
        dialog.ourTag = ids.localTag;
    } else {
        ASSERT_TRUE(startFarEnd(FarEndName::Address));
        dialog = establishCall(FarEndName::Address);
        ASSERT_FALSE(dialog.callId.empty());
        sender = &farEnd;
        cseq = 8;
        invite = request_text(h, "INVITE", farEnd.port(), dialog, cseq);
        ASSERT_TRUE(farEnd.sendText(invite, "127.0.0.1", h.engine.boundPort()));
        ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
        ASSERT_TRUE(reinvite) << h.trace.all();
        ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, nullptr), 0);
    }
    ASSERT_TRUE(waitForFinalAnswers(*sender, dialog.callId, 1));
    if (row.afterTheAck) {
        ASSERT_TRUE(sender->sendText(request_text(h, "ACK", sender->port(), dialog, cseq),
                                     "127.0.0.1", h.engine.boundPort()));
        ASSERT_TRUE(h.nextEventOfType(ua::EventCallAck)) << h.trace.all();
    }

    ASSERT_TRUE(sender->sendText(invite, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(waitForFinalAnswers(*sender, dialog.callId, 2)) << h.trace.all();
    const auto finals = finalInviteAnswers(sender->datagrams(), dialog.callId);
    for (const auto& answer : finals) EXPECT_EQ(answer.text, finals.front().text);
    EXPECT_EQ(finals.front().status, 200);
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventCallInvite), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallReinvite), 0);
    ua::CallDialogIds ids;
    ASSERT_TRUE(h.engine.callDialogIds(cid, ids));
    EXPECT_FALSE(ids.ending);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FarEndsInviteCopyTest,
    ::testing::Values(InviteCopyCase{"TheInitialInviteWhileIts2xxIsSentAgain",
                                     Copied::TheInitialInvite, false},
                      InviteCopyCase{"TheInitialInviteAfterItsAck", Copied::TheInitialInvite, true},
                      InviteCopyCase{"AReInviteWhileIts2xxIsSentAgain", Copied::AReInvite, false},
                      InviteCopyCase{"AReInviteAfterItsAck", Copied::AReInvite, true}),
    [](const ::testing::TestParamInfo<InviteCopyCase>& info) {
        return std::string(info.param.name);
    });

// Only the same CSeq and branch make a copy: a new re-INVITE that reuses the answered one's
// CSeq is refused 500, one that reuses its branch with the next CSeq is a re-INVITE of its own.
TEST_F(DialogPeerTest, AReInviteReusingTheAnsweredOnesCSeqOrBranchIsNoCopy) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    const std::string answered = request_text(h, "INVITE", farEnd.port(), dialog, 8);
    ASSERT_TRUE(farEnd.sendText(answered, "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
    ASSERT_TRUE(reinvite) << h.trace.all();
    ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, nullptr), 0);
    ASSERT_TRUE(farEnd.sendText(request_text(h, "ACK", farEnd.port(), dialog, 8), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallAck)) << h.trace.all();

    ASSERT_TRUE(farEnd.sendText(request_text(h, "INVITE", farEnd.port(), dialog, 8), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 2)) << h.trace.all();
    EXPECT_EQ(answerStatuses(farEnd, dialog.callId).back(), 500);

    ASSERT_TRUE(farEnd.sendText(
        with_branch_of(request_text(h, "INVITE", farEnd.port(), dialog, 9), answered), "127.0.0.1",
        h.engine.boundPort()));
    EXPECT_TRUE(h.nextEventOfType(ua::EventCallReinvite)) << h.trace.all();
}

// --- After the call -----------------------------------------------------------------------

enum class HungUpBy { Us, TheFarEnd, UsWhileItRang };

void PrintTo(HungUpBy by, std::ostream* os) {
    *os << (by == HungUpBy::Us ? "Us" : by == HungUpBy::TheFarEnd ? "TheFarEnd" : "UsWhileItRang");
}

class EndedCallPeerTest : public DialogPeerTest, public ::testing::WithParamInterface<HungUpBy> {
protected:
    // Production timers: the ended call's transactions live on for seconds, as in service.
    EndedCallPeerTest() : DialogPeerTest(ua::Config{}) {}

    // A call with the far end, ended as the row says. While it rang, its 180 named the far
    // end and our CANCEL is left unanswered: the call is ended by us but not over yet.
    FarEndDialog endedCall() {
        SipAnswerScript ok;
        farEnd.scriptAlways("BYE", SipScript{"", {ok}});
        if (GetParam() == HungUpBy::UsWhileItRang) return cancelledWhileRinging();
        const FarEndDialog dialog = establishCall(FarEndName::Address);
        if (dialog.callId.empty()) return {};
        if (GetParam() == HungUpBy::Us) {
            EXPECT_EQ(h.engine.callTerminate(cid, did), 0);
            EXPECT_TRUE(h.nextEventOfType(ua::EventCallMessageAnswered))
                << "the BYE's answer from the far end is heard";
            return dialog;
        }
        EXPECT_TRUE(farEnd.sendText(request_text(h, "BYE", farEnd.port(), dialog, 9), "127.0.0.1",
                                    h.engine.boundPort()));
        EXPECT_TRUE(h.nextEventOfType(ua::EventCallClosed));
        EXPECT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));
        return dialog;
    }

    FarEndDialog cancelledWhileRinging() {
        h.server.scriptAlways("CANCEL", SipScript{"", {}});
        const FarEndDialog dialog = ringingCall();
        if (dialog.callId.empty()) return {};
        EXPECT_EQ(h.engine.callTerminate(cid, did), 0);
        EXPECT_TRUE(h.server.waitForRequests("CANCEL", 1, 5s));
        return dialog;
    }
};

// A new INVITE from an ended call's far end, while the call's last transactions still live,
// rings nothing and gets no answer.
TEST_P(EndedCallPeerTest, ANewInviteFromTheFarEndIsAStrangers) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = endedCall();
    ASSERT_FALSE(dialog.callId.empty());

    const FarEndDialog newCall{"new-call-" + dialog.callId, "far-tag", ""};
    ASSERT_TRUE(farEnd.sendText(request_text(h, "INVITE", farEnd.port(), newCall, 1), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventCallInvite), 0);
    EXPECT_EQ(answersTo(farEnd, newCall.callId), 0u) << "no 101, no 180";
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

// A new request of the ended call's dialog from its far end (not a copy of one already taken)
// is a stranger's too; a BYE as well: once our BYE has its answer, no BYE of the far end
// crosses it any more, though that BYE's transaction still lives.
TEST_P(EndedCallPeerTest, ANewRequestOfTheEndedDialogIsAStrangers) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = endedCall();
    ASSERT_FALSE(dialog.callId.empty());
    const int answeredBefore = static_cast<int>(answersTo(farEnd, dialog.callId));

    int cseq = 20;
    for (const char* method : {"INFO", "BYE"}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(farEnd.sendText(request_text(h, method, farEnd.port(), dialog, cseq++),
                                    "127.0.0.1", h.engine.boundPort()));
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
        EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0);
        EXPECT_EQ(static_cast<int>(answersTo(farEnd, dialog.callId)), answeredBefore);
    }
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedCallPeerTest,
                         ::testing::Values(HungUpBy::Us, HungUpBy::TheFarEnd,
                                           HungUpBy::UsWhileItRang),
                         [](const ::testing::TestParamInfo<HungUpBy>& info) {
                             switch (info.param) {
                                 case HungUpBy::Us:
                                     return std::string("HungUpByUs");
                                 case HungUpBy::TheFarEnd:
                                     return std::string("HungUpByTheFarEnd");
                                 case HungUpBy::UsWhileItRang:
                                     return std::string("CancelledByUsWhileItRang");
                             }
                             return std::string();
                         });

// --- A 2xx after the call ended -------------------------------------------------------------

// The far end hangs up while it rings (its BYE in the early dialog of its 180), and then its 200
// to our INVITE comes all the same, and again. Every 2xx to an INVITE is acknowledged (RFC 3261
// 13.2.2.4), each copy with the same ACK; the call nobody wants any more is then ended with one
// BYE, and the layer above, told the call closed, never hears it answered. The copy comes while
// our BYE still waits for its answer, or once the call has left the stack.
enum class Late2xxCopy { WhileOurByeWaits, AfterTheCallLeft };

const char* copy_name(Late2xxCopy copy) {
    return copy == Late2xxCopy::WhileOurByeWaits ? "WhileOurByeWaits" : "AfterTheCallLeft";
}

void PrintTo(Late2xxCopy copy, std::ostream* os) { *os << copy_name(copy); }

class Late2xxTest : public DialogPeerTest, public ::testing::WithParamInterface<Late2xxCopy> {};

TEST_P(Late2xxTest, IsAcknowledgedAndTheCallHungUpOnce) {
    const bool released = GetParam() == Late2xxCopy::AfterTheCallLeft;
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    SipAnswerScript ok;
    farEnd.scriptAlways("BYE", released ? SipScript{"", {ok}} : SipScript{"", {}});
    const FarEndDialog dialog = ringingCall();
    ASSERT_FALSE(dialog.callId.empty());
    ASSERT_TRUE(farEnd.sendText(request_text(h, "BYE", farEnd.port(), dialog, 2), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed)) << h.trace.all();

    const operator_sim::SipDatagramRecord invite = h.server.requests("INVITE").front();
    SipAnswerScript answered;
    answered.headers = {{"Contact", farEndContact(FarEndName::Address, "operator")}};
    const std::string late = SipServer::buildAnswer(invite.text, answered, dialog.farEndTag);
    ASSERT_TRUE(h.server.sendText(late, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(farEnd.waitForRequests("BYE", 1, 5s)) << h.trace.all();
    const auto sent = farEnd.requests();
    ASSERT_EQ(sent.front().method, "ACK") << "the 2xx is acknowledged before the BYE";
    EXPECT_EQ(sent.front().cseqNumber, invite.cseqNumber);
    EXPECT_EQ(sent.front().callId, dialog.callId);

    if (released) ASSERT_TRUE(h.nextEventOfType(ua::EventCallReleased)) << h.trace.all();
    ASSERT_TRUE(h.server.sendText(late, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(farEnd.waitForRequests("ACK", 2, 5s)) << "the 2xx again: no ACK\n" << h.trace.all();
    const auto acks = farEnd.requests("ACK");
    EXPECT_EQ(acks[1].text, acks[0].text) << "the same ACK again";
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    std::set<std::string> byes;  // one per transaction: by the branch its copies share
    for (const auto& bye : farEnd.requests("BYE"))
        byes.insert(ua_test::wire_header(bye.text, "Via"));
    EXPECT_EQ(byes.size(), 1u) << "the call hung up again";
    EXPECT_EQ(h.countEvents(ua::EventCallAnswered), 0) << "an ended call told answered";
}

INSTANTIATE_TEST_SUITE_P(Copies, Late2xxTest,
                         ::testing::Values(Late2xxCopy::WhileOurByeWaits,
                                           Late2xxCopy::AfterTheCallLeft),
                         [](const ::testing::TestParamInfo<Late2xxCopy>& info) {
                             return std::string(copy_name(info.param));
                         });

// --- A subscription's far end -------------------------------------------------------------

// A presence server whose answer names another address in its Contact: its NOTIFYs from
// there are taken and its refresh answered from there keeps the subscription; once a NOTIFY
// ended the subscription, that address is a stranger's again.
TEST_F(DialogPeerTest, ASubscriptionsFarEndIsHeardUntilTheSubscriptionEnds) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = subscribeThroughServer(1);
    ASSERT_FALSE(dialog.callId.empty());

    // Granted one second: the refresh goes to the far end, whose answer keeps it.
    ua::EventPtr refreshed = h.nextEventOfType(ua::EventSubscriptionAnswered, 5s);
    ASSERT_TRUE(refreshed) << h.trace.all();
    EXPECT_EQ(ua_test::status_of(refreshed), 200);
    ASSERT_FALSE(farEnd.requests("SUBSCRIBE").empty());

    const std::string event = "Event: presence\r\n";
    ASSERT_TRUE(farEnd.sendText(request_text(h, "NOTIFY", farEnd.port(), dialog, 1,
                                             event + "Subscription-State: active;expires=600\r\n"),
                                "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr notified = h.nextEventOfType(ua::EventSubscriptionNotify);
    ASSERT_TRUE(notified) << h.trace.all();
    EXPECT_EQ(notified->sid, sid);
    EXPECT_EQ(notified->subscriptionStatus, ua::SubscriptionStatusActive);

    ASSERT_TRUE(farEnd.sendText(
        request_text(h, "NOTIFY", farEnd.port(), dialog, 2,
                     event + "Subscription-State: terminated;reason=noresource\r\n"),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr ended = h.nextEventOfType(ua::EventSubscriptionNotify);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->subscriptionStatus, ua::SubscriptionStatusTerminated);
    ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 2));

    ASSERT_TRUE(farEnd.sendText(request_text(h, "NOTIFY", farEnd.port(), dialog, 3,
                                             event + "Subscription-State: active;expires=600\r\n"),
                                "127.0.0.1", h.engine.boundPort()));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventSubscriptionNotify), 0);
    EXPECT_EQ(answersTo(farEnd, dialog.callId), 2u) << "the last NOTIFY is not answered";
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

// Our un-subscribe goes to the far end; the NOTIFY with which it ends the subscription still
// comes from there and is taken.
TEST_F(DialogPeerTest, TheFarEndsLastNotifyAfterOurUnsubscribeIsTaken) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = subscribeThroughServer(600);
    ASSERT_FALSE(dialog.callId.empty());
    ua::MessagePtr end;
    ASSERT_EQ(h.engine.subscriptionBuildRefresh(did, end), 0);
    ua::replace_header(end.get(), "Expires", "0");
    ASSERT_GT(h.engine.subscriptionSendRefresh(did, std::move(end)), 0);
    ua::EventPtr unsubscribed = h.nextEventOfType(ua::EventSubscriptionAnswered);
    ASSERT_TRUE(unsubscribed) << "answered by the far end";
    // One transaction: under load the un-subscribe may be sent again before its answer.
    ASSERT_EQ(farEnd.transactionRequests("SUBSCRIBE").size(), 1u);

    ASSERT_TRUE(farEnd.sendText(
        request_text(h, "NOTIFY", farEnd.port(), dialog, 1,
                     "Event: presence\r\nSubscription-State: terminated;reason=timeout\r\n"),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr ended = h.nextEventOfType(ua::EventSubscriptionNotify);
    ASSERT_TRUE(ended) << h.trace.all();
    EXPECT_EQ(ended->sid, sid);
    EXPECT_EQ(ended->subscriptionStatus, ua::SubscriptionStatusTerminated);
    EXPECT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));
}

// Our un-subscribe was answered and no NOTIFY closed the subscription: once its notifier's
// last NOTIFY had its time (64 T1), the subscription has left the stack and a NOTIFY of its
// dialog is taken from no one, the configured server included (it answers 481 there).
struct SkewedClock {
    std::shared_ptr<std::atomic<long long>> skewMs = std::make_shared<std::atomic<long long>>(0);
    ua::Config config() const {
        ua::Config config = netphone::test::shortUserAgentTimers();
        config.clock = [skew = skewMs] {
            return std::chrono::steady_clock::now() + std::chrono::milliseconds(skew->load());
        };
        return config;
    }
};

enum class NotifyFrom { TheConfiguredServer, TheFarEnd };

void PrintTo(NotifyFrom from, std::ostream* os) {
    *os << (from == NotifyFrom::TheConfiguredServer ? "TheConfiguredServer" : "TheFarEnd");
}

class UnsubscribedPeerTest : private SkewedClock,
                             public DialogPeerTest,
                             public ::testing::WithParamInterface<NotifyFrom> {
protected:
    UnsubscribedPeerTest() : DialogPeerTest(SkewedClock::config()) {}
    void advance(std::chrono::milliseconds by) { *skewMs += by.count(); }
};

TEST_P(UnsubscribedPeerTest, ANotifyAfterTheLastNotifysTimeIsTakenFromNoOne) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = subscribeThroughServer(600);
    ASSERT_FALSE(dialog.callId.empty());
    SipAnswerScript ok;
    ok.headers = {{"Expires", "0"}};
    farEnd.scriptOnce("SUBSCRIBE", SipScript{"", {ok}});
    ua::MessagePtr end;
    ASSERT_EQ(h.engine.subscriptionBuildRefresh(did, end), 0);
    ua::replace_header(end.get(), "Expires", "0");
    ASSERT_GT(h.engine.subscriptionSendRefresh(did, std::move(end)), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventSubscriptionAnswered));

    advance(2s);  // far past 64 T1 (640 ms)
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    SipServer& sender = GetParam() == NotifyFrom::TheConfiguredServer ? h.server : farEnd;
    ASSERT_TRUE(sender.sendText(
        request_text(h, "NOTIFY", sender.port(), dialog, 1,
                     "Event: presence\r\nSubscription-State: active;expires=600\r\n"),
        "127.0.0.1", h.engine.boundPort()));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventSubscriptionNotify), 0) << h.trace.all();
    if (GetParam() == NotifyFrom::TheConfiguredServer) {
        ASSERT_TRUE(waitForAnswers(h.server, dialog.callId, 1));
        EXPECT_EQ(answerStatuses(h.server, dialog.callId).front(), 481);
    } else {
        EXPECT_EQ(answersTo(farEnd, dialog.callId), 0u);
        EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, UnsubscribedPeerTest,
                         ::testing::Values(NotifyFrom::TheConfiguredServer, NotifyFrom::TheFarEnd),
                         [](const ::testing::TestParamInfo<NotifyFrom>& info) {
                             return std::string(info.param == NotifyFrom::TheConfiguredServer
                                                    ? "FromTheConfiguredServer"
                                                    : "FromTheFarEnd");
                         });

// An incoming subscription whose SUBSCRIBE, relayed by the configured server, names its
// subscriber in the Contact: the subscriber's refresh from there is taken until our NOTIFY
// ended the subscription, and not after it (while that NOTIFY still waits for its answer).
class IncomingSubscriptionPeerTest : public DialogPeerTest,
                                     public ::testing::WithParamInterface<bool> {};

std::string to_tag_in(const std::string& text) {
    const std::size_t to = text.find("\r\nTo:");
    const std::size_t end = text.find("\r\n", to + 2);
    const std::size_t tag = text.find(";tag=", to);
    if (to == std::string::npos || tag == std::string::npos || tag > end) return {};
    return text.substr(tag + 5, text.find_first_of(";\r", tag + 5) - (tag + 5));
}

TEST_P(IncomingSubscriptionPeerTest, TheSubscribersRefreshIsTakenUntilWeEndedIt) {
    const bool endedByUs = GetParam();
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    farEnd.scriptAlways("NOTIFY", SipScript{"", {}});
    const std::string callId = "watch-" + std::to_string(h.engine.boundPort());
    const std::string presence = "Event: presence\r\nExpires: 600\r\n";
    ASSERT_TRUE(h.server.sendText(
        request_text(h, "SUBSCRIBE", h.server.port(), FarEndDialog{callId, "watcher-tag", ""}, 1,
                     presence, farEnd.port()),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr subscribed = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(subscribed) << h.trace.all();
    ASSERT_EQ(h.engine.inSubscriptionSendAnswer(subscribed->tid, 200, nullptr), 0);
    ASSERT_TRUE(waitForAnswers(h.server, callId, 1));
    std::string ourTag;
    for (const auto& record : h.server.datagrams())
        if (record.status == 200 && record.callId == callId) ourTag = to_tag_in(record.text);
    const FarEndDialog dialog{callId, "watcher-tag", ourTag};
    ASSERT_FALSE(dialog.ourTag.empty());
    if (endedByUs) {
        ua::MessagePtr notify;
        ASSERT_EQ(h.engine.inSubscriptionBuildNotify(subscribed->did,
                                                     ua::SubscriptionStatusTerminated, notify),
                  0);
        ASSERT_GT(h.engine.inSubscriptionSendRequest(subscribed->did, std::move(notify)), 0);
        ASSERT_TRUE(farEnd.waitForRequests("NOTIFY", 1, 5s));
    }

    ASSERT_TRUE(farEnd.sendText(request_text(h, "SUBSCRIBE", farEnd.port(), dialog, 2, presence),
                                "127.0.0.1", h.engine.boundPort()));
    if (!endedByUs) {
        ua::EventPtr refreshed = h.nextEventOfType(ua::EventInSubscriptionNew);
        ASSERT_TRUE(refreshed) << h.trace.all();
        EXPECT_EQ(refreshed->nid, subscribed->nid);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventInSubscriptionNew), 0);
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Rows, IncomingSubscriptionPeerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AfterOurClosingNotify"
                                                           : "WhileItLives");
                         });

// --- Two calls at once -----------------------------------------------------------------------

// Two calls with far ends of their own: what one far end sent in its call gives it no part in
// the other's, and a copy of one's request from the other is a stranger's.
enum class TwoCallsStep {
    EachFarEndsRequestInItsOwnCall,
    ARequestOfTheOtherCallFromAFarEndThatSentOneInItsOwn,
    ACopyOfTheOtherFarEndsByeFromAFarEnd,
};

struct TwoCallsCase {
    const char* name;
    TwoCallsStep step;
    bool taken;
};

void PrintTo(const TwoCallsCase& row, std::ostream* os) { *os << row.name; }

class TwoCallsPeerTest : public DialogPeerTest,
                         public ::testing::WithParamInterface<TwoCallsCase> {};

TEST_P(TwoCallsPeerTest, EachFarEndIsHeardInItsOwnCallOnly) {
    const TwoCallsCase& row = GetParam();
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    SipServer otherFarEnd;
    ASSERT_TRUE(otherFarEnd.start(0, "127.0.0.1"));
    const FarEndDialog first =
        establishCall(farEndContact(FarEndName::Address, "operator"), farEnd, false);
    const int firstCid = cid;
    const FarEndDialog second =
        establishCall("<sip:operator@" + source(otherFarEnd) + ">", otherFarEnd, false);
    const int secondCid = cid;
    ASSERT_FALSE(first.callId.empty());
    ASSERT_FALSE(second.callId.empty());

    // The first far end is heard in its own call.
    const std::string bye = request_text(h, "BYE", farEnd.port(), first, 9);
    const bool byeFirst = row.step == TwoCallsStep::ACopyOfTheOtherFarEndsByeFromAFarEnd;
    ASSERT_TRUE(farEnd.sendText(byeFirst ? bye : request_text(h, "INFO", farEnd.port(), first, 8),
                                "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr taken =
        h.nextEventOfType(byeFirst ? ua::EventCallClosed : ua::EventCallMessageNew);
    ASSERT_TRUE(taken) << h.trace.all();
    EXPECT_EQ(taken->cid, firstCid);
    ASSERT_TRUE(waitForAnswers(farEnd, first.callId, byeFirst ? 1 : 0));

    SipServer* sender = &otherFarEnd;
    std::string sent = request_text(h, "INFO", otherFarEnd.port(), second, 8);
    switch (row.step) {
        case TwoCallsStep::EachFarEndsRequestInItsOwnCall:
            break;
        case TwoCallsStep::ARequestOfTheOtherCallFromAFarEndThatSentOneInItsOwn:
            sender = &farEnd;
            sent = request_text(h, "INFO", farEnd.port(), second, 8);
            break;
        case TwoCallsStep::ACopyOfTheOtherFarEndsByeFromAFarEnd:
            sent = bye;
            break;
    }
    ASSERT_TRUE(sender->sendText(sent, "127.0.0.1", h.engine.boundPort()));
    if (row.taken) {
        ua::EventPtr info = h.nextEventOfType(ua::EventCallMessageNew);
        ASSERT_TRUE(info) << h.trace.all();
        EXPECT_EQ(info->cid, secondCid);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_TRUE(ignoredAsAStranger(*sender)) << h.trace.all();
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0);
    if (byeFirst) EXPECT_EQ(answersTo(farEnd, first.callId), 1u) << "the BYE answered once";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TwoCallsPeerTest,
    ::testing::Values(
        TwoCallsCase{"EachFarEndsRequestInItsOwnCall", TwoCallsStep::EachFarEndsRequestInItsOwnCall,
                     true},
        TwoCallsCase{"ARequestOfTheOtherCallFromAFarEndThatSentOneInItsOwn",
                     TwoCallsStep::ARequestOfTheOtherCallFromAFarEndThatSentOneInItsOwn, false},
        TwoCallsCase{"ACopyOfTheOtherFarEndsByeFromAFarEnd",
                     TwoCallsStep::ACopyOfTheOtherFarEndsByeFromAFarEnd, false}),
    [](const ::testing::TestParamInfo<TwoCallsCase>& info) {
        return std::string(info.param.name);
    });

// A request of the far end outside any dialog that carries the branch of its live request in
// the call is no copy of it (another method): a stranger's.
TEST_F(DialogPeerTest, ARequestWithALiveTransactionsBranchButAnotherMethodIsAStrangers) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    const std::string info = request_text(h, "INFO", farEnd.port(), dialog, 8);
    ASSERT_TRUE(farEnd.sendText(info, "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallMessageNew)) << h.trace.all();

    const FarEndDialog outside{"outside-" + dialog.callId, "far-tag", ""};
    ASSERT_TRUE(
        farEnd.sendText(with_branch_of(request_text(h, "OPTIONS", farEnd.port(), outside, 8), info),
                        "127.0.0.1", h.engine.boundPort()));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventMessageNew), 0);
    EXPECT_EQ(answersTo(farEnd, outside.callId), 0u);
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

// --- Requests nothing above answers ---------------------------------------------------------

// A request the stack's checks refuse for its method alone (one it does not know), or for an
// extension it requires that we do not support, inside the call: the configured server and
// the far end get 501 or 420 at once, a neighbour with the dialog's ids nothing. From the far end
// only the dialog's own requests are answered, and only that refusal: a request failing another
// check is not read further and gets nothing.
enum class Refused {
    UnknownMethodInTheDialog,
    UnknownMethodOutsideAnyDialog,
    CSeqOfAnotherMethod,
    UnsupportedExtensionInTheDialog,
};

enum class RefusedSender { TheFarEnd, TheConfiguredServer, ANeighbour };

struct RefusedCase {
    const char* name;
    RefusedSender sender;
    Refused refused;
    int status;  // 0: no answer
};

void PrintTo(const RefusedCase& row, std::ostream* os) { *os << row.name; }

class RefusedRequestTest : public DialogPeerTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, IsAnsweredByTheStackToTheDialogsOwnSendersOnly) {
    const RefusedCase& row = GetParam();
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    SipServer& sender = row.sender == RefusedSender::TheFarEnd    ? farEnd
                        : row.sender == RefusedSender::ANeighbour ? neighbour
                                                                  : h.server;
    FarEndDialog sent = dialog;
    std::string text;
    switch (row.refused) {
        case Refused::UnknownMethodInTheDialog:
            text = request_text(h, "FROBNICATE", sender.port(), sent, 8);
            break;
        case Refused::UnknownMethodOutsideAnyDialog:
            sent = FarEndDialog{"outside-" + dialog.callId, "far-tag", ""};
            text = request_text(h, "FROBNICATE", sender.port(), sent, 8);
            break;
        case Refused::CSeqOfAnotherMethod:
            text = request_text(h, "INFO", sender.port(), sent, 8);
            text.replace(text.find("CSeq: 8 INFO"), 12, "CSeq: 8 BYE");
            break;
        case Refused::UnsupportedExtensionInTheDialog:
            text = request_text(h, "BYE", sender.port(), sent, 8, "Require: foo-bar\r\n");
            break;
    }
    ASSERT_TRUE(sender.sendText(text, "127.0.0.1", h.engine.boundPort()));
    if (row.status == 0) {
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_EQ(answersTo(sender, sent.callId), 0u);
        EXPECT_TRUE(ignoredAsAStranger(sender)) << h.trace.all();
    } else {
        ASSERT_TRUE(waitForAnswers(sender, sent.callId, 1)) << h.trace.all();
        EXPECT_EQ(answerStatuses(sender, sent.callId), std::vector<int>{row.status});
    }
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0);
    EXPECT_EQ(h.countEvents(ua::EventMessageNew), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedRequestTest,
    ::testing::Values(
        RefusedCase{"UnknownMethodFromTheFarEnd", RefusedSender::TheFarEnd,
                    Refused::UnknownMethodInTheDialog, 501},
        RefusedCase{"UnknownMethodFromTheConfiguredServer", RefusedSender::TheConfiguredServer,
                    Refused::UnknownMethodInTheDialog, 501},
        RefusedCase{"UnknownMethodFromANeighbour", RefusedSender::ANeighbour,
                    Refused::UnknownMethodInTheDialog, 0},
        RefusedCase{"UnknownMethodOutsideAnyDialogFromTheFarEnd", RefusedSender::TheFarEnd,
                    Refused::UnknownMethodOutsideAnyDialog, 0},
        RefusedCase{"CSeqOfAnotherMethodFromTheFarEnd", RefusedSender::TheFarEnd,
                    Refused::CSeqOfAnotherMethod, 0},
        RefusedCase{"CSeqOfAnotherMethodFromTheConfiguredServer",
                    RefusedSender::TheConfiguredServer, Refused::CSeqOfAnotherMethod, 400},
        RefusedCase{"UnsupportedExtensionFromTheFarEnd", RefusedSender::TheFarEnd,
                    Refused::UnsupportedExtensionInTheDialog, 420},
        RefusedCase{"UnsupportedExtensionFromANeighbour", RefusedSender::ANeighbour,
                    Refused::UnsupportedExtensionInTheDialog, 0}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A request the layer above leaves unanswered is answered 500 by the stack once 32 T1 passed,
// and its transaction is then freed as any answered one; the call it came in ends and leaves
// the stack.
enum class LeftUnanswered { AnUpdateInTheCall, AReInvite, AMessageOutsideAnyCall };

void PrintTo(LeftUnanswered what, std::ostream* os) {
    *os << (what == LeftUnanswered::AnUpdateInTheCall ? "AnUpdateInTheCall"
            : what == LeftUnanswered::AReInvite       ? "AReInvite"
                                                      : "AMessageOutsideAnyCall");
}

class UnansweredRequestTest : private SkewedClock,
                              public DialogPeerTest,
                              public ::testing::WithParamInterface<LeftUnanswered> {
protected:
    UnansweredRequestTest() : DialogPeerTest(SkewedClock::config()) {}
    void advancePastTheWait() {
        *skewMs += ua::Engine::kUnansweredRequestT1s * h.engine.config().t1Ms + 1;
    }
    // The transactions of the stack once they are down to `count`, or as they are after 5 s.
    std::size_t transactionsOnceDownTo(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (h.engine.transactionCount() > count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return h.engine.transactionCount();
    }
};

TEST_P(UnansweredRequestTest, IsAnswered500ByTheStackAndFreed) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    ASSERT_EQ(transactionsOnceDownTo(0), 0u);

    SipServer& sender = GetParam() == LeftUnanswered::AMessageOutsideAnyCall ? h.server : farEnd;
    FarEndDialog sent = dialog;
    std::string method = "UPDATE";
    int raised = ua::EventCallMessageNew;
    if (GetParam() == LeftUnanswered::AReInvite) {
        method = "INVITE";
        raised = ua::EventCallReinvite;
    } else if (GetParam() == LeftUnanswered::AMessageOutsideAnyCall) {
        method = "MESSAGE";
        raised = ua::EventMessageNew;
        sent = FarEndDialog{"outside-" + dialog.callId, "far-tag", ""};
    }
    ASSERT_TRUE(sender.sendText(request_text(h, method, sender.port(), sent, 8), "127.0.0.1",
                                h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(raised)) << h.trace.all();
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(answersTo(sender, sent.callId), 0u) << "the layer above has its time";

    advancePastTheWait();
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    ASSERT_TRUE(waitForAnswers(sender, sent.callId, 1)) << h.trace.all();
    EXPECT_EQ(answerStatuses(sender, sent.callId).front(), 500);

    ASSERT_TRUE(farEnd.sendText(request_text(h, "BYE", farEnd.port(), dialog, 9), "127.0.0.1",
                                h.engine.boundPort()));
    EXPECT_TRUE(h.nextEventOfType(ua::EventCallReleased)) << h.trace.all();
    EXPECT_EQ(transactionsOnceDownTo(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnansweredRequestTest,
                         ::testing::Values(LeftUnanswered::AnUpdateInTheCall,
                                           LeftUnanswered::AReInvite,
                                           LeftUnanswered::AMessageOutsideAnyCall),
                         [](const ::testing::TestParamInfo<LeftUnanswered>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// The wait starts once the layer above took the request's event: while it still sits in the
// queue (the layer above busy elsewhere), the stack does not answer for it.
TEST_F(UnansweredRequestTest, ARequestWhoseEventWaitsInTheQueueIsLeftToTheLayerAbove) {
    const FarEndDialog sent{"queued-" + std::to_string(h.engine.boundPort()), "far-tag", ""};
    ASSERT_TRUE(h.server.sendText(request_text(h, "MESSAGE", h.server.port(), sent, 1), "127.0.0.1",
                                  h.engine.boundPort()));
    // Its transaction made, its event queued.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (h.engine.transactionCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(h.engine.transactionCount(), 1u);
    advancePastTheWait();
    // A pass of the stack's thread after the clock moved: it sends our OPTIONS, and holds the
    // lock until its timers ran.
    ua::MessagePtr options;
    ASSERT_EQ(h.engine.buildOptions(options, h.serverUri(), h.identity(), ""), 0);
    ASSERT_GT(h.engine.sendRequest(std::move(options)), 0);
    ASSERT_TRUE(h.server.waitForRequests("OPTIONS", 1, 5s));
    { ua::StackLock passDone(h.engine); }

    ua::EventPtr message = h.nextEventOfType(ua::EventMessageNew);
    ASSERT_TRUE(message) << h.trace.all();
    ASSERT_EQ(h.engine.sendAnswer(message->tid, 200, nullptr), 0) << "the stack answered first";
    ASSERT_TRUE(waitForAnswers(h.server, sent.callId, 1));
    EXPECT_EQ(answerStatuses(h.server, sent.callId), std::vector<int>{200});
}

// An incoming call rings as long as the user lets it: the stack never answers it for them.
TEST_F(UnansweredRequestTest, AnIncomingCallIsLeftToTheUser) {
    const std::string callId = "ringing-" + std::to_string(h.engine.boundPort());
    ASSERT_TRUE(h.server.sendText(
        request_text(h, "INVITE", h.server.port(), FarEndDialog{callId, "far-tag", ""}, 1),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr invite = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(invite) << h.trace.all();
    advancePastTheWait();
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(answerStatuses(h.server, callId), std::vector<int>{101});
    ASSERT_EQ(h.engine.callSendAnswer(invite->tid, 200, nullptr), 0);
    ASSERT_TRUE(waitForAnswers(h.server, callId, 2));
    // The 200 is sent again until its ACK: more may follow.
    const std::vector<int> statuses = answerStatuses(h.server, callId);
    EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 2),
              (std::vector<int>{101, 200}));
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 500), 0);
}

// Two requests the layer above took a second apart and left unanswered, with T1 500 ms: 32 T1
// after the first, the stack has answered the first alone; the second still waits its turn.
class UnansweredRequestsInOrderTest : private SkewedClock, public DialogPeerTest {
protected:
    UnansweredRequestsInOrderTest() : DialogPeerTest(withProductionT1(SkewedClock::config())) {}
    static ua::Config withProductionT1(ua::Config config) {
        config.t1Ms = 500;
        config.t4Ms = 5000;
        return config;
    }
    void advance(std::chrono::milliseconds by) { *skewMs += by.count(); }
};

TEST_F(UnansweredRequestsInOrderTest, TheOlderIsAnsweredFirst) {
    const std::string port = std::to_string(h.engine.boundPort());
    const FarEndDialog first{"first-" + port, "far-tag-1", ""};
    const FarEndDialog second{"second-" + port, "far-tag-2", ""};
    ASSERT_TRUE(h.server.sendText(request_text(h, "MESSAGE", h.server.port(), first, 1),
                                  "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventMessageNew)) << h.trace.all();
    advance(1s);
    ASSERT_TRUE(h.server.sendText(request_text(h, "MESSAGE", h.server.port(), second, 1),
                                  "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr secondTaken = h.nextEventOfType(ua::EventMessageNew);
    ASSERT_TRUE(secondTaken) << h.trace.all();

    const auto wait =
        std::chrono::milliseconds(ua::Engine::kUnansweredRequestT1s * h.engine.config().t1Ms);
    advance(wait - 1s + 1ms);
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    ASSERT_TRUE(waitForAnswers(h.server, first.callId, 1)) << h.trace.all();
    EXPECT_EQ(answerStatuses(h.server, first.callId), std::vector<int>{500});
    EXPECT_EQ(answerStatuses(h.server, second.callId), std::vector<int>{})
        << "the newer request was answered before its time";
    ASSERT_EQ(h.engine.sendAnswer(secondTaken->tid, 200, nullptr), 0);
    ASSERT_TRUE(waitForAnswers(h.server, second.callId, 1));
    EXPECT_EQ(answerStatuses(h.server, second.callId), std::vector<int>{200});
}

}  // namespace
