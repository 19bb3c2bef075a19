// Friends in the call core's presence state: adding and applying them, subscribing to their
// presence through the account that serves them (against the local SIP server), reference
// keys, and the buddy lookup through a setup manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/voip/signalling/CoreLogLines.h"
#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreAuthInfo.h"
#include "voip/signalling/core/SipSetup.h"
#include "voip/signalling/core/SipSetupContext.h"
#include "voip/signalling/presence/CoreFriendConfig.h"
#include "voip/signalling/presence/CorePresence.h"
#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/presence/SalPresence.h"

using saltest::SalHarness;

namespace {

// Builds a friend from a URI; the result is checked for null before the subscribe flag is set, and
// a null result is returned as is.
std::shared_ptr<CoreFriend> core_friends_test_make_friend(const std::string& uri, bool subscribe) {
    std::shared_ptr<CoreFriend> fr(core_friend_new_with_addr(uri.c_str()));
    if (fr) fr->subscribe = subscribe;
    return fr;
}

// The account a setup manager serves; nothing here uses it.
class IdleAccount : public SipSetupProxyConfig {
public:
    void enableRegister(bool) override {}
    int setIdentity(const std::string&) override { return 0; }
    void addAuthInfo(const CoreAuthInfo&) override {}
    int done() override { return 0; }
};

class CoreFriendsTest : public ::testing::Test {
protected:
    // The core pointer is the address of coreTag_, a value that friends' lc can be compared with;
    // config writes are counted in configWrites_, and the own status is always online.
    CorePresence::Hooks hooks() {
        CorePresence::Hooks h;
        h.core = reinterpret_cast<CallCore*>(&coreTag_);
        h.writeFriendsConfig = [this] { configWrites_++; };
        h.ownStatus = [] { return CoreStatusOnline; };
        return h;
    }

    corebasetest::CoreLogLines log_;
    int coreTag_ = 0;
    int configWrites_ = 0;
};

// A friend already bound to a core, one without an address, and a second add of the same friend
// are each refused with -1 and their own log line, leaving one friend in the list.
TEST_F(CoreFriendsTest, AddRefusesBoundAddresslessAndRepeatedFriends) {
    CorePresence presence(hooks());
    auto bound = core_friends_test_make_friend("sip:a@example.com", false);
    bound->lc = reinterpret_cast<CallCore*>(&coreTag_);
    EXPECT_EQ(presence.addFriend(bound, false), -1);
    EXPECT_EQ(log_.count(CoreLogError, "assert lf->lc==NULLfailed"), 1);

    auto addressless = std::make_shared<CoreFriend>();
    EXPECT_EQ(presence.addFriend(addressless, false), -1);
    EXPECT_EQ(log_.count(CoreLogError, "assert lf->uri!=NULLfailed"), 1);

    auto fr = core_friends_test_make_friend("sip:b@example.com", false);
    EXPECT_EQ(presence.addFriend(fr, false), 0);
    fr->lc = nullptr;  // so that only the repeat check can refuse it
    EXPECT_EQ(presence.addFriend(fr, false), -1);
    EXPECT_EQ(log_.count(CoreLogWarning, "already in list, ignored."), 1);
    EXPECT_EQ(presence.friends.size(), 1u);
}

// With the second argument true the friend is held with commit set and no core until
// applyPendingFriends binds it, clears commit, writes the config once and marks the buddy list
// changed.
TEST_F(CoreFriendsTest, FriendsAddedWhileStartingWaitForCommit) {
    CorePresence presence(hooks());
    auto fr = core_friends_test_make_friend("sip:b@example.com", false);
    ASSERT_EQ(presence.addFriend(fr, true), 0);
    EXPECT_TRUE(fr->commit);
    EXPECT_EQ(fr->lc, nullptr);
    EXPECT_EQ(configWrites_, 0);
    presence.applyPendingFriends();
    EXPECT_FALSE(fr->commit);
    EXPECT_EQ(fr->lc, reinterpret_cast<CallCore*>(&coreTag_));
    EXPECT_EQ(configWrites_, 1);
    EXPECT_TRUE(presence.buddyListChanged);
    EXPECT_TRUE(log_.any("core_friend_apply() done."));

    // Setting a reference key and finishing a friend each write the config once more, giving
    // counts 2 and 3; a null friend only logs an assert.
    presence.setRefKey(*fr, "contact-3");
    EXPECT_EQ(fr->refkey, "contact-3");
    EXPECT_EQ(configWrites_, 2);
    presence.friendDone(fr.get());
    EXPECT_EQ(configWrites_, 3);
    presence.friendDone(nullptr);
    EXPECT_TRUE(log_.any("assert fr!=NULLfailed"));
}

// A friend without an address is not applied: only a warning, and no config write.
TEST_F(CoreFriendsTest, ApplyWithoutAddressOnlyWarns) {
    CorePresence presence(hooks());
    CoreFriend fr;
    presence.applyFriend(fr);
    EXPECT_TRUE(log_.any("No sip url defined."));
    EXPECT_EQ(configWrites_, 0);
}

// A local SIP server receives the SUBSCRIBE requests; only a friend whose user is "served" gets a
// route, and the other falls back to the primary contact.
TEST_F(CoreFriendsTest, SubscribesThroughTheAccountThatServesTheFriend) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    sal_presence_install(h.sal.get());
    CorePresence::Hooks withSal = hooks();
    withSal.sal = [&] { return h.sal.get(); };
    withSal.routeForFriend = [&](const CoreAddress& address) -> std::optional<CoreFriendRoute> {
        if (address.username() != "served") return std::nullopt;
        return CoreFriendRoute{h.proxy(), h.identity(), "<sip:13800138000@127.0.0.2:5099>"};
    };
    withSal.primaryContact = [] { return std::string("<sip:me@127.0.0.3:5060>"); };
    CorePresence presence(withSal);
    // Both friends point at the local server, so their subscriptions reach it.
    const std::string host = "@127.0.0.1:" + std::to_string(h.server.port());

