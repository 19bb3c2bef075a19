// The call core's presence and message handling against the local operator SIP server,
// through the signalling layer: a SUBSCRIBE from the server is answered 202 and notified, and
// makes one subscriber, a repeat only logs, expires 0 closes; friends are notified by their
// policy and when the call state changes; NOTIFYs update a friend's presence; MESSAGEs are
// answered 200 and land in one chat room per peer. Subscriptions that end: an Expires 0
// SUBSCRIBE (a fetch, an unsubscribe) gets one NOTIFY of our status saying terminated, a
// NOTIFY that fails ends its subscription, and a subscriber whose name is looked up longer
// than a transaction lives gets our status once its name is known.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/voip/signalling/CoreLogLines.h"
#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ScriptedNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/presence/SubscribeNaming.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/presence/CoreFriendConfig.h"
#include "voip/signalling/presence/CorePresence.h"
#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/presence/PresenceStyle.h"
#include "voip/signalling/presence/SalPresence.h"

using saltest::SalHarness;

namespace {

class CorePresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        presence_style_reset();
        ASSERT_TRUE(h_.start());
        sal_presence_install(h_.sal.get());
        CorePresence::Hooks hooks;
        hooks.ownStatus = [this] { return ownStatus_; };
        hooks.newSubscription = [this](CoreFriend&, const std::string& from) {
            newSubscriptions_.push_back(from);
        };
        hooks.presenceChanged = [this](CoreFriend& fr) { changes_.push_back(fr.status); };
        hooks.textReceived = [this](CoreChatRoom& room, const std::string&,
                                    const std::string& message) {
            texts_.push_back(room.peer + " " + message);
        };
        presence_ = std::make_unique<CorePresence>(hooks);
        SalCallbackTable table = h_.recorder.table();
        core_presence_install(table, *presence_);
        sal_set_callbacks(h_.sal.get(), table);
    }
    void TearDown() override { presence_style_reset(); }

    // The server's address as the From of its own requests.
    std::string serverUser(const std::string& user) const {
        return "sip:" + user + "@127.0.0.1:" + std::to_string(h_.server.port());
    }

    operator_sim::SipSentRequest fromServer(const std::string& method, const std::string& user,
                                            const std::string& callId = "",
                                            const std::string& expires = "600",
                                            const std::string& body = "") {
        operator_sim::SipOutgoingRequest request;
        request.method = method;
        request.host = "127.0.0.1";
        request.port = h_.clientPort();
        request.fromUser = user;
        request.user = "13800138000";
        request.callId = callId;
        if (method == "SUBSCRIBE") request.headers = {{"Event", "presence"}, {"Expires", expires}};
        if (!body.empty()) {
            request.contentType = "text/plain";
            request.body = body;
        }
        return h_.server.sendRequest(request);
    }

    // The body of our index-th NOTIFY, a copy sent again before its answer counted once.
    std::string notifyBody(std::size_t index) {
        EXPECT_TRUE(
            h_.server.waitForTransactionRequests("NOTIFY", index + 1, std::chrono::seconds(5)));
        const auto notifies = h_.server.transactionRequests("NOTIFY");
        if (notifies.size() <= index) return {};
        const auto at = notifies[index].text.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : notifies[index].text.substr(at + 4);
    }

    // The server's answers of that status to our NOTIFYs (each copy of a NOTIFY sent again on a
    // busy machine is answered too).
    std::size_t answersToNotify(int status) const {
        std::size_t count = 0;
        for (const auto& sent : h_.server.sentDatagrams())
            count += sent.cseqMethod == "NOTIFY" && sent.status == status;
        return count;
    }

    std::size_t notifies() const { return h_.server.transactionRequests("NOTIFY").size(); }

    // An OPTIONS of ours answered by the server: what this side sent before it is on the wire
    // by then, and what the server sent before its answer has been taken.
    void roundTrip() {
        const auto replies = [&] {
            int count = 0;
            for (const auto& c : h_.recorder.all()) count += c.name == "ping_reply";
            return count;
        };
        const int before = replies();
        SalOpPtr ping = sal_op_new(h_.sal.get());
        ASSERT_EQ(sal_ping(ping.get(), h_.identity(), h_.proxy()), 0);
        ASSERT_TRUE(h_.pumpUntil([&] { return replies() > before; }));
    }

    // A SUBSCRIBE from the server accepted with its first NOTIFY answered: its subscriber.
    // The 202 has reached the server too (it may come after the NOTIFY), so a request the
    // server sends next in that dialog carries our tag.
    std::shared_ptr<CoreFriend> acceptedSubscriber(const std::string& user,
                                                   const std::string& callId) {
        fromServer("SUBSCRIBE", user, callId);
        EXPECT_TRUE(h_.pumpUntil([&] { return !presence_->subscribers.empty(); }));
        EXPECT_TRUE(h_.pumpUntil([&] { return answersToNotify(200) >= 1; }));
        EXPECT_TRUE(h_.server.waitForAnswer(callId, "SUBSCRIBE", 200, std::chrono::seconds(5)));
        return presence_->subscribers.empty() ? nullptr : presence_->subscribers.back();
    }

    std::shared_ptr<CoreFriend> addFriend(const std::string& uri, CoreSubscribePolicy policy) {
        std::shared_ptr<CoreFriend> fr(core_friend_new_with_addr(uri.c_str()));
        EXPECT_TRUE(fr);
        fr->pol = policy;
        fr->subscribe = false;
        presence_->friends.push_back(fr);
        return fr;
    }

    corebasetest::CoreLogLines log_;
    SalHarness h_;
    std::unique_ptr<CorePresence> presence_;
    int ownStatus_ = CoreStatusOnline;
    std::vector<std::string> newSubscriptions_;
    std::vector<int> changes_;
    std::vector<std::string> texts_;
};

