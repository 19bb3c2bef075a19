// Requests outside any call and subscriptions against the local operator's SIP server over
// wrapped UDP on loopback: MESSAGE, OPTIONS, REFER, UPDATE and INFO as events with their
// source, SUBSCRIBE/NOTIFY in both directions, PUBLISH with its entity tag and the 412 retry.
#include <gtest/gtest.h>

#include <utility>

#include <algorithm>

#include <chrono>
#include <string>
#include <utility>

#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/AddressText.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipOutgoingRequest;
using operator_sim::SipScript;
using ua_test::EngineHarness;
using ua_test::to_engine;
using ua_test::wire_header;

std::string server_user(const EngineHarness& h, const std::string& user) {
    return "<sip:" + user + "@127.0.0.1:" + std::to_string(h.server.port()) + ">";
}

// The server's SUBSCRIBE to the engine's presence for 600 s.
SipOutgoingRequest presence_subscribe(const EngineHarness& h) {
    // Assigning headers replaces whatever headers to_engine filled in. The Contact points at the
    // server, so the engine's NOTIFYs for this subscription go back to it.
    SipOutgoingRequest subscribe = to_engine(h, "SUBSCRIBE");
    subscribe.headers = {
        {"Event", "presence"},
        {"Expires", "600"},
        {"Contact", "<sip:operator@127.0.0.1:" + std::to_string(h.server.port()) + ">"}};
    return subscribe;
}

// The server's presence subscription, accepted by the engine with its 200 on the server's side:
// the request sent and the engine's event of it (none when something failed, said already).
struct AcceptedSubscription {
    // The request as the server sent it; its callId is how later answers and NOTIFYs are matched
    // to it.
    operator_sim::SipSentRequest sent;
    // Set only once the server has seen the engine's final answer, so a caller's single check on
    // it covers every step.
    ua::EventPtr incoming;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void, and this helper returns a value.
AcceptedSubscription accepted_subscription(EngineHarness& h) {
    AcceptedSubscription accepted;
    accepted.sent = h.server.sendRequest(presence_subscribe(h));
    EXPECT_TRUE(accepted.sent.sent);
    ua::EventPtr incoming = h.nextEventOfType(ua::EventInSubscriptionNew);
    EXPECT_TRUE(incoming);
    // Returning here, before the answer, keeps the null event from being dereferenced.
    if (!incoming) return accepted;
    EXPECT_EQ(h.engine.inSubscriptionSendAnswer(incoming->tid, 200, nullptr), 0);
    // The 200 argument accepts any final answer rather than only a 200; in
    // DeclinedAndEndedSubscriptions the same call returns a 401.
    if (h.server.waitForAnswer(accepted.sent.callId, "SUBSCRIBE", 200, 5s))
        accepted.incoming = std::move(incoming);
    return accepted;
}

// Each method is sent outside any call, so its event must carry cid -1 and the server's address
// and port as its source.
TEST(OutOfDialog, RequestsBecomeEventsWithTheirSourceAndGetTheirAnswer) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const struct {
        const char* method;
        const char* contentType;
        const char* body;
        int answer;
    } cases[] = {
        {"MESSAGE", "text/plain", "你好", 200},
        {"OPTIONS", "", "", 200},
        {"REFER", "", "", 202},
        {"UPDATE", "", "", 200},
        {"INFO", "application/dtmf-relay", "Signal=1\r\n", 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        SipOutgoingRequest request = to_engine(h, c.method);
        request.contentType = c.contentType;
        request.body = c.body;
        // A REFER needs a Refer-To target to be accepted; the other methods keep the headers
        // to_engine gave them.
        if (std::string(c.method) == "REFER") request.headers = {{"Refer-To", "<sip:1@127.0.0.1>"}};
        const auto sent = h.server.sendRequest(request);
        ASSERT_TRUE(sent.sent);
        ua::EventPtr event = h.nextEvent();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, ua::EventMessageNew);
        EXPECT_EQ(event->cid, -1);
        EXPECT_EQ(event->sourceHost, "127.0.0.1");
        EXPECT_EQ(event->sourcePort, h.server.port());
        ASSERT_TRUE(event->request);
        EXPECT_STREQ(event->request->sip_method, c.method);
        // Bodies are checked only for the cases that have one. The comparison uses the body's
        // length, so the multibyte MESSAGE text is compared byte for byte.
        if (*c.body != 0) {
            auto* body = static_cast<osip_body_t*>(osip_list_get(&event->request->bodies, 0));
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(std::string(body->body, body->length), c.body);
        }
        // The INFO case answers 501, which shows that the engine relays whatever status it is
        // given rather than choosing one itself.
        ASSERT_EQ(h.engine.sendAnswer(event->tid, c.answer, nullptr), 0);
        const auto answer = h.server.waitForAnswer(sent.callId, c.method, 200, 5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.answer);
        // The transaction already has its final answer, so a second answer on the same tid is
        // refused with -1.
        EXPECT_EQ(h.engine.sendAnswer(event->tid, c.answer, nullptr), -1) << "answered once";
    }
}

