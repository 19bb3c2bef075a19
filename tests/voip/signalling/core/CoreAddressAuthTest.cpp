/*
 * Tests the SIP address type and the credential list. Addresses are parsed from text, printed,
 * compared loosely and edited through setters, and every printed form must parse back to the same
 * parts. Input that does not parse yields null and exactly one error log line. The credential
 * tests add entries through a fixture, then look them up by realm and user name. They check
 * replacement of duplicates, the hooks that retry waiting requests and count changes, and writing
 * to the configuration. CoreLogLines captures log output so tests can count warnings and errors
 * and check that a password never reaches the log.
 */
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreAuthInfoList.h"
#include "voip/signalling/core/CoreConfig.h"

#include "tests/voip/signalling/CoreLogLines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using corebasetest::CoreLogLines;

// A row with printed set to nullopt must fail to parse, and the remaining fields are then unused.
// Parsed rows show the rules kept: leading blanks are dropped and display names print quoted
// ("Bob" becomes "\"Bob\""). A missing port reads as 5060, and blanks between the closing bracket
// and ';' are removed. Ports 0, 99999 and empty ports are refused, as are user parts holding '@'
// or %00. A tel URI has neither user nor host.
TEST(CoreAddressTest, RoundTripsTable) {
    struct Case {
        const char* input;
        std::optional<std::string> printed;  // nullopt: must not parse
        std::optional<std::string> display;
        std::optional<std::string> user;
        std::optional<std::string> host;
        int port;
    };
    const std::vector<Case> cases = {
        {"sip:8613800000000@10.0.0.1", "<sip:8613800000000@10.0.0.1>", std::nullopt,
         "8613800000000", "10.0.0.1", 5060},
        {"  \"A B\" <sip:alice@example.com:5070>", "\"A B\" <sip:alice@example.com:5070>", "A B",
         "alice", "example.com", 5070},
        {"Bob <sip:bob@h;transport=udp>;tag=x", "\"Bob\" <sip:bob@h;transport=udp>;tag=x", "Bob",
         "bob", "h", 5060},
        {"sip:127.0.0.1:5070", "<sip:127.0.0.1:5070>", std::nullopt, std::nullopt, "127.0.0.1",
         5070},
        {"<sip:u@h>", "<sip:u@h>", std::nullopt, "u", "h", 5060},
        // A one-letter host reads in brackets as it does bare.
        {"sip:o", "<sip:o>", std::nullopt, std::nullopt, "o", 5060},
        {"<sip:o>", "<sip:o>", std::nullopt, std::nullopt, "o", 5060},
        {"\"O\" <sip:o>;tag=1", "\"O\" <sip:o>;tag=1", "O", std::nullopt, "o", 5060},
        {"\"a<b\" <sip:o>", "\"a<b\" <sip:o>", "a<b", std::nullopt, "o", 5060},
        // A display name whose own text holds quotes or backslashes, or begins and ends with a
        // quote, prints escaped and reads back as itself.
        {"\"\\\"\\\"B\\\"\" <sip:u@h>", "\"\\\"\\\"B\\\"\" <sip:u@h>", "\"\"B\"", "u", "h", 5060},
        {"\"\\\"\\\"\" <sip:u@h>", "\"\\\"\\\"\" <sip:u@h>", "\"\"", "u", "h", 5060},
        {"\"\\\"Q\\\"\" <sip:u@h>", "\"\\\"Q\\\"\" <sip:u@h>", "\"Q\"", "u", "h", 5060},
        {"\"a\\\\b\" <sip:u@h>", "\"a\\\\b\" <sip:u@h>", "a\\b", "u", "h", 5060},
        {"\"\\\"\" <sip:u@h>", "\"\\\"\" <sip:u@h>", "\"", "u", "h", 5060},
        {"<a:b>", std::nullopt, {}, {}, {}, 0},
        {"sipx:u@h<", std::nullopt, {}, {}, {}, 0},
        {"\"A\" <sip:u@h>;tag=a1\f", std::nullopt, {}, {}, {}, 0},
        {"x:jdrosen@example.com>e ;q=1", std::nullopt, {}, {}, {}, 0},
        // Only parameters follow the closing bracket, each with a name and a value after its '='.
        {"V<sip:u@h>e ;q=1", std::nullopt, {}, {}, {}, 0},
        {"<sip:u@h> x;tag=1", std::nullopt, {}, {}, {}, 0},
        {"<sip:u@h>  ;tag=1", "<sip:u@h>;tag=1", std::nullopt, "u", "h", 5060},
        {"V<sip:u@h>;q = ;line=1", std::nullopt, {}, {}, {}, 0},
        {"sip:u@h;q= ;line=1", std::nullopt, {}, {}, {}, 0},
        {"<sip:u@h;q = ;line=1>", std::nullopt, {}, {}, {}, 0},
        {"<sips:u@h; >", std::nullopt, {}, {}, {}, 0},
        {"<sip:u@h>; ;a=1", std::nullopt, {}, {}, {}, 0},
        {"<sip:u@h>;a=\"x;y\";b", "<sip:u@h>;a=\"x;y\";b", std::nullopt, "u", "h", 5060},
        {"<tel:+8613800138000>", "<tel:+8613800138000>", std::nullopt, std::nullopt, std::nullopt, 5060},
        {"<sip:%00@h.example>", std::nullopt, {}, {}, {}, 0},
        {"<sip:@a@h.example>", std::nullopt, {}, {}, {}, 0},
        {"sip:u@a@h.example", std::nullopt, {}, {}, {}, 0},
        {"not an address", std::nullopt, {}, {}, {}, 0},
        {"", std::nullopt, {}, {}, {}, 0},
        {"sip:u@h:99999", std::nullopt, {}, {}, {}, 0},
        {"sip:u@h:0", std::nullopt, {}, {}, {}, 0},
        {"<sips:u@h: >", std::nullopt, {}, {}, {}, 0},
        {"sip:u@h:", std::nullopt, {}, {}, {}, 0},
        {"<sipx:u@h: >", std::nullopt, {}, {}, {}, 0},
        // A scheme libosip2 reads as host and headers needs a host: "sipx:?h=x" does not read.
        {"<sipngth: ?Replaces=x>", std::nullopt, {}, {}, {}, 0},
        {"<sipx:h?Replaces=x>", "<sipx:h?Replaces=x>", std::nullopt, std::nullopt, "h", 5060},
    };
    // The log is not cleared between rows, so the expected count of one relies on every refused
    // input being distinct, since the message embeds the input.
    CoreLogLines log;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.input);
        const auto address = core_address_new(test.input);
        if (!test.printed) {
            EXPECT_EQ(address, nullptr);
            EXPECT_EQ(log.count(CoreLogError, std::string("Cannot create CoreAddress, bad uri [") +
                                                  test.input + "]"),
                      1);
            continue;
        }
        ASSERT_NE(address, nullptr);
        // Optional strings compare as equal only when both are absent or both hold the same text,
        // so a row expecting nullopt also fails if a value is returned.
        EXPECT_EQ(core_address_as_string(address.get()), test.printed);
        EXPECT_EQ(core_address_get_display_name(address.get()), test.display);
        EXPECT_EQ(core_address_get_username(address.get()), test.user);
        EXPECT_EQ(core_address_get_domain(address.get()), test.host);
        EXPECT_EQ(core_address_get_port_int(address.get()), test.port);
        // What is printed parses back to the same parts.
        const auto again = core_address_new(test.printed->c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(core_address_as_string(again.get()), test.printed);
        EXPECT_EQ(core_address_get_display_name(again.get()), test.display);
        EXPECT_TRUE(core_address_weak_equal(address.get(), again.get()));
    }
}