TEST_F(CorePresenceTest, SubscribeFromTheServerMakesOneSubscriber) {
    const auto first = fromServer("SUBSCRIBE", "watcher", "sub-call-1");
    ASSERT_TRUE(h_.pumpUntil([&] { return presence_->subscribers.size() == 1; }));
    const auto answer =
        h_.server.waitForAnswer(first.callId, "SUBSCRIBE", 200, std::chrono::seconds(5));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
    // The 202 is followed at once by a NOTIFY of our status, as the accept policy says.
    EXPECT_NE(notifyBody(0).find("<basic>open</basic>"), std::string::npos);
    EXPECT_EQ(newSubscriptions_.size(), 1u);
    const auto subscriber = presence_->subscribers[0];
    EXPECT_EQ(subscriber->pol, CoreSPAccept);
    EXPECT_TRUE(subscriber->insub);
    EXPECT_TRUE(log_.any("Receiving new subscription from"));

    // The same sender again, in a new subscription: only logged.
    fromServer("SUBSCRIBE", "watcher", "sub-call-2");
    ASSERT_TRUE(h_.pumpUntil(
        [&] { return log_.any("New subscriber found in friend list, in accept state."); }));
    EXPECT_EQ(presence_->subscribers.size(), 1u);
    EXPECT_EQ(newSubscriptions_.size(), 1u);

    // Expires 0 in the first subscription closes it.
    fromServer("SUBSCRIBE", "watcher", "sub-call-1", "0");
    ASSERT_TRUE(h_.pumpUntil([&] { return !subscriber->insub; }));
    EXPECT_TRUE(log_.any("This susbscribe is not a new one but terminates an old one."));
}