TEST(OutOfDialog, RequestReceivedAgainIsAbsorbedByItsTransaction) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    // Raw text with a fixed branch and Call-ID, so every copy matches the same server transaction
    // inside the engine.
    const std::string message =
        "MESSAGE sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
        " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" +
        std::to_string(h.server.port()) +
        ";branch=z9hG4bKtwice\r\n"
        "From: <sip:operator@127.0.0.1>;tag=t1\r\n"
        "To: <sip:13800138000@127.0.0.1>\r\n"
        "Call-ID: twice@127.0.0.1\r\n"
        "CSeq: 3 MESSAGE\r\n"
        "Content-Length: 0\r\n\r\n";
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.engine.boundPort()));
    // The copy arrives before any answer; it must be absorbed while the transaction is still
    // waiting for the application.
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventMessageNew);
    EXPECT_FALSE(h.nextEvent(100ms)) << "the copy belongs to the same transaction";
    ASSERT_EQ(h.engine.sendAnswer(event->tid, 200, nullptr), 0);
    ASSERT_TRUE(h.server.waitForAnswer("twice@127.0.0.1", "MESSAGE", 200, 5s));
    // Once answered, a further copy gets the same answer again from the transaction.
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.engine.boundPort()));
    // After the third copy, the server must have seen two 200s for this Call-ID: the first answer
    // and the one repeated for the late copy.
    const std::string callId = "twice@127.0.0.1";
    ASSERT_TRUE(h.server.waitFor(
        [&callId](const auto& records) {
            int answers = 0;
            for (const auto& r : records) answers += r.status == 200 && r.callId == callId;
            return answers >= 2;
        },
        5s));
    const auto answers = h.server.answers(callId, "MESSAGE");
    ASSERT_GE(answers.size(), 2u);
    // Equal To headers, tag included, show that the repeated answer is the stored one and not a
    // freshly built reply.
    EXPECT_EQ(wire_header(answers[0].text, "To"), wire_header(answers[1].text, "To"));
    // None of the copies may reach the application as a new event.
    EXPECT_FALSE(h.nextEvent(50ms));
}

TEST(OutOfDialog, MessageSentIsAnswered) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ua::MessagePtr message;
    ASSERT_EQ(h.engine.buildRequest(message, "MESSAGE", server_user(h, "10086"), h.identity(), ""),
              0);
    osip_message_set_content_type(message.get(), "text/plain");
    osip_message_set_body(message.get(), "hi", 2);
    // The returned transaction id must be positive and is the id carried by the answered event.
    const int tid = h.engine.sendRequest(std::move(message));
    ASSERT_GT(tid, 0);
    ua::EventPtr answered = h.nextEvent();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->type, ua::EventMessageAnswered);
    EXPECT_EQ(answered->tid, tid);
    const auto sent = h.server.transactionRequests("MESSAGE");
    ASSERT_EQ(sent.size(), 1u);
    // The engine puts a From tag on its out-of-dialog requests.
    EXPECT_NE(wire_header(sent[0].text, "From").find(";tag="), std::string::npos);
}

