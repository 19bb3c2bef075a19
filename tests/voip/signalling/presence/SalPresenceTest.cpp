// Presence through the signalling layer against the local operator SIP server: incoming
// SUBSCRIBE answered 202 and notified, refreshed and closed; outgoing SUBSCRIBE, NOTIFY
// bodies read in both dialects, PUBLISH in the peer's dialect. A subscriber whose name is
// not found ends its subscription.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/voip/signalling/CoreLogLines.h"
#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ScriptedNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/presence/SubscribeNaming.h"
#include "voip/signalling/presence/PresenceStyle.h"
#include "voip/signalling/presence/SalPresence.h"

using saltest::SalHarness;

namespace {

// Each test starts a fresh harness and installs presence handling on its signalling layer. It also
// resets the process-wide presence style before and after, since one test switches it to XPIDF.
class SalPresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        presence_style_reset();
        ASSERT_TRUE(h_.start());
        sal_presence_install(h_.sal.get());
    }
    void TearDown() override { presence_style_reset(); }

    // Sends a presence SUBSCRIBE from the server to the client's port, with the given Call-ID and
    // Expires. Tests read the returned record's callId to look up later answers, including when
    // they passed an empty one.
    operator_sim::SipSentRequest subscribeFromServer(const std::string& callId,
                                                     const std::string& expires) {
        operator_sim::SipOutgoingRequest request;
        request.method = "SUBSCRIBE";
        request.host = "127.0.0.1";
        request.port = h_.clientPort();
        request.fromUser = "watcher";
        request.user = "13800138000";
        request.callId = callId;
        request.headers = {{"Event", "presence"}, {"Expires", expires}};
        return h_.server.sendRequest(request);
    }

    // Waits up to five seconds for at least index + 1 NOTIFYs and returns the body of the one at
    // index, meaning everything after the blank line that ends the headers. A missing NOTIFY or a
    // missing separator gives an empty string, so the caller's find checks fail and print the
    // text.
    std::string receivedNotifyBody(std::size_t index) {
        EXPECT_TRUE(h_.server.waitForRequests("NOTIFY", index + 1, std::chrono::seconds(5)));
        const auto notifies = h_.server.requests("NOTIFY");
        if (notifies.size() <= index) return {};
        const std::string& text = notifies[index].text;
        const auto at = text.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : text.substr(at + 4);
    }

    SalHarness h_;
};

TEST_F(SalPresenceTest, IncomingSubscribeIsAcceptedAndNotified) {
    const auto sent = subscribeFromServer("", "600");
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h_.pumpUntilCallback("subscribe_received"));
    ASSERT_EQ(h_.sal->in_subscribes.size(), 1u);
    SalOp* op = h_.sal->in_subscribes[0].get();
    EXPECT_NE(h_.recorder.last("subscribe_received").text.find("watcher"), std::string::npos);

    // Accepting must produce a 202 final answer. The NOTIFY that follows then carries a PIDF body,
    // with an open basic status and the subscribed user as entity.
    EXPECT_EQ(sal_subscribe_accept(op), 0);
    const auto answer =
        h_.server.waitForAnswer(sent.callId, "SUBSCRIBE", 200, std::chrono::seconds(5));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);

    EXPECT_EQ(sal_notify_presence(op, 1, ""), 0);
    const std::string body = receivedNotifyBody(0);
    EXPECT_NE(body.find("<basic>open</basic>"), std::string::npos) << body;
    EXPECT_NE(body.find("entity=\"sip:13800138000@"), std::string::npos) << body;
    const std::string notify = sip_test::request_at(h_.server, "NOTIFY", 0).text;
    EXPECT_NE(notify.find("application/pidf+xml"), std::string::npos) << notify;
}