TEST_F(CorePresenceTest, DeniedSubscriberIsRejectedNextTime) {
    fromServer("SUBSCRIBE", "pest", "deny-1");
    ASSERT_TRUE(h_.pumpUntil([&] { return presence_->subscribers.size() == 1; }));
    presence_->subscribers[0]->pol = CoreSPDeny;
    const auto again = fromServer("SUBSCRIBE", "pest", "deny-2");
    const auto answer =
        h_.server.waitForAnswer(again.callId, "SUBSCRIBE", 200, std::chrono::seconds(5));
    ASSERT_TRUE(h_.pumpUntil([&] {
        return !h_.server.answers(again.callId, "SUBSCRIBE").empty() &&
               h_.server.answers(again.callId, "SUBSCRIBE").back().status >= 400;
    }));
    EXPECT_EQ(h_.server.answers(again.callId, "SUBSCRIBE").back().status, 401);
    EXPECT_TRUE(log_.any("Rejecting"));
}

TEST_F(CorePresenceTest, FriendsAreNotifiedAsTheirPolicySays) {
    struct Case {
        const char* user;
        CoreSubscribePolicy policy;
        const char* basic;
    };
    const Case cases[] = {{"accepted", CoreSPAccept, "open"},
                          {"denied", CoreSPDeny, "closed"},
                          {"waiting", CoreSPWait, "closed"}};
    std::size_t notified = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        auto fr = addFriend(serverUser(c.user), c.policy);
        const auto sent = fromServer("SUBSCRIBE", c.user);
        ASSERT_TRUE(h_.pumpUntil([&] { return fr->insub != nullptr; }));
        EXPECT_FALSE(fr->inc_subscribe_pending);
        const auto answer =
            h_.server.waitForAnswer(sent.callId, "SUBSCRIBE", 200, std::chrono::seconds(5));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 202);
        const std::string body = notifyBody(notified++);
        EXPECT_NE(body.find(std::string("<basic>") + c.basic + "</basic>"), std::string::npos)
            << body;
    }
    EXPECT_TRUE(presence_->subscribers.empty());

    // A call starts: every friend with a subscription hears we are on the phone.
    presence_->notifyAll(CoreStatusOnThePhone);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string body = notifyBody(notified++);
        EXPECT_NE(body.find("rpid:on-the-phone"), std::string::npos) << body;
    }
}

TEST_F(CorePresenceTest, NotifyUpdatesAFriendsPresence) {
    const std::string uri = serverUser("10086");
    auto fr = addFriend(uri, CoreSPAccept);
    SalOpPtr op = sal_op_new(h_.sal.get());
    fr->outsub = op;
    ASSERT_EQ(sal_subscribe_presence(op.get(), h_.identity(), uri), 0);
    ASSERT_TRUE(h_.server.waitForRequests("SUBSCRIBE", 1, std::chrono::seconds(5)));
    ASSERT_TRUE(h_.pumpUntil([&] { return op->did != -1; }));
    const std::string callId = sip_test::request_at(h_.server, "SUBSCRIBE", 0).callId;

    operator_sim::SipOutgoingRequest notify;
    notify.method = "NOTIFY";
    notify.headers = {{"Event", "presence"}, {"Subscription-State", "active;expires=600"}};
    notify.contentType = "application/pidf+xml";
    notify.body =
        "<presence><tuple><status><basic>open</basic></status></tuple><dm:person>"
        "<rpid:activities><rpid:busy/></rpid:activities></dm:person></presence>";
    ASSERT_TRUE(h_.server.sendInDialog(callId, notify).sent);
    ASSERT_TRUE(h_.pumpUntil([&] { return fr->status == CoreStatusBusy; }));
    EXPECT_TRUE(fr->subscribe_active);
    EXPECT_EQ(changes_, std::vector<int>{CoreStatusBusy});

    notify.headers = {{"Event", "presence"}, {"Subscription-State", "terminated"}};
    notify.body = "<presence><tuple><status><basic>closed</basic></status></tuple></presence>";
    ASSERT_TRUE(h_.server.sendInDialog(callId, notify).sent);
    ASSERT_TRUE(h_.pumpUntil([&] { return fr->outsub == nullptr; }));
    EXPECT_EQ(fr->status, CoreStatusOffline);
    EXPECT_FALSE(fr->subscribe_active);
}