TEST(Subscription, IncomingSubscriptionIsAcceptedNotifiedAndClosed) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const auto sent = h.server.sendRequest(presence_subscribe(h));
    ASSERT_TRUE(sent.sent);

    ua::EventPtr incoming = h.nextEvent();
    ASSERT_TRUE(incoming);
    ASSERT_EQ(incoming->type, ua::EventInSubscriptionNew);
    // A new incoming subscription already has its subscription id and dialog id set.
    EXPECT_GT(incoming->nid, 0);
    EXPECT_GT(incoming->did, 0);
    ASSERT_EQ(h.engine.inSubscriptionSendAnswer(incoming->tid, 202, nullptr), 0);
    // The call accepts any final answer, so the 202 check on the next line is meaningful.
    const auto accepted = h.server.waitForAnswer(sent.callId, "SUBSCRIBE", 200, 5s);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202);
    // The accepted answer echoes the 600 s the subscriber asked for and names a Contact for the
    // subscriber to use in later requests.
    EXPECT_EQ(wire_header(accepted->text, "Expires"), "600");
    EXPECT_FALSE(wire_header(accepted->text, "Contact").empty());

    ua::MessagePtr notify;
    ASSERT_EQ(
        h.engine.inSubscriptionBuildNotify(incoming->did, ua::SubscriptionStatusActive, notify), 0);
    osip_message_set_content_type(notify.get(), "application/pidf+xml");
    osip_message_set_body(notify.get(), "<presence/>", 11);
    ASSERT_GT(h.engine.inSubscriptionSendRequest(incoming->did, std::move(notify)), 0);
    // Other events may come first; nextEventOfType skips to the answer of this NOTIFY.
    ua::EventPtr notified = h.nextEventOfType(ua::EventNotificationAnswered);
    ASSERT_TRUE(notified);
    EXPECT_EQ(notified->nid, incoming->nid);

    ua::MessagePtr closing;
    ASSERT_EQ(h.engine.inSubscriptionBuildNotify(incoming->did, ua::SubscriptionStatusTerminated,
                                                 closing),
              0);
    ASSERT_GT(h.engine.inSubscriptionSendRequest(incoming->did, std::move(closing)), 0);
    // Sending the terminated NOTIFY releases the subscription, and the release event carries the
    // original SUBSCRIBE.
    ua::EventPtr released = h.nextEventOfType(ua::EventInSubscriptionReleased);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->nid, incoming->nid);
    ASSERT_TRUE(released->request);
    EXPECT_STREQ(released->request->sip_method, "SUBSCRIBE");

    const auto notifies = h.server.transactionRequests("NOTIFY");
    ASSERT_EQ(notifies.size(), 2u);
    for (const auto& n : notifies) {
        EXPECT_EQ(n.callId, sent.callId);
        EXPECT_EQ(wire_header(n.text, "Event"), "presence");
        // NOTIFYs go from notifier to subscriber, so their To is the SUBSCRIBE's From.
        EXPECT_EQ(wire_header(n.text, "To"), wire_header(sent.text, "From"));
    }
    // An rfind at position 0 that returns 0 is a prefix test: the expires value that follows is
    // not fixed.
    EXPECT_EQ(wire_header(notifies[0].text, "Subscription-State").rfind("active;expires=", 0), 0u);
    EXPECT_EQ(wire_header(notifies[1].text, "Subscription-State"), "terminated;reason=noresource");
    // notify was moved from earlier and is only reused here as the output argument.
    EXPECT_EQ(
        h.engine.inSubscriptionBuildNotify(incoming->did, ua::SubscriptionStatusActive, notify), -1)
        << "nothing to notify once closed";
}

// A subscriber that answers our NOTIFYs late gets the next one only once it answered the one
// before it: two NOTIFYs of ours never cross in its dialog, however fast the state changes.
TEST(Subscription, TheNextNotifyWaitsForTheAnswerOfTheOneBeforeIt) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const AcceptedSubscription accepted = accepted_subscription(h);
    const operator_sim::SipSentRequest& sent = accepted.sent;
    const ua::EventPtr& incoming = accepted.incoming;
    ASSERT_TRUE(incoming);
    // The next NOTIFY only is answered 300 ms late, which leaves time for the second NOTIFY to
    // cross the first if the engine did not hold it back.
    SipAnswerScript late;
    late.delay = 300ms;
    h.server.scriptOnce("NOTIFY", SipScript{"", {late}, false});

    // Both NOTIFYs are handed over back to back, without waiting for any answer.
    for (const auto state : {ua::SubscriptionStatusActive, ua::SubscriptionStatusTerminated}) {
        ua::MessagePtr notify;
        ASSERT_EQ(h.engine.inSubscriptionBuildNotify(incoming->did, state, notify), 0);
        ASSERT_GE(h.engine.inSubscriptionSendRequest(incoming->did, std::move(notify)), 0);
    }
    ASSERT_TRUE(h.nextEventOfType(ua::EventInSubscriptionReleased));
    const auto notifies = h.server.transactionRequests("NOTIFY");
    ASSERT_EQ(notifies.size(), 2u);
    // The server's recorded answers are searched for the final answer to the first NOTIFY, matched
    // by Call-ID and CSeq number.
    const auto answers = h.server.sentDatagrams();
    const auto firstAnswer = std::find_if(answers.begin(), answers.end(), [&](const auto& a) {
        return a.callId == sent.callId && a.cseqMethod == "NOTIFY" &&
               a.cseqNumber == notifies[0].cseqNumber && a.status >= 200;
    });
    ASSERT_NE(firstAnswer, answers.end());
    EXPECT_LT(firstAnswer->receivedAt, notifies[1].receivedAt) << "the NOTIFYs crossed";
}