TEST_F(SalPresenceTest, RepeatedSubscribeOnlyRefreshesAndExpiresZeroCloses) {
    // A second SUBSCRIBE with the same Call-ID only refreshes the subscription: it gets another
    // 202 but no new operation and no second subscribe_received. The operation is copied into a
    // SalOpPtr first, so its fields can still be read after it leaves in_subscribes.
    const auto first = subscribeFromServer("presence-call-1", "600");
    ASSERT_TRUE(h_.pumpUntilCallback("subscribe_received"));
    sal_subscribe_accept(h_.sal->in_subscribes[0].get());
    SalOpPtr op = h_.sal->in_subscribes[0];

    subscribeFromServer("presence-call-1", "300");
    ASSERT_TRUE(
        h_.pumpUntil([&] { return h_.server.answers(first.callId, "SUBSCRIBE").size() >= 2; }));
    EXPECT_EQ(h_.server.answers(first.callId, "SUBSCRIBE").back().status, 202);
    EXPECT_EQ(h_.sal->in_subscribes.size(), 1u);
    int received = 0;
    for (const auto& c : h_.recorder.all()) received += c.name == "subscribe_received";
    EXPECT_EQ(received, 1);

    // Expires 0 closes the subscription. The operation leaves in_subscribes, its nid becomes -1,
    // and sending a NOTIFY on it then returns -1.
    subscribeFromServer("presence-call-1", "0");
    ASSERT_TRUE(h_.pumpUntilCallback("subscribe_closed"));
    EXPECT_TRUE(h_.sal->in_subscribes.empty());
    EXPECT_EQ(op->nid, -1);
    EXPECT_EQ(sal_notify_presence(op.get(), 1, ""), -1);
}

TEST_F(SalPresenceTest, OutgoingSubscriptionReadsNotifiesAndFollowsTheirDialect) {
    SalOpPtr op = sal_op_new(h_.sal.get());
    const std::string friendUri = "sip:10086@127.0.0.1:" + std::to_string(h_.server.port());
    ASSERT_EQ(sal_subscribe_presence(op.get(), h_.identity(), friendUri), 0);
    EXPECT_GT(op->sid, 0);
    ASSERT_TRUE(h_.server.waitForRequests("SUBSCRIBE", 1, std::chrono::seconds(5)));
    const auto subscribe = sip_test::request_at(h_.server, "SUBSCRIBE", 0);
    EXPECT_NE(subscribe.text.find("Event: presence"), std::string::npos) << subscribe.text;
    // The in-dialog NOTIFY can only be sent once the answer has given the operation a dialog id.
    ASSERT_TRUE(h_.pumpUntil([&] { return op->did != -1; }));

    operator_sim::SipOutgoingRequest notify;
    notify.method = "NOTIFY";
    notify.headers = {{"Event", "presence"}, {"Subscription-State", "active;expires=600"}};
    notify.contentType = "application/xpidf+xml";
    notify.body =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF "
        "1.0//EN\" \"xpidf.dtd\">\n<presence>\n<atom id=\"1000\">\n<address uri=\"sip:10086\">\n"
        "<status status=\"closed\"/>\n<msnsubstatus substatus=\"away\"/>\n</address>\n</atom>\n"
        "</presence>";
    ASSERT_TRUE(h_.server.sendInDialog(subscribe.callId, notify).sent);
    // The callback's reason carries the read status, and 4 is away, from the closed/away XPIDF
    // body. error stays 0 while the subscription is active, and reading the body switches the
    // process-wide style to XPIDF.
    ASSERT_TRUE(h_.pumpUntil([&] {
        for (const auto& c : h_.recorder.all())
            if (c.name == "notify_presence" && c.reason == 4) return true;
        return false;
    }));
    EXPECT_EQ(h_.recorder.last("notify_presence").error, 0);  // not terminated
    EXPECT_EQ(presence_style(), PresenceStyleXpidf);

    // Our own status now goes out in the peer's dialect.
    SalOpPtr publish = sal_op_new(h_.sal.get());
    // The PUBLISH of status 2 now uses the XPIDF content type and the inuse status word, because
    // the style was taken from the peer's NOTIFY.
    ASSERT_EQ(sal_publish(publish.get(), h_.identity(), friendUri, 2), 0);
    ASSERT_TRUE(h_.server.waitForRequests("PUBLISH", 1, std::chrono::seconds(5)));
    const std::string published = sip_test::request_at(h_.server, "PUBLISH", 0).text;
    EXPECT_NE(published.find("application/xpidf+xml"), std::string::npos) << published;
    EXPECT_NE(published.find("<status status=\"inuse\"/>"), std::string::npos) << published;

    notify.headers = {{"Event", "presence"}, {"Subscription-State", "terminated;reason=timeout"}};
    notify.contentType = "application/pidf+xml";
    notify.body = "<presence><tuple><status><basic>open</basic></status></tuple></presence>";
    ASSERT_TRUE(h_.server.sendInDialog(subscribe.callId, notify).sent);
    // A terminated Subscription-State is reported as error 1, with the PIDF open body read as
    // reason 1. The operation also leaves out_subscribes and its sid becomes -1.
    ASSERT_TRUE(h_.pumpUntil([&] { return h_.recorder.last("notify_presence").error == 1; }));
    EXPECT_EQ(h_.recorder.last("notify_presence").reason, 1);
    EXPECT_TRUE(h_.sal->out_subscribes.empty());
    EXPECT_EQ(op->sid, -1);
    // A PIDF body leaves the style as it was.
    EXPECT_EQ(presence_style(), PresenceStyleXpidf);
}