TEST_F(CorePresenceTest, NotifyFromAStrangerIsOnlyLogged) {
    SalOpPtr op = sal_op_new(h_.sal.get());
    const std::string uri = serverUser("stranger");
    ASSERT_EQ(sal_subscribe_presence(op.get(), h_.identity(), uri), 0);
    ASSERT_TRUE(h_.server.waitForRequests("SUBSCRIBE", 1, std::chrono::seconds(5)));
    ASSERT_TRUE(h_.pumpUntil([&] { return op->did != -1; }));
    operator_sim::SipOutgoingRequest notify;
    notify.method = "NOTIFY";
    notify.headers = {{"Event", "presence"}, {"Subscription-State", "active"}};
    notify.contentType = "application/pidf+xml";
    notify.body = "<basic>open</basic>";
    ASSERT_TRUE(
        h_.server.sendInDialog(sip_test::request_at(h_.server, "SUBSCRIBE", 0).callId, notify)
            .sent);
    ASSERT_TRUE(h_.pumpUntil([&] {
        return log_.any("But this person is not part of our friend list, so we don't care.");
    }));
    EXPECT_TRUE(changes_.empty());
}

TEST_F(CorePresenceTest, MessagesAreAnsweredAndKeptOneRoomPerPeer) {
    const auto first = fromServer("MESSAGE", "alice", "", "", "hello");
    fromServer("MESSAGE", "alice", "", "", "again");
    fromServer("MESSAGE", "bob", "", "", "hi");
    ASSERT_TRUE(h_.pumpUntil([&] { return texts_.size() == 3; }));
    ASSERT_EQ(presence_->chatRooms.size(), 2u);
    const auto answer =
        h_.server.waitForAnswer(first.callId, "MESSAGE", 200, std::chrono::seconds(5));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(texts_[0].find("alice"), std::string::npos);
    EXPECT_NE(texts_[0].find("hello"), std::string::npos);
    EXPECT_EQ(texts_[1].substr(0, texts_[1].find(' ')), texts_[0].substr(0, texts_[0].find(' ')));
    EXPECT_NE(texts_[2].find("bob"), std::string::npos);
}

TEST_F(CorePresenceTest, ClosingSubscriptionsAtShutdown) {
    auto fr = addFriend(serverUser("closing"), CoreSPAccept);
    fromServer("SUBSCRIBE", "closing");
    ASSERT_TRUE(h_.pumpUntil([&] { return fr->insub != nullptr; }));
    notifyBody(0);
    presence_->closeSubscriptions();
    const std::string body = notifyBody(1);
    EXPECT_NE(body.find("<basic>closed</basic>"), std::string::npos) << body;
    const std::string notify = sip_test::request_at(h_.server, "NOTIFY", 1).text;
    EXPECT_NE(notify.find("terminated"), std::string::npos) << notify;
}

std::string header_of(const std::string& text, const std::string& name) {
    const auto at = text.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 4;
    return text.substr(start, text.find("\r\n", start) - start);
}

// A SUBSCRIBE with Expires 0, a fetch of our status or the end of a subscription, gets one
// NOTIFY of our status that says the subscription is over, and nothing more.
struct ExpiresZeroRow {
    const char* name;
    bool subscribedBefore;  // the Expires 0 comes in the dialog of a live subscription
};

class ExpiresZeroTest : public CorePresenceTest,
                        public ::testing::WithParamInterface<ExpiresZeroRow> {};

