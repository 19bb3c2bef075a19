// Friend records and the incoming-subscription policy as read from a friend section.
#include <gtest/gtest.h>

#include <string>

#include "tests/voip/signalling/LogCapture.h"
#include "voip/signalling/presence/CoreFriend.h"
#include "voip/signalling/presence/CoreSubscribePolicy.h"
#include "voip/signalling/presence/PresenceStatus.h"

using presencetest::LogCapture;

// Policies map to words by index: 0 gives wait, 1 gives deny and 2 gives accept, and any other
// index gives "unknown". Reading a word back is case-sensitive, and an empty word has no policy,
// so callers must handle std::nullopt.
TEST(SubscribePolicy, WordsBothWays) {
    EXPECT_EQ(core_subscribe_policy_to_string(0), "wait");
    EXPECT_EQ(core_subscribe_policy_to_string(1), "deny");
    EXPECT_EQ(core_subscribe_policy_to_string(2), "accept");
    EXPECT_EQ(core_subscribe_policy_to_string(3), "unknown");
    EXPECT_EQ(core_subscribe_policy_from_string("deny"), CoreSPDeny);
    EXPECT_EQ(core_subscribe_policy_from_string("Deny"), std::nullopt);
    EXPECT_EQ(core_subscribe_policy_from_string(""), std::nullopt);
}

// A null pointer stands for a section with no policy word. It falls back to CoreSPWait, and unlike
// an unrecognized word it must leave the log empty.
TEST(SubscribePolicy, MissingWordIsWaitWithoutLog) {
    LogCapture log;
    EXPECT_EQ(core_subscribe_policy_read(nullptr), CoreSPWait);
    EXPECT_TRUE(log.lines().empty());
}

TEST(SubscribePolicy, UnknownWordIsWaitAndLogged) {
    LogCapture log;
    const std::string word = "maybe";
    EXPECT_EQ(core_subscribe_policy_read(&word), CoreSPWait);
    EXPECT_TRUE(log.has(CoreLogError, "Unrecognized subscribe policy: maybe"));
}

// The word has to reach the log as literal text. If it were used as a format string, "%s", "%n"
// and "%x" would be expanded and the expected line would not match.
TEST(SubscribePolicy, UnknownWordWithFormatCharactersIsLoggedAsText) {
    LogCapture log;
    const std::string word = "%s%n%x";
    EXPECT_EQ(core_subscribe_policy_read(&word), CoreSPWait);
    EXPECT_TRUE(log.has(CoreLogError, "Unrecognized subscribe policy: %s%n%x"));
}

TEST(SubscribePolicy, StatusNotifiedWhenAPendingSubscriptionIsApplied) {
    EXPECT_EQ(core_subscribe_policy_status_to_notify(CoreSPAccept, CoreStatusOnline),
              CoreStatusOnline);
    EXPECT_EQ(core_subscribe_policy_status_to_notify(CoreSPDeny, CoreStatusOnline),
              CoreStatusOffline);
    // Wait notifies pending, which goes out as offline.
    const int wait = core_subscribe_policy_status_to_notify(CoreSPWait, CoreStatusOnline);
    EXPECT_EQ(wait, CoreStatusPending);
    EXPECT_EQ(core_online_status_for_wire(wait), CoreStatusOffline);
}

// A default CoreFriend has wait policy, offline status, every flag false and every pointer member
// null. core_friend_defaults_for_address instead starts with accept and subscribe set, while
// subscribe_active stays false.
TEST(CoreFriendRecord, ZeroedAndFromAddress) {
    const CoreFriend zeroed;
    EXPECT_EQ(zeroed.pol, CoreSPWait);
    EXPECT_EQ(zeroed.status, CoreStatusOffline);
    EXPECT_FALSE(zeroed.subscribe || zeroed.subscribe_active || zeroed.inc_subscribe_pending ||
                 zeroed.commit);
    EXPECT_FALSE(zeroed.uri || zeroed.insub || zeroed.outsub || zeroed.info || zeroed.refkey);

    const CoreFriend fromAddress = core_friend_defaults_for_address();
    EXPECT_EQ(fromAddress.pol, CoreSPAccept);
    EXPECT_EQ(fromAddress.status, CoreStatusOffline);
    EXPECT_TRUE(fromAddress.subscribe);
    EXPECT_FALSE(fromAddress.subscribe_active);
}