// The subscriber answers our NOTIFY 481 (the subscription is gone there) while the next one
// waits behind it: the subscription ends, the waiting NOTIFY never leaves, and its owner hears
// it failed as a NOTIFY that could not be sent.
TEST(Subscription, ANotifyWaitingWhenTheSubscriptionEndsIsDroppedAndReportedFailed) {
    // A transaction's time (64 T1) well beyond the late answer.
    ua::Config config = netphone::test::shortUserAgentTimers();
    // 64 × 50 ms gives 3.2 s per transaction, far longer than the 500 ms delay, so the first
    // NOTIFY gets its 481 rather than timing out.
    config.t1Ms = 50;
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    const AcceptedSubscription accepted = accepted_subscription(h);
    const ua::EventPtr& incoming = accepted.incoming;
    ASSERT_TRUE(incoming);
    SipAnswerScript gone;
    gone.status = 481;
    gone.delay = 500ms;
    // Only the first NOTIFY is answered, with a 481 after 500 ms; the second is still waiting
    // behind it at that point.
    h.server.scriptOnce("NOTIFY", SipScript{"", {gone}, false});

    int tids[2] = {-1, -1};
    for (int& tid : tids) {
        ua::MessagePtr notify;
        ASSERT_EQ(h.engine.inSubscriptionBuildNotify(incoming->did, ua::SubscriptionStatusActive,
                                                     notify),
                  0);
        // Both NOTIFYs are queued while the first is still outstanding; their tids are kept so the
        // second one's failure can be picked out.
        tid = h.engine.inSubscriptionSendRequest(incoming->did, std::move(notify));
        ASSERT_GT(tid, 0);
    }
    ASSERT_TRUE(h.nextEventOfType(ua::EventInSubscriptionReleased)) << h.trace.all();
    ua::EventPtr failed;
    // Skips failure events for other transactions and stops at the second NOTIFY's failure, or at
    // null after a 5 s wait.
    while ((failed = h.nextEventOfType(ua::EventNotificationRequestFailure, 5s)) &&
           failed->tid != tids[1]) {
    }
    ASSERT_TRUE(failed) << "its owner never heard of it\n" << h.trace.all();
    // It is reported as timed out with no response, because it never went on the wire.
    EXPECT_TRUE(failed->timedOut);
    EXPECT_FALSE(failed->response);
    EXPECT_EQ(failed->nid, incoming->nid);
    // Time for it to reach the server, had it left after the 481.
    h.server.waitFor([](const auto&) { return false; }, 300ms);
    // Only the first NOTIFY ever reached the server.
    EXPECT_EQ(h.server.transactionRequests("NOTIFY").size(), 1u) << h.trace.all();
}