TEST_P(ExpiresZeroTest, OneNotifySaysTerminatedWithOurStatusAndNoneFollows) {
    const std::string callId = std::string("zero-") + GetParam().name;
    std::shared_ptr<CoreFriend> subscriber;
    if (GetParam().subscribedBefore) {
        subscriber = acceptedSubscriber("watcher", callId);
        ASSERT_TRUE(subscriber);
        operator_sim::SipOutgoingRequest unsubscribe;
        unsubscribe.method = "SUBSCRIBE";
        unsubscribe.headers = {{"Event", "presence"}, {"Expires", "0"}};
        ASSERT_TRUE(h_.server.sendInDialog(callId, unsubscribe).sent);
    } else {
        fromServer("SUBSCRIBE", "watcher", callId, "0");
        ASSERT_TRUE(h_.pumpUntil([&] { return !presence_->subscribers.empty(); }));
        subscriber = presence_->subscribers.back();
    }
    const std::size_t before = GetParam().subscribedBefore ? 1 : 0;
    ASSERT_TRUE(h_.pumpUntil([&] { return !subscriber->insub; }))
        << "the subscription ends once its last NOTIFY is answered";
    EXPECT_TRUE(h_.sal->in_subscribes.empty());
    for (const auto& answer : h_.server.answers(callId, "SUBSCRIBE"))
        EXPECT_TRUE(answer.status >= 200 && answer.status < 300) << answer.status;

    const auto sent = h_.server.transactionRequests("NOTIFY");
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(header_of(sent.back().text, "Subscription-State").rfind("terminated", 0), 0u)
        << sent.back().text;
    EXPECT_NE(notifyBody(before).find("<basic>open</basic>"), std::string::npos)
        << "our status as it stands";

    presence_->notifyAll(CoreStatusOnThePhone);
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    EXPECT_EQ(notifies(), before + 1) << "nothing is notified after the end";
}

