// A dialog the far end opened through proxies that record-route: the configured server relays
// its SUBSCRIBE or INVITE with the Record-Route values of two hops. Every answer that makes the
// dialog carries those values in their order, and every request of ours in it (NOTIFY, BYE)
// leaves for the nearest hop with them as its Route, the far end's Contact in its request
// line: never straight to the far end. The hops and the far end are local SIP servers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/voip/signalling/ua/EngineHarness.h"
#include "tests/voip/signalling/ua/FarEndRequests.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipServer;
using ua_test::EngineHarness;
using ua_test::FarEndDialog;
using ua_test::request_text;

// Every value of the header of that name in a message text, in order (one per field line).
std::vector<std::string> wire_headers(const std::string& text, const std::string& name) {
    std::vector<std::string> values;
    const std::string key = "\r\n" + name + ": ";
    const std::size_t end = text.find("\r\n\r\n");
    for (std::size_t at = text.find(key); at != std::string::npos && at < end;
         at = text.find(key, at + 2)) {
        const std::size_t value = at + key.size();
        values.push_back(text.substr(value, text.find("\r\n", value) - value));
    }
    return values;
}

std::string request_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

class RecordRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(nearHop.start(0, "127.0.0.1"));
        ASSERT_TRUE(farHop.start(0, "127.0.0.1"));
        ASSERT_TRUE(farEnd.start(0, "127.0.0.1"));
        ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
    }

    std::string hopUri(const SipServer& hop) const {
        return "<sip:127.0.0.1:" + std::to_string(hop.port()) + ";lr>";
    }
    // The route as the hops recorded it: the nearest (the last to add its value) first.
    std::vector<std::string> recordedRoute() const { return {hopUri(nearHop), hopUri(farHop)}; }
    std::string recordRouteFields() const {
        return "Record-Route: " + hopUri(nearHop) + "\r\nRecord-Route: " + hopUri(farHop) + "\r\n";
    }

    // A request of the far end relayed to the engine by the configured server.
    void relay(const std::string& method, const FarEndDialog& dialog, int cseq,
               const std::string& extra) {
        ASSERT_TRUE(h.server.sendText(
            request_text(h, method, h.server.port(), dialog, cseq, extra, farEnd.port()),
            "127.0.0.1", h.engine.boundPort()));
    }

    // The engine's answers of that status to the requests of that Call-ID the server relayed.
    std::vector<operator_sim::SipDatagramRecord> answers(const std::string& callId,
                                                         int status) const {
        std::vector<operator_sim::SipDatagramRecord> found;
        for (const auto& record : h.server.datagrams())
            if (record.status == status && record.callId == callId) found.push_back(record);
        return found;
    }
    bool waitForAnswer(const std::string& callId, int status) const {
        return h.server.waitFor(
            [&](const auto& records) {
                for (const auto& record : records)
                    if (record.status == status && record.callId == callId) return true;
                return false;
            },
            5s);
    }

    // Our request went to the nearest hop with the recorded route and the far end's Contact
    // as its target; nothing went straight to the far end or to the other hop.
    void expectRouted(const operator_sim::SipDatagramRecord& request, const std::string& method) {
        EXPECT_EQ(request_line(request.text),
                  method + " sip:operator@127.0.0.1:" + std::to_string(farEnd.port()) + " SIP/2.0");
        EXPECT_EQ(wire_headers(request.text, "Route"), recordedRoute()) << request.text;
        EXPECT_TRUE(farEnd.requests().empty()) << "nothing goes past the hops";
        EXPECT_TRUE(farHop.requests().empty()) << "the nearest hop takes it first";
    }

    EngineHarness h;
    SipServer nearHop;
    SipServer farHop;
    SipServer farEnd;
};