TEST(Subscription, DeclinedAndEndedSubscriptions) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipOutgoingRequest subscribe = to_engine(h, "SUBSCRIBE");
    // Unlike presence_subscribe, this request has no Contact header.
    subscribe.headers = {{"Event", "presence"}, {"Expires", "600"}};
    const auto declinedSent = h.server.sendRequest(subscribe);
    ua::EventPtr first = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(first);
    // A 401 declines the subscription; the server must receive it as the final answer.
    ASSERT_EQ(h.engine.inSubscriptionSendAnswer(first->tid, 401, nullptr), 0);
    const auto declined = h.server.waitForAnswer(declinedSent.callId, "SUBSCRIBE", 200, 5s);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->status, 401);

    const auto sent = h.server.sendRequest(subscribe);
    ua::EventPtr second = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(second);
    // A second subscription after the declined one gets a new subscription id.
    EXPECT_NE(second->nid, first->nid);
    ASSERT_EQ(h.engine.inSubscriptionSendAnswer(second->tid, 202, nullptr), 0);
    ASSERT_TRUE(h.server.waitForAnswer(sent.callId, "SUBSCRIBE", 200, 5s));
    // The subscriber ends it: a SUBSCRIBE in the dialog with Expires 0.
    SipOutgoingRequest unsubscribe;
    unsubscribe.method = "SUBSCRIBE";
    unsubscribe.headers = {{"Event", "presence"}, {"Expires", "0"}};
    ASSERT_TRUE(h.server.sendInDialog(sent.callId, unsubscribe).sent);
    // The subscriber's refresh with Expires 0 reaches the application as a new-subscription event
    // on the same subscription.
    ua::EventPtr ending = h.nextEventOfType(ua::EventInSubscriptionNew);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->nid, second->nid) << "the same subscription";
    EXPECT_EQ(ua::call_id_of(ending->request.get()), sent.callId);
    EXPECT_EQ(ua::header_value(ending->request.get(), "Expires"), "0");
    const std::string callId = sent.callId;
    // The test never answered the ending event, so the second answer counted here, after the 202,
    // came from the engine by itself.
    ASSERT_TRUE(h.server.waitFor(
        [&callId](const auto& records) {
            int answers = 0;
            for (const auto& r : records) {
                answers += r.status > 0 && r.callId == callId && r.cseqMethod == "SUBSCRIBE";
            }
            return answers >= 2;
        },
        5s));
    const auto ended = h.server.answers(sent.callId, "SUBSCRIBE").back();
    EXPECT_EQ(ended.status, 200);
    EXPECT_EQ(wire_header(ended.text, "Expires"), "0");

    // Its one NOTIFY says it is over, whatever state is asked; nothing follows it, and it
    // ends the subscription though it is never answered.
    h.server.scriptOnce("NOTIFY", SipScript{"", {}});
    ua::MessagePtr last;
    ASSERT_EQ(h.engine.inSubscriptionBuildNotify(second->did, ua::SubscriptionStatusActive, last),
              0);
    // Once the subscriber has ended the subscription, the NOTIFY built says
    // terminated;reason=timeout even though the test asked for active.
    EXPECT_EQ(ua::header_value(last.get(), "Subscription-State"), "terminated;reason=timeout");
    ASSERT_GT(h.engine.inSubscriptionSendRequest(second->did, std::move(last)), 0);
    ua::MessagePtr more;
    // The final NOTIFY has already been sent, so no further one can be built.
    EXPECT_EQ(h.engine.inSubscriptionBuildNotify(second->did, ua::SubscriptionStatusActive, more),
              -1);
    ua::EventPtr released = h.nextEventOfType(ua::EventInSubscriptionReleased);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->nid, second->nid);
}

