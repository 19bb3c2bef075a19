// Which destinations are ENUM numbers, and the domains made of them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/LogCapture.h"
#include "voip/signalling/core/EnumDomain.h"

using presencetest::LogCapture;

namespace {

// One row of the is_enum_number table: the destination text and whether it must be accepted; name
// labels the test instance.
struct NumberCase {
    const char* name;
    std::string destination;
    bool isEnum;
};

// Failure messages print the destination in quotes so trailing spaces and tabs stay visible.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.destination << '"'; }

class EnumNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(EnumNumber, Table) {
    EXPECT_EQ(is_enum_number(GetParam().destination), GetParam().isEnum)
        << "[" << GetParam().destination << "]";
}

// The rows accept only "sip:" followed by one or more digits, optionally preceded by "<" and
// followed by spaces; any other character, a plus, a host, a tab, another scheme or an upper-case
// scheme is rejected. The InnerNul row is built with an explicit length so the NUL stays inside
// the string instead of ending the literal.
INSTANTIATE_TEST_SUITE_P(
    Table, EnumNumber,
    ::testing::Values(
        NumberCase{"Digits", "sip:123", true}, NumberCase{"OneDigit", "sip:0", true},
        NumberCase{"TrailingSpaces", "sip:123   ", true},
        NumberCase{"OpeningAngleBracket", "<sip:123", true}, NumberCase{"Letter", "sip:12a", false},
        NumberCase{"InnerSpace", "sip:12 3", false}, NumberCase{"LeadingSpace", "sip: 123", false},
        NumberCase{"NoDigits", "sip:", false}, NumberCase{"OnlySpaces", "sip:   ", false},
        NumberCase{"NoScheme", "123", false}, NumberCase{"PlusSign", "sip:+8613800138000", false},
        NumberCase{"WithHost", "sip:123@host", false},
        NumberCase{"CommandAfterSemicolon", "sip:123;touch /tmp/x", false},
        NumberCase{"CommandSubstitution", "sip:123$(reboot)", false},
        NumberCase{"TrailingTab", "sip:123\t", false}, NumberCase{"SipsScheme", "sips:123", false},
        NumberCase{"UpperCaseScheme", "SIP:123", false},
        NumberCase{"InnerNul",
                   std::string("sip:12\0"
                               "3",
                               7),
                   false}),
    netphone::test::RowName{});

// Digits are written in reverse order, each followed by a dot, then e164.arpa: "+4930123" drops
// its single leading plus and gives 3.2.1.0.3.9.4.e164.arpa; an empty number, a lone or doubled
// plus, or any non-digit gives no domain.
TEST(EnumDomain, DigitsReversedEachWithADot) {
    EXPECT_EQ(enum_create_domain("123"), "3.2.1.e164.arpa");
    EXPECT_EQ(enum_create_domain("7"), "7.e164.arpa");
    EXPECT_EQ(enum_create_domain("+4930123"), "3.2.1.0.3.9.4.e164.arpa");
    EXPECT_EQ(enum_create_domain(""), std::nullopt);
    EXPECT_EQ(enum_create_domain("+"), std::nullopt);
    EXPECT_EQ(enum_create_domain("12-3"), std::nullopt);
    EXPECT_EQ(enum_create_domain("1.2"), std::nullopt);
    EXPECT_EQ(enum_create_domain("1;ls"), std::nullopt);
    EXPECT_EQ(enum_create_domain("++1"), std::nullopt);
}

// A number of kEnumMaxDigits digits still yields a domain of at most 253 characters that
// enum_domain_is_valid accepts; one more digit yields none.
TEST(EnumDomain, LongestNumberStillFitsADnsName) {
    const auto longest = enum_create_domain(std::string(kEnumMaxDigits, '9'));
    ASSERT_TRUE(longest);
    EXPECT_LE(longest->size(), 253u);
    EXPECT_TRUE(enum_domain_is_valid(*longest));
    EXPECT_EQ(enum_create_domain(std::string(kEnumMaxDigits + 1, '9')), std::nullopt);
}

// Accepted domains are one or more single-digit labels, each ending in a dot, followed by exactly
// e164.arpa; multi-digit, empty, letter or hyphen labels, a missing dot, a trailing dot, another
// suffix or text after the suffix all fail.
TEST(EnumDomain, ValidDomains) {
    EXPECT_TRUE(enum_domain_is_valid("3.2.1.e164.arpa"));
    for (const char* bad :
         {"", "e164.arpa", ".e164.arpa", "3.2.1e164.arpa", "32.1.e164.arpa", "3.2.1.e164.arpa.",
          "a.e164.arpa", "3.2.1.example.com", "1.e164.arpa;touch x", "$(id).e164.arpa",
          "-1.e164.arpa", "1..e164.arpa"}) {
        EXPECT_FALSE(enum_domain_is_valid(bad)) << bad;
    }
}

TEST(EnumDomain, ForDestinationIsLogged) {
    LogCapture log;
    EXPECT_EQ(enum_domain_for_destination("sip:123  "), "3.2.1.e164.arpa");
    // The destination is logged as given, so its two trailing spaces plus the separator show as
    // three spaces before "is".
    EXPECT_TRUE(log.has(CoreLogMessage, "enum domain for sip:123   is 3.2.1.e164.arpa"));
    EXPECT_EQ(enum_domain_for_destination("sip:12a"), std::nullopt);
}

TEST(EnumDomain, TooManyDigitsForADnsNameIsRefused) {
    LogCapture log;
    EXPECT_EQ(enum_domain_for_destination("sip:" + std::string(kEnumMaxDigits + 1, '1')),
              std::nullopt);
    // The refusal logs exactly one line, an error, and nothing at message level.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, CoreLogError);
}

}  // namespace
