// Whose datagrams the stack takes besides the configured server's: a dialog's far end that the
// server's answer names in its Contact (another address, as behind a server that relays) is
// heard for that dialog's requests while it lives, and for nothing else; a neighbour on the
// same host, a new call from the far end and anything after the dialog ended are a stranger's.
// The far end and the strangers are local SIP servers sending hand-built requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;
using operator_sim::SipServer;
using ua_test::EngineHarness;

// How the configured server's answer names the far end in its Contact.
enum class FarEndName {
    Address,   // 127.0.0.1:<port>
    NoPort,    // 127.0.0.1, so the far end is at 5060
    HostName,  // localhost:<port>
};

// The Call-ID and tags of a dialog as the far end writes them in its requests.
struct FarEndDialog {
    std::string callId;
    std::string farEndTag;  // the far end's tag: From of its requests
    std::string ourTag;     // ours: To of its requests
};

std::string request_text(const EngineHarness& h, const std::string& method, int senderPort,
                         const FarEndDialog& dialog, int cseq, const std::string& extra = "") {
    static int branch = 0;
    const std::string to = "<sip:13800138000@127.0.0.1>" +
                           (dialog.ourTag.empty() ? std::string() : ";tag=" + dialog.ourTag);
    return method + " sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(senderPort) +
           ";branch=z9hG4bKfar" + std::to_string(++branch) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:operator@127.0.0.1>;tag=" + dialog.farEndTag + "\r\n"
           "To: " + to + "\r\n"
           "Call-ID: " + dialog.callId + "\r\n"
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
           "Contact: <sip:operator@127.0.0.1:" + std::to_string(senderPort) + ">\r\n" +
           extra + "Content-Length: 0\r\n\r\n";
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
        case FarEndName::Address: return "<sip:" + user + "@127.0.0.1" + port + ">";
        case FarEndName::NoPort: return "<sip:" + user + "@127.0.0.1>";
        case FarEndName::HostName: return "<sip:" + user + "@localhost" + port + ">";
        }
        return {};
    }

    // An outgoing call through the configured server, whose 200 names the far end; the ACK
    // goes there.
    FarEndDialog establishCall(FarEndName name) {
        SipAnswerScript trying;
        trying.status = 100;
        SipAnswerScript ok;
        ok.withSdp = true;
        ok.headers = {{"Contact", farEndContact(name, "operator")}};
        h.server.scriptOnce("INVITE", SipScript{"", {trying, ok}});
        ua::MessagePtr invite;
        EXPECT_EQ(h.engine.callBuildInitialInvite(
                      invite, "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">",
                      h.identity(), "", "Phone call"),
                  0);
        if (!invite) return {};
        osip_message_set_content_type(invite.get(), "application/sdp");
        osip_message_set_body(invite.get(), ua_test::kG729Offer, std::strlen(ua_test::kG729Offer));
        cid = h.engine.callSendInitialInvite(std::move(invite));
        EXPECT_GT(cid, 0);
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
        EXPECT_TRUE(answered);
        if (!answered) return {};
        did = answered->did;
        ua::MessagePtr ack;
        EXPECT_EQ(h.engine.callBuildAck(did, ack), 0);
        EXPECT_EQ(h.engine.callSendAck(did, std::move(ack)), 0);
        EXPECT_TRUE(farEnd.waitForRequests("ACK", 1, 5s)) << "the ACK goes to the far end";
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
    int cid = -1;
    int did = -1;
    int sid = -1;
};

// --- A live call's far end -----------------------------------------------------------------

enum class Sender { FarEnd, Neighbour };
enum class Request { InDialogInfo, OutOfDialogOptions, AnotherDialogsInfo, NewInvite };

struct PeerCase {
    const char* name;
    FarEndName farEndName;
    Sender sender;
    Request request;
    bool taken;
};

void PrintTo(const PeerCase& row, std::ostream* os) { *os << row.name; }

class LiveCallPeerTest : public DialogPeerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(LiveCallPeerTest, OnlyTheCallsOwnRequestsFromItsFarEndAreTaken) {
    const PeerCase& row = GetParam();
    if (!startFarEnd(row.farEndName)) GTEST_SKIP() << "port 5060 is taken on this host";
    const FarEndDialog dialog = establishCall(row.farEndName);
    ASSERT_FALSE(dialog.callId.empty());
    SipServer& sender = row.sender == Sender::FarEnd ? farEnd : neighbour;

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
                 false}),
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

// --- After the call -----------------------------------------------------------------------

enum class HungUpBy { Us, TheFarEnd };

class EndedCallPeerTest : public DialogPeerTest, public ::testing::WithParamInterface<HungUpBy> {
protected:
    // Production timers: the ended call's transactions live on for seconds, as in service.
    EndedCallPeerTest() : DialogPeerTest(ua::Config{}) {}
};

// A new INVITE from an ended call's far end, while the call's last transactions still live,
// rings nothing and gets no answer.
TEST_P(EndedCallPeerTest, ANewInviteFromTheFarEndIsAStrangers) {
    ASSERT_TRUE(startFarEnd(FarEndName::Address));
    SipAnswerScript ok;
    farEnd.scriptAlways("BYE", SipScript{"", {ok}});
    const FarEndDialog dialog = establishCall(FarEndName::Address);
    ASSERT_FALSE(dialog.callId.empty());
    if (GetParam() == HungUpBy::Us) {
        ASSERT_EQ(h.engine.callTerminate(cid, did), 0);
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallMessageAnswered);
        ASSERT_TRUE(answered) << "the BYE's answer from the far end is heard";
    } else {
        ASSERT_TRUE(farEnd.sendText(request_text(h, "BYE", farEnd.port(), dialog, 9), "127.0.0.1",
                                    h.engine.boundPort()));
        ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed));
        ASSERT_TRUE(waitForAnswers(farEnd, dialog.callId, 1));
    }

    const FarEndDialog newCall{"new-call-" + dialog.callId, "far-tag", ""};
    ASSERT_TRUE(farEnd.sendText(request_text(h, "INVITE", farEnd.port(), newCall, 1),
                                "127.0.0.1", h.engine.boundPort()));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(h.countEvents(ua::EventCallInvite), 0);
    EXPECT_EQ(answersTo(farEnd, newCall.callId), 0u) << "no 101, no 180";
    EXPECT_TRUE(ignoredAsAStranger(farEnd)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedCallPeerTest,
                         ::testing::Values(HungUpBy::Us, HungUpBy::TheFarEnd),
                         [](const ::testing::TestParamInfo<HungUpBy>& info) {
                             return std::string(info.param == HungUpBy::Us ? "HungUpByUs"
                                                                           : "HungUpByTheFarEnd");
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
    ASSERT_TRUE(farEnd.sendText(
        request_text(h, "NOTIFY", farEnd.port(), dialog, 1,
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

    ASSERT_TRUE(farEnd.sendText(
        request_text(h, "NOTIFY", farEnd.port(), dialog, 3,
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
    ASSERT_EQ(farEnd.requests("SUBSCRIBE").size(), 1u);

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

}  // namespace
