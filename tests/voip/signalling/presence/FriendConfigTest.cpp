// Friend records from addresses and "friend_%i" sections, written back, and found again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/voip/signalling/LogCapture.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreConfig.h"
#include "voip/signalling/presence/CoreFriendConfig.h"
#include "voip/signalling/presence/CoreFriendLookup.h"

using presencetest::LogCapture;

namespace {

std::string uri_text(const CoreFriend& fr) {
    return fr.uri ? fr.uri->asString().value_or("<unprintable>") : "<none>";
}

// Hands the friend from core_friend_new_with_addr to a shared_ptr, so the CoreFriendList values
// below hold it; an address that gives no friend gives an empty pointer.
std::shared_ptr<CoreFriend> friend_config_test_make_friend(const char* address) {
    return std::shared_ptr<CoreFriend>(core_friend_new_with_addr(address));
}

// The display name, the URI's transport parameter and the tag after it are dropped while user,
// host and port stay; a friend made from an address accepts subscriptions, is offline, subscribes,
// and has no lc.
TEST(FriendFromAddress, ParametersAreDroppedAndDefaultsSet) {
    auto fr = core_friend_new_with_addr("\"Bob\" <sip:bob@example.com:5070;transport=udp>;tag=9");
    ASSERT_TRUE(fr);
    const std::string text = uri_text(*fr);
    EXPECT_EQ(text.find("transport"), std::string::npos) << text;
    EXPECT_EQ(text.find("tag"), std::string::npos) << text;
    EXPECT_NE(text.find("sip:bob@example.com:5070"), std::string::npos) << text;
    EXPECT_EQ(fr->pol, CoreSPAccept);
    EXPECT_EQ(fr->status, CoreStatusOffline);
    EXPECT_TRUE(fr->subscribe);
    EXPECT_EQ(fr->lc, nullptr);
}

// A null address and one that does not parse both give no friend and an error log naming the
// address, null written as [null].
TEST(FriendFromAddress, BadOrNoAddressIsLogged) {
    LogCapture log;
    EXPECT_FALSE(core_friend_new_with_addr(nullptr));
    EXPECT_TRUE(log.has(CoreLogError, "Cannot create friend for address [null]"));
    EXPECT_FALSE(core_friend_new_with_addr("not an address <"));
    EXPECT_TRUE(log.has(CoreLogError, "Cannot create friend for address [not an address <]"));
}

// Each test gets a config object of its own, so sections set in one test never reach another.
class FriendSections : public ::testing::Test {
protected:
    CoreConfig config_;
};

// A "friend_%i" section with url, pol, subscribe and refkey gives a friend carrying all four; the
// word "deny" becomes CoreSPDeny.
TEST_F(FriendSections, ReadAllKeys) {
    config_.set("friend_0", "url", "sip:alice@example.com");
    config_.set("friend_0", "pol", "deny");
    config_.set("friend_0", "subscribe", "1");
    config_.set("friend_0", "refkey", "contact-17");
    auto fr = core_friend_new_from_config_file(&config_, 0);
    ASSERT_TRUE(fr);
    EXPECT_NE(uri_text(*fr).find("sip:alice@example.com"), std::string::npos);
    EXPECT_EQ(fr->pol, CoreSPDeny);
    EXPECT_TRUE(fr->subscribe);
    EXPECT_EQ(fr->refkey, "contact-17");
}

// With only url set, a friend read from a section waits and does not subscribe, unlike one made
// from an address, which accepts and subscribes.
TEST_F(FriendSections, MissingKeysTakeTheirDefaults) {
    config_.set("friend_3", "url", "sip:alice@example.com");
    auto fr = core_friend_new_from_config_file(&config_, 3);
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->pol, CoreSPWait);
    EXPECT_FALSE(fr->subscribe);
    EXPECT_FALSE(fr->refkey);
}

// Policy words are matched with their case: "Accept" is not the word "accept", so it falls back to
// wait and is logged.
TEST_F(FriendSections, UnknownPolicyWordIsWaitAndLogged) {
    LogCapture log;
    config_.set("friend_0", "url", "sip:alice@example.com");
    config_.set("friend_0", "pol", "Accept");
    auto fr = core_friend_new_from_config_file(&config_, 0);
    ASSERT_TRUE(fr);
    EXPECT_EQ(fr->pol, CoreSPWait);
    EXPECT_TRUE(log.has(CoreLogError, "Unrecognized subscribe policy: Accept"));
}

// Four ways to get no friend, in this order: no section, a section without url, a url that does
// not parse, and no config at all.
TEST_F(FriendSections, NoFriendWithoutSectionUrlOrParsableAddress) {
    EXPECT_FALSE(core_friend_new_from_config_file(&config_, 0));
    config_.addSection("friend_0");
    config_.set("friend_0", "pol", "accept");
    EXPECT_FALSE(core_friend_new_from_config_file(&config_, 0));
    config_.set("friend_0", "url", "<<<");
    EXPECT_FALSE(core_friend_new_from_config_file(&config_, 0));
    EXPECT_FALSE(core_friend_new_from_config_file(nullptr, 0));
}