INSTANTIATE_TEST_SUITE_P(Rows, ExpiresZeroTest,
                         ::testing::Values(ExpiresZeroRow{"Fetch", false},
                                           ExpiresZeroRow{"Unsubscribe", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NOTIFY that fails for the subscriber (RFC 6665 4.2.2) ends its subscription: the next
// change of our status is notified to it no more. A failure of that one request only leaves
// the subscription as it was.
struct NotifyFailureRow {
    const char* name;
    operator_sim::SipScript answer;  // to the NOTIFY of the first change
    bool ends;
};

class NotifyFailureTest : public CorePresenceTest,
                          public ::testing::WithParamInterface<NotifyFailureRow> {};

TEST_P(NotifyFailureTest, EndsTheSubscriptionOrLeavesIt) {
    const NotifyFailureRow& row = GetParam();
    const std::string callId = std::string("failing-") + row.name;
    auto subscriber = acceptedSubscriber("watcher", callId);
    ASSERT_TRUE(subscriber);

    h_.server.scriptOnce("NOTIFY", row.answer);
    presence_->notifyAll(CoreStatusOnThePhone);
    ASSERT_TRUE(h_.server.waitForTransactionRequests("NOTIFY", 2, std::chrono::seconds(5)));
    if (row.ends) {
        ASSERT_TRUE(h_.pumpUntil([&] { return !subscriber->insub; }));
        EXPECT_TRUE(h_.sal->in_subscribes.empty());
    } else {
        ASSERT_TRUE(
            h_.pumpUntil([&] { return answersToNotify(row.answer.answers.front().status) >= 1; }));
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_TRUE(subscriber->insub);
    }

    presence_->notifyAll(CoreStatusOnline);
    if (row.ends) {
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_EQ(notifies(), 2u) << "the ended subscription hears no more";
    } else {
        EXPECT_TRUE(h_.server.waitForTransactionRequests("NOTIFY", 3, std::chrono::seconds(5)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotifyFailureTest,
    ::testing::Values(
        NotifyFailureRow{"Answered481",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(481)}}, true},
        NotifyFailureRow{"NeverAnswered", operator_sim::SipScript{"", {}}, true},
        NotifyFailureRow{"Answered489BadEvent",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(489)}}, true},
        NotifyFailureRow{"Answered404",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(404)}}, true},
        NotifyFailureRow{"Answered408",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(408)}}, true},
        NotifyFailureRow{"Answered480",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(480)}}, true},
        NotifyFailureRow{"Answered485",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(485)}}, true},
        NotifyFailureRow{"Answered486OnlyFailsThatRequest",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(486)}}, false},
        NotifyFailureRow{"Answered503OnlyFailsThatRequest",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(503)}}, false},
        NotifyFailureRow{"Answered500OnlyFailsThatRequest",
                         operator_sim::SipScript{"", {operator_sim::sipFailure(500)}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The time a SUBSCRIBE asks for: delta-seconds, 0 to 2^32 - 1, is granted, up to the longest
// the stack counts (2^31 - 1 s); any other text is refused 400 naming the header, and makes no
// subscriber and no NOTIFY.
struct SubscribeExpiresRow {
    const char* name;
    const char* expires;
    const char* granted;  // the 202's Expires; nullptr: refused
};

class SubscribeExpiresTest : public CorePresenceTest,
                             public ::testing::WithParamInterface<SubscribeExpiresRow> {};

TEST_P(SubscribeExpiresTest, IsGrantedOrRefusedNamingTheHeader) {
    const SubscribeExpiresRow& row = GetParam();
    const std::string callId = std::string("expires-") + row.name;
    fromServer("SUBSCRIBE", "watcher", callId, row.expires);
    std::vector<operator_sim::SipDatagramRecord> answers;
    ASSERT_TRUE(h_.pumpUntil([&] {
        answers = h_.server.answers(callId, "SUBSCRIBE");
        return !answers.empty() && answers.back().status >= 200;
    }));
    const std::string& answer = answers.back().text;
    if (row.granted == nullptr) {
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "SIP/2.0 400 Bad Expires");
        ASSERT_NO_FATAL_FAILURE(roundTrip());
        EXPECT_TRUE(presence_->subscribers.empty());
        EXPECT_EQ(notifies(), 0u);
        return;
    }
    EXPECT_EQ(answers.back().status, 202);
    EXPECT_EQ(header_of(answer, "Expires"), row.granted) << answer;
    ASSERT_TRUE(h_.server.waitForRequests("NOTIFY", 1, std::chrono::seconds(5)));
    const std::string state =
        header_of(h_.server.transactionRequests("NOTIFY").front().text, "Subscription-State");
    const std::string active = "active;expires=";
    ASSERT_EQ(state.rfind(active, 0), 0u) << state;
    const long long left = std::stoll(state.substr(active.size()));
    EXPECT_LE(left, std::stoll(row.granted));
    EXPECT_GT(left, std::stoll(row.granted) - 60) << "the time granted, less what has passed";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SubscribeExpiresTest,
    ::testing::Values(SubscribeExpiresRow{"TenMinutes", "600", "600"},
                      SubscribeExpiresRow{"LeadingZeros", "000600", "600"},
                      SubscribeExpiresRow{"Largest31Bits", "2147483647", "2147483647"},
                      SubscribeExpiresRow{"Beyond31Bits", "2147483648", "2147483647"},
                      SubscribeExpiresRow{"Largest", "4294967295", "2147483647"},
                      SubscribeExpiresRow{"OneBeyondTheLargest", "4294967296", nullptr},
                      SubscribeExpiresRow{"TwentyDigits", "99999999999999999999", nullptr},
                      SubscribeExpiresRow{"Negative", "-1", nullptr},
                      SubscribeExpiresRow{"NotANumber", "abc", nullptr},
                      SubscribeExpiresRow{"Fractional", "600.5", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A subscriber whose Contact names a host that takes longer to look up than a transaction
// lives: nothing is lost meanwhile, and once the name is known it gets our status, once. A
// subscription hears our status as it then stands (it changed meanwhile), with the time it
// has left then; a fetch hears the status it asked for, and ends.
struct SlowNameRow {
    const char* name;
    const char* expires;
    const char* state;   // how the NOTIFY's Subscription-State starts
    const char* status;  // what its document says
    bool lives;          // the subscription goes on afterwards
};

class SlowNameTest : public CorePresenceTest, public ::testing::WithParamInterface<SlowNameRow> {};

TEST_P(SlowNameTest, TheSubscriberGetsOurStatusOnceItsNameIsKnown) {
    const SlowNameRow& row = GetParam();
    sip_test::ScriptedNames names;
    const std::string watcherHost = "slow-watcher.test";
    names.answer(watcherHost, {"127.0.0.1"});
    names.hang(watcherHost);
    const std::string callId = std::string("slow-name-") + row.name;
    ASSERT_TRUE(
        h_.server.sendText(presencetest::subscribe_naming(h_, callId, watcherHost, row.expires),
                           "127.0.0.1", h_.clientPort()));
    ASSERT_TRUE(h_.pumpUntil([&] { return !presence_->subscribers.empty(); }));
    const auto subscriber = presence_->subscribers.back();
    ASSERT_TRUE(h_.server.waitForAnswer(callId, "SUBSCRIBE", 200, std::chrono::seconds(5)));
    // Our status changes while the name is still looked up.
    presence_->notifyAll(CoreStatusOnThePhone);

    // Longer than a NOTIFY's transaction lives (64 T1), and until the stack holds no
    // transaction any more.
    const auto transactionLife = 64 * std::chrono::milliseconds(h_.sal->stack().config().t1Ms);
    h_.pumpFor(transactionLife + std::chrono::milliseconds(100));
    ASSERT_TRUE(h_.pumpUntil([&] { return h_.sal->stack().transactionCount() == 0; },
                             std::chrono::seconds(10)));
    EXPECT_EQ(notifies(), 0u);
    EXPECT_TRUE(subscriber->insub) << "nothing failed: the subscription waits";

    names.release();
    ASSERT_TRUE(h_.pumpUntil([&] { return notifies() == 1; }));
    ASSERT_NO_FATAL_FAILURE(roundTrip());
    const auto sent = h_.server.transactionRequests("NOTIFY");
    ASSERT_EQ(sent.size(), 1u) << "once";
    EXPECT_NE(sent[0].text.find(row.status), std::string::npos) << sent[0].text;
    const std::string state = header_of(sent[0].text, "Subscription-State");
    EXPECT_EQ(state.rfind(row.state, 0), 0u) << state;
    if (row.lives) {
        const auto expires = state.find("expires=");
        ASSERT_NE(expires, std::string::npos) << state;
        EXPECT_LE(std::stoi(state.substr(expires + 8)), 598)
            << "the time left when it went out, not when it was written";
    }
    ASSERT_TRUE(h_.pumpUntil([&] { return (subscriber->insub != nullptr) == row.lives; }));
}

INSTANTIATE_TEST_SUITE_P(Rows, SlowNameTest,
                         ::testing::Values(SlowNameRow{"Subscription", "600", "active;expires=",
                                                       "rpid:on-the-phone", true},
                                           SlowNameRow{"Fetch", "0", "terminated;reason=timeout",
                                                       "<basic>open</basic>", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A subscriber whose name is not found cannot be notified: its subscription ends.
TEST_F(CorePresenceTest, ASubscriberWhoseNameIsNotFoundIsNotKept) {
    sip_test::ScriptedNames names;
    const std::string watcherHost = "gone-watcher.test";
    names.answer(watcherHost, {});
    const std::string callId = "gone-name";
    ASSERT_TRUE(h_.server.sendText(presencetest::subscribe_naming(h_, callId, watcherHost, "600"),
                                   "127.0.0.1", h_.clientPort()));
    ASSERT_TRUE(h_.pumpUntil([&] { return !presence_->subscribers.empty(); }));
    const auto subscriber = presence_->subscribers.back();
    ASSERT_TRUE(h_.pumpUntil([&] { return !subscriber->insub; }));
    EXPECT_TRUE(h_.sal->in_subscribes.empty());
    EXPECT_EQ(notifies(), 0u);
}

}  // namespace