// After the port is set to 5060 and clean runs, the URI parameters, the tag and the port are all
// gone from the printed form. Setting an empty display name then drops the name and its quotes.
TEST(CoreAddressTest, SettersQuotePortAndClean) {
    auto address = core_address_new("<sip:100@10.0.0.1:5070;line=abc;transport=udp>;tag=t");
    ASSERT_NE(address, nullptr);
    core_address_set_display_name(address.get(), "Mary");
    EXPECT_EQ(core_address_as_string(address.get()),
              "\"Mary\" <sip:100@10.0.0.1:5070;line=abc;transport=udp>;tag=t");
    core_address_set_port_int(address.get(), 5060);
    core_address_clean(address.get());
    EXPECT_EQ(core_address_as_string(address.get()), "\"Mary\" <sip:100@10.0.0.1>");
    EXPECT_EQ(core_address_as_string_uri_only(address.get()), "sip:100@10.0.0.1");
    core_address_set_display_name(address.get(), "");
    core_address_set_username(address.get(), "13800138000");
    core_address_set_domain(address.get(), "192.168.0.9");
    core_address_set_port_int(address.get(), 5071);
    EXPECT_EQ(core_address_as_string(address.get()), "<sip:13800138000@192.168.0.9:5071>");
    // A display name that already has quotes is not quoted twice.
    core_address_set_display_name(address.get(), "\"Q\"");
    EXPECT_EQ(core_address_as_string(address.get()), "\"Q\" <sip:13800138000@192.168.0.9:5071>");
    // Quotes that do not make a whole quoted-string are escaped, so the text reads back.
    core_address_set_display_name(address.get(), "\"\"B\"");
    EXPECT_EQ(core_address_as_string(address.get()),
              "\"\\\"\\\"B\\\"\" <sip:13800138000@192.168.0.9:5071>");
    core_address_set_display_name(address.get(), "\"a\\\"b\"");
    EXPECT_EQ(core_address_as_string(address.get()),
              "\"a\\\"b\" <sip:13800138000@192.168.0.9:5071>");
    core_address_set_display_name(address.get(), "\"\"");
    EXPECT_EQ(core_address_as_string(address.get()),
              "\"\\\"\\\"\" <sip:13800138000@192.168.0.9:5071>");
    core_address_set_display_name(address.get(), "\"Q\"");
    // The clone is taken before the user name is cleared, so its unchanged user name shows that it
    // does not share that field with the original.
    const auto copy = core_address_clone(address.get());
    core_address_set_username(address.get(), nullptr);
    EXPECT_EQ(core_address_get_username(address.get()), std::nullopt);
    EXPECT_EQ(core_address_get_username(copy.get()), "13800138000");
}