// Section friend_5 holds pol as a word and subscribe as 0 or 1; reading it back gives the same URI
// text and the same fields.
TEST_F(FriendSections, WriteThenReadGivesTheSameFriend) {
    auto fr = core_friend_new_with_addr("sip:carol@example.org");
    ASSERT_TRUE(fr);
    fr->pol = CoreSPDeny;
    fr->subscribe = false;
    core_friend_set_ref_key(*fr, "key-1");
    core_friend_write_to_config_file(&config_, fr.get(), 5);
    EXPECT_EQ(*config_.find("friend_5", "pol"), "deny");
    EXPECT_EQ(*config_.find("friend_5", "subscribe"), "0");
    EXPECT_EQ(*config_.find("friend_5", "refkey"), "key-1");

    auto back = core_friend_new_from_config_file(&config_, 5);
    ASSERT_TRUE(back);
    EXPECT_EQ(uri_text(*back), uri_text(*fr));
    EXPECT_EQ(back->pol, CoreSPDeny);
    EXPECT_FALSE(back->subscribe);
    EXPECT_EQ(back->refkey, "key-1");

    // Without a key now, the earlier one does not linger.
    core_friend_set_ref_key(*fr, nullptr);
    // Writing again without a key removes the refkey entry, and writing a null friend removes the
    // whole section.
    core_friend_write_to_config_file(&config_, fr.get(), 5);
    EXPECT_EQ(config_.find("friend_5", "refkey"), nullptr);
    core_friend_write_to_config_file(&config_, nullptr, 5);
    EXPECT_FALSE(config_.hasSection("friend_5"));
}

// friend_2 stands for a longer list written before; writing two friends fills friend_0 and
// friend_1 and removes the section just after the last.
TEST_F(FriendSections, WholeListClearsTheSectionAfterTheLast) {
    config_.set("friend_2", "url", "sip:old@example.com");
    const CoreFriendList friends = {friend_config_test_make_friend("sip:a@example.com"),
                                    friend_config_test_make_friend("sip:b@example.com")};
    core_friends_write_config(&config_, friends);
    EXPECT_TRUE(config_.hasSection("friend_0"));
    EXPECT_TRUE(config_.hasSection("friend_1"));
    EXPECT_FALSE(config_.hasSection("friend_2"));
    EXPECT_NE(config_.find("friend_1", "url")->find("sip:b@example.com"), std::string::npos);
}

// Matching ignores case in user and host, URI parameters and angle brackets; a friend with no user
// matches only an address with no user, and unparsable or null text finds nothing.
TEST(FriendLookup, ByAddressIgnoresCaseAndParameters) {
    const CoreFriendList friends = {friend_config_test_make_friend("sip:alice@example.com"),
                                    friend_config_test_make_friend("sip:example.net"),
                                    friend_config_test_make_friend("sip:Bob@Example.COM")};
    EXPECT_EQ(core_friend_list_get_by_address(friends, "sip:ALICE@example.com;transport=udp"),
              friends[0]);
    EXPECT_EQ(core_friend_list_get_by_address(friends, "<sip:bob@example.com>"), friends[2]);
    EXPECT_EQ(core_friend_list_get_by_address(friends, "sip:EXAMPLE.net"), friends[1]);
    EXPECT_EQ(core_friend_list_get_by_address(friends, "sip:someone@example.net"), nullptr);
    EXPECT_EQ(core_friend_list_get_by_address(friends, "sip:alice@example.org"), nullptr);
    EXPECT_EQ(core_friend_list_get_by_address(friends, "garbage <"), nullptr);
    EXPECT_EQ(core_friend_list_get_by_address(friends, nullptr), nullptr);
}

// Port 5060 matches the friend with no port and not the one at 5070, while 5071 matches neither,
// so a missing port counts as 5060; display name and transport play no part.
TEST(FriendLookup, WeakEqualComparesUserHostAndPort) {
    const CoreFriendList friends = {friend_config_test_make_friend("sip:alice@example.com:5070"),
                                    friend_config_test_make_friend("sip:alice@example.com")};
    const auto plain = CoreAddress::parse("\"A\" <sip:alice@example.com:5060;transport=tcp>");
    ASSERT_TRUE(plain);
    EXPECT_EQ(core_find_friend(friends, *plain), friends[1]);
    const auto other = CoreAddress::parse("sip:alice@example.com:5071");
    ASSERT_TRUE(other);
    EXPECT_EQ(core_find_friend(friends, *other), nullptr);
}

TEST(FriendLookup, BySubscriptionOperation) {
    // Only the operations' identities matter here, so stand-in handles will do.
    auto in = std::shared_ptr<SalOperation>(reinterpret_cast<SalOperation*>(0x1000), [](auto*) {});
    auto out = std::shared_ptr<SalOperation>(reinterpret_cast<SalOperation*>(0x2000), [](auto*) {});
    const CoreFriendList friends = {friend_config_test_make_friend("sip:a@h"), friend_config_test_make_friend("sip:b@h")};
    friends[1]->insub = in;
    friends[0]->outsub = out;
    // Each lookup compares pointers with one side only: an outgoing operation is not found among
    // insub, and null finds nothing.
    EXPECT_EQ(core_find_friend_by_inc_subscribe(friends, in.get()), friends[1]);
    EXPECT_EQ(core_find_friend_by_out_subscribe(friends, out.get()), friends[0]);
    EXPECT_EQ(core_find_friend_by_inc_subscribe(friends, out.get()), nullptr);
    EXPECT_EQ(core_find_friend_by_out_subscribe(friends, nullptr), nullptr);
}

}  // namespace