// The value of a header field of a message text.
std::string header_in(const std::string& text, const std::string& header) {
    // Anchoring on the CRLF before the name keeps the start line and longer header names from
    // matching. The value runs up to the next carriage return, and an absent header gives an empty
    // string.
    const std::regex field("\r\n" + header + ": ([^\r]*)");
    std::smatch found;
    return std::regex_search(text, found, field) ? found[1].str() : std::string();
}

// The value of the tag parameter in a header field of a message text.
std::string tag_in(const std::string& text, const std::string& header) {
    // Captures the tag value up to ';', '>' or a carriage return, so "To: <sip:x>;tag=abc" gives
    // "abc". A header without a tag gives an empty string.
    const std::regex field("\r\n" + header + ": [^\r]*;tag=([^;>\r]+)");
    std::smatch found;
    return std::regex_search(text, found, field) ? found[1].str() : std::string();
}

// A presence server whose answer names another address in its Contact: its NOTIFYs come from
// there. Once the operation is released (as a re-subscribe releases the one it replaces), the
// subscription leaves the stack and that address is a stranger's: its NOTIFY goes unanswered.
TEST_F(SalPresenceTest, AReleasedSubscriptionsFarEndIsHeardNoMore) {
    // farEnd stands at the address named in the SUBSCRIBE answer's Contact. Only the main server's
    // address is passed to setTrustedServers, so farEnd is known to the stack only through this
    // subscription's dialog.
    operator_sim::SipServer farEnd;
    ASSERT_TRUE(farEnd.start(0, "127.0.0.1"));
    ASSERT_EQ(h_.sal->stack().setTrustedServers({"127.0.0.1:" + std::to_string(h_.server.port())}),
              0);
    operator_sim::SipAnswerScript ok;
    ok.headers = {{"Expires", "600"},
                  {"Contact", "<sip:presence@127.0.0.1:" + std::to_string(farEnd.port()) + ">"}};
    // The next SUBSCRIBE answer carries Expires 600 and a Contact pointing at farEnd, so the
    // dialog's remote target becomes farEnd.
    h_.server.scriptOnce("SUBSCRIBE", operator_sim::SipScript{"", {ok}});
    SalOpPtr op = sal_op_new(h_.sal.get());
    const std::string friendUri = "sip:10086@127.0.0.1:" + std::to_string(h_.server.port());
    ASSERT_EQ(sal_subscribe_presence(op.get(), h_.identity(), friendUri), 0);
    ASSERT_TRUE(h_.pumpUntil([&] { return op->did != -1; }));
    const auto subscribe = sip_test::request_at(h_.server, "SUBSCRIBE", 0);
    std::string serverTag;
    // The server's To tag from its 200 answer is needed as the From tag of the hand-built NOTIFYs,
    // so they match the dialog.
    for (const auto& sent : h_.server.sentDatagrams())
        if (sent.cseqMethod == "SUBSCRIBE" && sent.status == 200)
            serverTag = tag_in(sent.text, "To");
    ASSERT_FALSE(serverTag.empty());

    int cseq = 0;
    // Builds a NOTIFY as farEnd would send it. From carries the server tag, To repeats our own
    // From with our tag, and the Call-ID is the subscription's. Each call raises cseq and uses a
    // new branch, so the message is never taken as a retransmission.
    const auto notifyFromFarEnd = [&] {
        const std::string text =
            "NOTIFY sip:13800138000@127.0.0.1:" + std::to_string(h_.clientPort()) +
            " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(farEnd.port()) +
            ";branch=z9hG4bKpresence" + std::to_string(++cseq) +
            "\r\nMax-Forwards: 70\r\nFrom: <" + friendUri + ">;tag=" + serverTag +
            "\r\nTo: " + header_in(subscribe.text, "From") + "\r\nCall-ID: " +
            subscribe.callId + "\r\nCSeq: " + std::to_string(cseq) +
            " NOTIFY\r\nEvent: presence\r\nSubscription-State: active;expires=600\r\n"
            "Content-Length: 0\r\n\r\n";
        return farEnd.sendText(text, "127.0.0.1", h_.clientPort());
    };
    // Counts the 200 answers to NOTIFY among the datagrams farEnd has received.
    const auto answersToFarEnd = [&](const auto& records) {
        std::size_t answers = 0;
        for (const auto& record : records)
            answers += record.status == 200 && record.cseqMethod == "NOTIFY";
        return answers;
    };
    ASSERT_TRUE(notifyFromFarEnd());
    ASSERT_TRUE(farEnd.waitFor([&](const auto& records) { return answersToFarEnd(records) == 1; },
                               std::chrono::seconds(5)))
        << "the live subscription's far end is heard";

    // Releasing the operation ends the subscription. A NOTIFY from farEnd sent afterwards has no
    // dialog to match.
    sal_op_release(op.get());
    ASSERT_TRUE(notifyFromFarEnd());
    // An OPTIONS answered by the server: the NOTIFY sent before it has been read by then.
    SalOpPtr ping = sal_op_new(h_.sal.get());
    ASSERT_EQ(sal_ping(ping.get(), h_.identity(), h_.proxy()), 0);
    ASSERT_TRUE(h_.pumpUntilCallback("ping_reply"));
    // Still exactly one 200, the answer to the NOTIFY sent while the subscription was live. The
    // ping reply came later, so the second NOTIFY had already been handled.
    EXPECT_EQ(answersToFarEnd(farEnd.datagrams()), 1u);
}