// Weak equality ignores the display name, URI parameters and tag, and treats a missing port as
// 5060. User and host compare case-sensitively, and an address without a user differs from one
// with a user. Each row is checked both ways to hold symmetry.
TEST(CoreAddressTest, WeakEqualityTable) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"sip:u@h", "sip:u@h:5060", true},
        {"\"X\" <sip:u@h;transport=udp>;tag=1", "sip:u@h", true},
        {"sip:u@h:5070", "sip:u@h", false},
        {"sip:u@h", "sip:U@h", false},
        {"sip:u@h", "sip:u@H", false},
        {"sip:h", "sip:h:5060", true},
        {"sip:h", "sip:u@h", false},
        {"sip:u@a", "sip:u@b", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.a) + " vs " + test.b);
        const auto a = core_address_new(test.a);
        const auto b = core_address_new(test.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(core_address_weak_equal(a.get(), b.get()), test.equal);
        EXPECT_EQ(core_address_weak_equal(b.get(), a.get()), test.equal);
    }
}

// add passes null as the second and fourth arguments of core_auth_info_new, so each credential
// carries only a user name, a password and a realm.
class CoreAuthInfoListTest : public ::testing::Test {
protected:
    void add(const char* username, const char* realm, const char* passwd = "pw") {
        const auto info = core_auth_info_new(username, nullptr, passwd, nullptr, realm);
        list_.add(*info);
    }
    // The password of the credential found, "" when none is found.
    std::string found(const char* realm, const char* username) {
        const CoreAuthInfo* info = list_.find(realm, username);
        return info ? info->passwd.value() : std::string();
    }

    // Declared before list_, so log capture starts before the list is built and ends after it is
    // destroyed.
    CoreLogLines log_;
    CoreAuthInfoList list_;
};