    auto served = core_friends_test_make_friend("sip:served" + host, true);
    ASSERT_EQ(presence.addFriend(served, false), 0);
    EXPECT_TRUE(served->subscribe_active);
    ASSERT_TRUE(served->outsub);
    ASSERT_TRUE(h.server.waitForRequests("SUBSCRIBE", 1, std::chrono::seconds(5)));
    const std::string first = sip_test::request_at(h.server, "SUBSCRIBE", 0).text;
    EXPECT_NE(first.find("sip:13800138000@127.0.0.1"), std::string::npos) << first;
    EXPECT_NE(first.find("127.0.0.2:5099"), std::string::npos) << first;
    EXPECT_TRUE(log_.any("Contact for subscribe has been fixed using proxy to"));

    auto other = core_friends_test_make_friend("sip:other" + host, true);
    ASSERT_EQ(presence.addFriend(other, false), 0);
    ASSERT_TRUE(sip_test::wait_for_requests(h.server, "SUBSCRIBE", 2, std::chrono::seconds(5)));
    const std::string second = sip_test::request_at(h.server, "SUBSCRIBE", 1).text;
    // Without a route the From header is the primary contact, and the friend stays offline.
    EXPECT_NE(second.find("From: <sip:me@127.0.0.3:5060>"), std::string::npos) << second;
    EXPECT_EQ(other->status, CoreStatusOffline);

    // Subscribing again replaces the operation.
    const SalOpPtr before = served->outsub;
    presence.subscribeToFriend(*served);
    EXPECT_NE(served->outsub, before);
    EXPECT_TRUE(before->released);
}