TEST_F(RecordRouteTest, ASubscriptionsAnswerKeepsTheRouteAndItsNotifiesTakeIt) {
    const std::string callId = "routed-watch-" + std::to_string(h.engine.boundPort());
    FarEndDialog dialog{callId, "watcher-tag", ""};
    ASSERT_NO_FATAL_FAILURE(
        relay("SUBSCRIBE", dialog, 1, "Event: presence\r\nExpires: 600\r\n" + recordRouteFields()));
    ua::EventPtr subscribed = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(subscribed) << h.trace.all();
    ASSERT_EQ(h.engine.inSubscriptionSendAnswer(subscribed->tid, 202, nullptr), 0);
    ASSERT_TRUE(waitForAnswer(callId, 202));
    const auto accepted = answers(callId, 202);
    EXPECT_EQ(wire_headers(accepted.front().text, "Record-Route"), recordedRoute())
        << accepted.front().text;

    ua::MessagePtr notify;
    ASSERT_EQ(h.engine.inSubscriptionBuildNotify(subscribed->did, ua::SubscriptionStatusActive,
                                                 notify),
              0);
    ASSERT_GT(h.engine.inSubscriptionSendRequest(subscribed->did, std::move(notify)), 0);
    ASSERT_TRUE(nearHop.waitForRequests("NOTIFY", 1, 5s)) << h.trace.all();
    ASSERT_NO_FATAL_FAILURE(expectRouted(nearHop.requests("NOTIFY").front(), "NOTIFY"));
    ASSERT_TRUE(h.nextEventOfType(ua::EventNotificationAnswered))
        << "the nearest hop's answer is taken\n" << h.trace.all();

    // The subscriber's unsubscribe comes back along the route; the last NOTIFY takes it too.
    const std::string to = ua_test::wire_header(accepted.front().text, "To");
    ASSERT_NE(to.find(";tag="), std::string::npos) << to;
    dialog.ourTag = to.substr(to.find(";tag=") + 5);
    ASSERT_TRUE(nearHop.sendText(
        request_text(h, "SUBSCRIBE", nearHop.port(), dialog, 2,
                     "Event: presence\r\nExpires: 0\r\n", farEnd.port()),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr unsubscribed = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(unsubscribed) << "the unsubscribe from the nearest hop is taken\n"
                              << h.trace.all();
    EXPECT_EQ(unsubscribed->nid, subscribed->nid);
    ASSERT_EQ(h.engine.inSubscriptionBuildNotify(subscribed->did,
                                                 ua::SubscriptionStatusTerminated, notify),
              0);
    ASSERT_GT(h.engine.inSubscriptionSendRequest(subscribed->did, std::move(notify)), 0);
    ASSERT_TRUE(nearHop.waitForRequests("NOTIFY", 2, 5s)) << h.trace.all();
    expectRouted(nearHop.requests("NOTIFY").back(), "NOTIFY");
}

TEST_F(RecordRouteTest, ACallsRingingAndAnswerKeepTheRouteAndOurByeTakesIt) {
    const std::string callId = "routed-call-" + std::to_string(h.engine.boundPort());
    ASSERT_NO_FATAL_FAILURE(
        relay("INVITE", FarEndDialog{callId, "caller-tag", ""}, 1, recordRouteFields()));
    ua::EventPtr invite = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(invite) << h.trace.all();
    ASSERT_EQ(h.engine.callSendAnswer(invite->tid, 180, nullptr), 0);
    ASSERT_EQ(h.engine.callSendAnswer(invite->tid, 200, nullptr), 0);
    ASSERT_TRUE(waitForAnswer(callId, 200));
    ASSERT_TRUE(waitForAnswer(callId, 180));
    for (const int status : {180, 200}) {
        for (const auto& answer : answers(callId, status))
            EXPECT_EQ(wire_headers(answer.text, "Record-Route"), recordedRoute()) << answer.text;
    }

    ua::CallDialogIds ids;
    ASSERT_TRUE(h.engine.callDialogIds(invite->cid, ids));
    const FarEndDialog dialog{ids.callId, ids.remoteTag, ids.localTag};
    ASSERT_TRUE(nearHop.sendText(request_text(h, "ACK", nearHop.port(), dialog, 1), "127.0.0.1",
                                 h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallAck)) << h.trace.all();

    ASSERT_EQ(h.engine.callTerminate(invite->cid, invite->did), 0);
    ASSERT_TRUE(nearHop.waitForRequests("BYE", 1, 5s)) << h.trace.all();
    expectRouted(nearHop.requests("BYE").front(), "BYE");
}

}  // namespace