TEST(Subscription, OutgoingSubscriptionIsAnsweredNotifiedRefreshedAndEnded) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ua::MessagePtr subscribe;
    // The last argument asks for a one-second subscription, short enough for the stack's refresh
    // to fall inside the 5 s wait below.
    ASSERT_EQ(h.engine.subscriptionBuildInitial(subscribe, server_user(h, "10086"), h.identity(),
                                                "", "presence", 1),
              0);
    const int sid = h.engine.subscriptionSendInitial(std::move(subscribe));
    ASSERT_GT(sid, 0);

    ua::EventPtr answered = h.nextEventOfType(ua::EventSubscriptionAnswered);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->sid, sid);
    EXPECT_GT(answered->did, 0);
    ua::EventPtr notify = h.nextEventOfType(ua::EventSubscriptionNotify);
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->sid, sid);
    EXPECT_EQ(notify->did, answered->did);
    EXPECT_EQ(notify->subscriptionStatus, ua::SubscriptionStatusActive);

    // Granted one second: refreshed by the stack in the same dialog.
    ua::EventPtr refreshed = h.nextEventOfType(ua::EventSubscriptionAnswered, 5s);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->sid, sid);
    auto subscribes = sip_test::first_copies(h.server, "SUBSCRIBE");
    ASSERT_GE(subscribes.size(), 2u);
    EXPECT_EQ(subscribes[1].callId, subscribes[0].callId);
    // A tag in To shows the refresh is sent inside the dialog that the first answer set up.
    EXPECT_NE(wire_header(subscribes[1].text, "To").find("tag="), std::string::npos);
    EXPECT_EQ(wire_header(subscribes[1].text, "Event"), "presence");

    ua::MessagePtr end;
    ASSERT_EQ(h.engine.subscriptionBuildRefresh(answered->did, end), 0);
    // Setting Expires to 0 turns the refresh into an unsubscribe.
    ua::replace_header(end.get(), "Expires", "0");
    ASSERT_GT(h.engine.subscriptionSendRefresh(answered->did, std::move(end)), 0);
    ua::EventPtr last;
    // NOTIFYs reporting active may come before the terminated one; up to ten are read until the
    // terminated one arrives.
    for (int i = 0; i < 10; ++i) {
        last = h.nextEventOfType(ua::EventSubscriptionNotify);
        ASSERT_TRUE(last);
        if (last->subscriptionStatus == ua::SubscriptionStatusTerminated) break;
    }
    EXPECT_EQ(last->subscriptionStatus, ua::SubscriptionStatusTerminated);
    // Every NOTIFY was answered 200 by the stack.
    const auto notifies = h.server.sentDatagrams();
    int notifyCount = 0;
    for (const auto& record : notifies) notifyCount += record.method == "NOTIFY";
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            int ok = 0;
            for (const auto& r : records) ok += r.status == 200 && r.cseqMethod == "NOTIFY";
            return ok >= notifyCount;
        },
        5s));
    // The SUBSCRIBE count is taken after the end. A 1.5 s wait exceeds the one-second grant, so
    // any refresh would have shown up in it.
    const std::size_t count = sip_test::first_copies(h.server, "SUBSCRIBE").size();
    EXPECT_FALSE(h.nextEventOfType(ua::EventSubscriptionAnswered, 1500ms))
        << "no refresh once ended";
    EXPECT_EQ(sip_test::first_copies(h.server, "SUBSCRIBE").size(), count);
}

TEST(Publication, EntityTagIsSentBackAnd412StartsAgain) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    // Builds and sends the same PUBLISH each time. It uses EXPECT because the lambda returns the
    // transaction id.
    auto publish = [&h] {
        ua::MessagePtr request;
        EXPECT_EQ(h.engine.buildPublish(request, h.identity(), h.identity(), "", "presence", "300",
                                        "application/pidf+xml", "<presence/>"),
                  0);
        return h.engine.publish(std::move(request));
    };
    ASSERT_GT(publish(), 0);
    ua::EventPtr first = h.nextEvent();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->type, ua::EventMessageAnswered);
    // The entity tag the server assigned must be sent back in SIP-If-Match on the next PUBLISH.
    const std::string tag = ua::header_value(first->response.get(), "SIP-ETag");
    ASSERT_FALSE(tag.empty());

    SipAnswerScript unknownTag;
    unknownTag.status = 412;
    // Answering 412 says the server no longer knows the entity tag.
    h.server.scriptOnce("PUBLISH", unknownTag);
    ASSERT_GT(publish(), 0);
    ua::EventPtr refused = h.nextEvent();
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->type, ua::EventMessageRequestFailure);
    EXPECT_EQ(ua_test::status_of(refused), 412);
    // automaticAction makes the engine handle the 412 itself by publishing again from scratch.
    h.engine.automaticAction();
    ua::EventPtr again = h.nextEvent();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->type, ua::EventMessageAnswered);

    const auto publishes = sip_test::first_copies(h.server, "PUBLISH");
    ASSERT_EQ(publishes.size(), 3u);
    EXPECT_TRUE(wire_header(publishes[0].text, "SIP-If-Match").empty());
    EXPECT_EQ(wire_header(publishes[1].text, "SIP-If-Match"), tag);
    // The third PUBLISH starts again without SIP-If-Match, still carrying the event and the body
    // of the first.
    EXPECT_TRUE(wire_header(publishes[2].text, "SIP-If-Match").empty());
    EXPECT_EQ(wire_header(publishes[2].text, "Event"), "presence");
    EXPECT_EQ(wire_header(publishes[2].text, "Content-Type"), "application/pidf+xml");
}

}  // namespace