// The subscriber's name was looked up and not found before our first NOTIFY: that NOTIFY asks
// for it again rather than wait for nothing, and the subscription ends.
TEST_F(SalPresenceTest, ANotifyToASubscriberWhoseNameWasNotFoundEndsTheSubscription) {
    corebasetest::CoreLogLines log;
    sip_test::ScriptedNames names;
    const std::string watcherHost = "gone-watcher.test";
    // The watcher's host is scripted to resolve to no addresses, so the host in the SUBSCRIBE
    // built by subscribe_naming cannot be reached. The test waits for the log line of that failed
    // lookup before notifying.
    names.answer(watcherHost, {});
    ASSERT_TRUE(
        h_.server.sendText(presencetest::subscribe_naming(h_, "gone-name", watcherHost, "600"),
                           "127.0.0.1", h_.clientPort()));
    ASSERT_TRUE(h_.pumpUntilCallback("subscribe_received"));
    SalOpPtr op = h_.sal->in_subscribes[0];
    ASSERT_EQ(sal_subscribe_accept(op.get()), 0);
    ASSERT_TRUE(
        h_.pumpUntil([&] { return log.any("Host name " + watcherHost + " does not resolve"); }));

    // sal_notify_presence still returns 0. The failure shows afterwards as a second lookup of the
    // host, a subscribe_closed callback, an empty in_subscribes and no NOTIFY reaching the server.
    EXPECT_EQ(sal_notify_presence(op.get(), 1, ""), 0);
    ASSERT_TRUE(h_.pumpUntilCallback("subscribe_closed"));
    EXPECT_TRUE(h_.sal->in_subscribes.empty());
    EXPECT_EQ(names.lookUps(watcherHost).size(), 2u);
    EXPECT_TRUE(h_.server.requests("NOTIFY").empty());
}

TEST_F(SalPresenceTest, UnsubscribeNeedsADialog) {
    // A fresh operation has no dialog from an earlier subscribe, so unsubscribing it fails with
    // -1.
    SalOpPtr op = sal_op_new(h_.sal.get());
    EXPECT_EQ(sal_unsubscribe(op.get()), -1);
}

}  // namespace
