/*
 * Checks the ua layer's helpers for reading parsed SIP messages and quoting text. A helper builds
 * a NOTIFY with one chosen extra header, the parser turns it into a message, and each test passes
 * that message, or plain strings, to one helper and compares the result with a table of expected
 * values. Every parse prepares the osip library first.
 */
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/Event.h"
#include "voip/signalling/ua/Osip.h"

namespace {

// Prepares the library before each parse, so any test may run first; tests check the returned
// pointer for null before using it.
ua::MessagePtr messageReadingTestParse(const std::string& text) {
    ua::osip_library_prepare();
    return ua::parse_message(text.data(), text.size());
}

// The extra header goes just before Content-Length and must end in CRLF; an empty string gives a
// NOTIFY with no Subscription-State.
std::string notify_with(const std::string& extraHeader) {
    return "NOTIFY sip:13800138000@127.0.0.1:5060 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-n1\r\n"
           "From: <sip:server@127.0.0.1>;tag=a\r\n"
           "To: <sip:13800138000@127.0.0.1>;tag=b\r\n"
           "Call-ID: n1\r\n"
           "CSeq: 3 NOTIFY\r\n" +
           extraHeader + "Content-Length: 0\r\n\r\n";
}

// Only the state's first word counts: "active;expires=600" reads as active, and "TERMINATED" under
// a lower-case header name as terminated. An unknown word such as "waiting" and a missing header
// both read as unknown.
TEST(MessageReading, SubscriptionStateReadsItsFirstWordInAnyCase) {
    const struct {
        const char* header;
        ua::SubscriptionStatus status;
    } cases[] = {
        {"Subscription-State: active;expires=600\r\n", ua::SubscriptionStatusActive},
        {"Subscription-State: Pending\r\n", ua::SubscriptionStatusPending},
        {"Subscription-State: terminated;reason=timeout\r\n", ua::SubscriptionStatusTerminated},
        {"subscription-state: TERMINATED\r\n", ua::SubscriptionStatusTerminated},
        {"Subscription-State: waiting\r\n", ua::SubscriptionStatusUnknown},
        {"", ua::SubscriptionStatusUnknown},
    };
    for (const auto& c : cases) {
        // Tags any failure with the row's header, which the loop would otherwise hide.
        SCOPED_TRACE(c.header);
        const ua::MessagePtr notify = messageReadingTestParse(notify_with(c.header));
        ASSERT_TRUE(notify);
        EXPECT_EQ(ua::subscription_status_of(notify.get()), c.status);
    }
}

TEST(MessageReading, IsMethodMatchesRequestsOnlyAndIgnoresCase) {
    const ua::MessagePtr notify = messageReadingTestParse(notify_with(""));
    ASSERT_TRUE(notify);
    EXPECT_TRUE(ua::is_method(notify.get(), "NOTIFY"));
    EXPECT_TRUE(ua::is_method(notify.get(), "notify"));
    // A longer name with "NOTIFY" as its prefix must not match, so the whole method is compared.
    EXPECT_FALSE(ua::is_method(notify.get(), "NOTIFYX"));
    EXPECT_FALSE(ua::is_method(notify.get(), "INVITE"));

    const ua::MessagePtr answer = messageReadingTestParse(
        "SIP/2.0 200 OK\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-n1\r\n"
        "From: <sip:server@127.0.0.1>;tag=a\r\n"
        "To: <sip:13800138000@127.0.0.1>;tag=b\r\n"
        "Call-ID: n1\r\n"
        "CSeq: 3 NOTIFY\r\n"
        "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(answer);
    // A response whose CSeq says NOTIFY is still no request.
    EXPECT_FALSE(ua::is_method(answer.get(), "NOTIFY")) << "an answer is no request";
    EXPECT_FALSE(ua::is_method(nullptr, "NOTIFY"));
}

// Only quotes and backslashes gain a backslash; semicolons and non-ASCII text pass through
// unchanged, and empty text becomes two quotes.
TEST(MessageReading, QuotedStringEscapesQuotesAndBackslashesOnly) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"Mary Ann", "\"Mary Ann\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"张三;tag=x", "\"张三;tag=x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ua::quoted_string(c.text), c.quoted) << c.text;
}

// Text not wrapped in quotes at both ends, such as a lone quote or an unclosed one, comes back
// unchanged. A backslash just before the closing quote is kept.
TEST(MessageReading, UnquotedStringUndoesTheQuotingAndLeavesBareTextAlone) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"\"Mary Ann\"", "Mary Ann"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"a\\\\b\"", "a\\b"},
        {"\"\"", ""},
        {"\"ends in a backslash\\\"", "ends in a backslash\\"},
        {"bare", "bare"},
        {"\"", "\""},            // one quote is no quoted-string
        {"\"open", "\"open"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ua::unquoted_string(c.text), c.plain) << c.text;
    // Quoting and then unquoting returns the input; for example, a single backslash is quoted as
    // quote, two backslashes, quote, and reads back as one backslash.
    for (const char* text : {"", "x", "say \"hi\"", "a\\b", "\\"}) {
        EXPECT_EQ(ua::unquoted_string(ua::quoted_string(text)), text) << "round trip of " << text;
    }
}

}  // namespace