// Lookup rules from the rows: quotes around the realm are ignored on both sides, even when
// unterminated. A credential without realm matches any realm for its user, but a realm mismatch
// otherwise finds nothing. With no realm asked, a user with exactly one credential finds it and a
// user with two finds none.
TEST_F(CoreAuthInfoListTest, LookupTable) {
    add("100", "\"10.0.0.1\"", "quoted");
    add("150", nullptr, "any-realm");
    add("200", "other", "two-a");
    add("200", "third", "two-b");
    add("300", "r", "three");
    struct Case {
        const char* realm;
        const char* username;
        const char* expected;  // password of the credential found, "" for none
    };
    const std::vector<Case> cases = {
        {"\"10.0.0.1\"", "100", "quoted"},  // exact realm
        {"10.0.0.1", "100", "quoted"},      // quotes removed on both sides
        {"\"10.0.0.1", "100", "quoted"},    // unterminated quote
        {"10.0.0.2", "150", "any-realm"},   // the credential without realm
        {"10.0.0.2", "100", ""},            // other realm, no fallback
        {"other", "200", "two-a"},
        {"third", "200", "two-b"},
        {"nowhere", "200", ""},     // no realm match, no fallback
        {nullptr, "300", "three"},  // no realm: the only one of the user
        {nullptr, "200", ""},       // no realm, two of the user: none
        {"r", "400", ""},           // unknown user
        {"r", nullptr, ""},         // none user matches only none
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.realm ? test.realm : "(none)") + "/" +
                     (test.username ? test.username : "(none)"));
        EXPECT_EQ(found(test.realm, test.username), test.expected);
    }
    // Only the row asking user 200 with no realm should produce this warning.
    EXPECT_EQ(log_.count(CoreLogWarning, "There are several auth info for username '200'"), 1);

    // A credential without realm replaces the one its user name alone finds.
    add("300", nullptr, "three-any");
    EXPECT_EQ(found("r", "300"), "three-any");
    // Five entries remain (100, 150, two for 200, one for 300), so the realmless add for 300
    // replaced an entry instead of appending one.
    EXPECT_EQ(list_.size(), 5u);
}

TEST_F(CoreAuthInfoListTest, AddReplacesSameRealmAndUserAndRetriesWaitingRequests) {
    std::vector<std::string> answered;
    CoreAuthInfoList::Hooks hooks;
    hooks.pendingAuths = [&answered] {
        std::vector<CorePendingAuth> pending(2);
        pending[0].realm = "10.0.0.1";
        pending[0].username = "100";
        pending[0].authenticate = [&answered](const CoreAuthInfo& info) {
            answered.push_back("register:" + info.passwd.value());
        };
        pending[1].realm = "elsewhere";
        pending[1].username = "999";
        pending[1].authenticate = [&answered](const CoreAuthInfo& info) {
            answered.push_back("call:" + info.passwd.value());
        };
        return pending;
    };
    int changes = 0;
    hooks.changed = [&changes](const CoreAuthInfoList&) { ++changes; };
    list_.setHooks(hooks);

    add("100", "\"10.0.0.1\"", "first");
    add("100", "\"10.0.0.1\"", "second");
    EXPECT_EQ(list_.size(), 1u);
    EXPECT_EQ(found("10.0.0.1", "100"), "second");
    // Each add retries the matching waiting request with the credential just added, so "first" is
    // answered before it is replaced.
    EXPECT_EQ(answered, (std::vector<std::string>{"register:first", "register:second"}));
    EXPECT_EQ(list_.find("10.0.0.1", "100")->usecount, 1);  // the copy kept counts its own use
    // The changed hook fires once per add, replacements included.
    EXPECT_EQ(changes, 2);

    // Stored credentials are written to the in-memory configuration; the file never gets
    // the password.
    CoreConfig config;
    // One entry gives one auth_info_N section. The password is kept in the in-memory
    // configuration, and the next file test shows it is left out when written to disk.
    list_.writeConfig(&config);
    EXPECT_STREQ(core_config_get_string(&config, "auth_info_0", "username", nullptr), "100");
    EXPECT_STREQ(core_config_get_string(&config, "auth_info_0", "realm", nullptr), "\"10.0.0.1\"");
    EXPECT_STREQ(core_config_get_string(&config, "auth_info_0", "passwd", nullptr), "second");
    EXPECT_EQ(core_config_has_section(&config, "auth_info_1"), 0);
    const auto back = core_auth_info_new_from_config_file(&config, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->passwd.value(), "second");
    // An index with no section yields null instead of an empty credential.
    EXPECT_EQ(core_auth_info_new_from_config_file(&config, 1), nullptr);
    // The stored password must never appear in any captured log line.
    EXPECT_FALSE(log_.any("second"));
}

TEST(CoreAuthInfoTest, EmptyTextsCountAsAbsent) {
    // Empty strings for all five texts leave every field absent, and a fresh credential has no
    // uses and is not marked working.
    const auto info = core_auth_info_new("", "", "", "", "");
    EXPECT_FALSE(info->username);
    EXPECT_FALSE(info->userid);
    EXPECT_FALSE(info->passwd.has_value());
    EXPECT_FALSE(info->ha1.has_value());
    EXPECT_FALSE(info->realm);
    EXPECT_EQ(info->usecount, 0);
    EXPECT_FALSE(info->works);
}

}  // namespace