TEST_F(CoreFriendsTest, BuddyLookupGivesFriendsTheirInformation) {
    int submitted = 0;
    int freed = 0;
    std::vector<std::string> keys;
    SipSetup setup;
    setup.name = "lookup";
    setup.capabilities = SIP_SETUP_CAP_BUDDY_LOOKUP;
    // The setup manager's hooks create an empty request, record each submission's key and mark it
    // connecting, and count frees.
    setup.createBuddyLookupRequest = [](SipSetupContext&) {
        return std::make_unique<BuddyLookupRequest>();
    };
    setup.buddyLookupSubmit = [&](SipSetupContext&, BuddyLookupRequest& request) {
        submitted++;
        keys.push_back(request.key.value_or(""));
        EXPECT_EQ(request.maxResults, 1);
        request.status = BuddyLookupConnecting;
        return 0;
    };
    setup.buddyLookupFree = [&](SipSetupContext&, std::unique_ptr<BuddyLookupRequest>) {
        freed++;
        return 0;
    };
    IdleAccount account;
    SipSetupContext context(setup, account);

    CorePresence::Hooks h = hooks();
    h.defaultAccountSetup = [&] { return &context; };
    // Only example.com counts as served; just alice is expected to be submitted, not bob at
    // example.org nor the friend without a user part.
    h.servedByDefaultAccount = [](const CoreAddress& a) { return a.domain() == "example.com"; };
    std::vector<std::string> updated;
    h.buddyInfoUpdated = [&](CoreFriend& fr) { updated.push_back(fr.info->displayName); };
    CorePresence presence(h);
    auto alice = core_friends_test_make_friend("sip:alice@example.com", false);
    auto elsewhere = core_friends_test_make_friend("sip:bob@example.org", false);
    auto noUser = core_friends_test_make_friend("sip:example.com", false);
    for (const auto& fr : {alice, elsewhere, noUser}) ASSERT_EQ(presence.addFriend(fr, false), 0);

    presence.buddyLookupStep();
    EXPECT_EQ(submitted, 1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NE(keys[0].find("alice@example.com"), std::string::npos);
    // Starting the lookups clears the buddy list changed flag; with no lookup capability it stays
    // set, as the last test shows.
    EXPECT_FALSE(presence.buddyListChanged);
    ASSERT_EQ(presence.pendingLookups.size(), 1u);

    // Still running: kept.
    presence.buddyLookupStep();
    EXPECT_EQ(presence.pendingLookups.size(), 1u);

    BuddyLookupRequest& request = *presence.pendingLookups[0];
    request.status = BuddyLookupDone;
    // The result matches alice despite the different letter case in user and domain; its display
    // name and image bytes become her info.
    request.results.push_back({"sip:ALICE@Example.com", "Alice A.", {1, 2, 3}});
    presence.buddyLookupStep();
    EXPECT_TRUE(presence.pendingLookups.empty());
    // A finished request is removed and passed to buddyLookupFree exactly once, and
    // buddyInfoUpdated reports the new display name.
    EXPECT_EQ(freed, 1);
    ASSERT_TRUE(alice->info);
    EXPECT_EQ(alice->info->displayName, "Alice A.");
    EXPECT_EQ(updated, std::vector<std::string>{"Alice A."});
    EXPECT_TRUE(log_.any("has a BuddyInfo assigned with image"));
}

TEST_F(CoreFriendsTest, BuddyLookupResultForNobodyIsLogged) {
    SipSetup setup;
    setup.capabilities = SIP_SETUP_CAP_BUDDY_LOOKUP;
    setup.createBuddyLookupRequest = [](SipSetupContext&) {
        return std::make_unique<BuddyLookupRequest>();
    };
    IdleAccount account;
    SipSetupContext context(setup, account);
    CorePresence::Hooks h = hooks();
    h.defaultAccountSetup = [&] { return &context; };
    // Every address counts as served here, so carol is looked up.
    h.servedByDefaultAccount = [](const CoreAddress&) { return true; };
    CorePresence presence(h);
    ASSERT_EQ(presence.addFriend(core_friends_test_make_friend("sip:carol@example.com", false), false), 0);
    presence.buddyLookupStep();
    ASSERT_EQ(presence.pendingLookups.size(), 1u);
    // A failed request is still removed, and a result that matches no friend is logged instead of
    // being applied.
    presence.pendingLookups[0]->status = BuddyLookupFailed;
    presence.pendingLookups[0]->results.push_back({"sip:nobody@example.com", "", {}});
    presence.buddyLookupStep();
    EXPECT_TRUE(presence.pendingLookups.empty());
    EXPECT_TRUE(log_.any("Could not any friend with uri sip:nobody@example.com"));
}

// Without SIP_SETUP_CAP_BUDDY_LOOKUP no request is created and the changed flag is left set.
TEST_F(CoreFriendsTest, NoLookupWithoutTheCapability) {
    SipSetup setup;
    setup.capabilities = 0;
    IdleAccount account;
    SipSetupContext context(setup, account);
    CorePresence::Hooks h = hooks();
    h.defaultAccountSetup = [&] { return &context; };
    h.servedByDefaultAccount = [](const CoreAddress&) { return true; };
    CorePresence presence(h);
    ASSERT_EQ(presence.addFriend(core_friends_test_make_friend("sip:carol@example.com", false), false), 0);
    presence.buddyLookupStep();
    EXPECT_TRUE(presence.pendingLookups.empty());
    EXPECT_TRUE(presence.buddyListChanged);
}

}  // namespace
