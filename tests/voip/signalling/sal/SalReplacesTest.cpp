/*
 * Checks SalReplaces in three ways: parsing a Replaces header value into Call-ID, to-tag, from-tag
 * and early-only flag, checking the header grammar alone, and matching a parsed value against a
 * dialog. The table test drives parse() with one ParseCase per input. It checks the four accessors
 * only when a value came back. The later tests call is_well_formed() and names() directly on
 * literal strings.
 */
#include "voip/signalling/sal/SalReplaces.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One table row. The expected fields only matter when valid is true, so invalid rows fill them
// with empty strings and false.
struct ParseCase {
    const char* text;
    bool valid;
    const char* callId;
    const char* toTag;
    const char* fromTag;
    bool earlyOnly;
};

// Valid rows show that parameter order is free, that names ignore case and blanks around ';' and
// '=', that unknown parameters, a quoted value, a bracketed IPv6 value and a trailing ';' are
// accepted. Invalid rows show that both tags are required and non-empty, and the Call-ID must be
// non-empty. A blank or CR LF inside a token, a second '@', angle brackets, a value on early-only
// and a stray quote each refuse the whole value.
const ParseCase kCases[] = {
    {"abc@host;to-tag=1;from-tag=2", true, "abc@host", "1", "2", false},
    {"abc@host;from-tag=2;to-tag=1", true, "abc@host", "1", "2", false},
    {" abc@host ; To-Tag = 1 ; FROM-TAG=2 ; early-only", true, "abc@host", "1", "2", true},
    {"abc@host;to-tag=1;from-tag=2;early-only;other=x", true, "abc@host", "1", "2", true},
    {"abc@host;to-tag=1;from-tag=2;", true, "abc@host", "1", "2", false},
    {"abc@host", false, "", "", "", false},
    {"abc@host;to-tag=1", false, "", "", "", false},
    {"abc@host;from-tag=2", false, "", "", "", false},
    {"abc@host;to-tag=;from-tag=2", false, "", "", "", false},
    {";to-tag=1;from-tag=2", false, "", "", "", false},
    {"", false, "", "", "", false},
    {"abc@host;to-tag=1\r\nX: y;from-tag=2", false, "", "", "", false},
    {"abc@host;to-tag=1;from-tag=2;other=\"a b\";v6=[::1]", true, "abc@host", "1", "2", false},
    {"abc def@host;to-tag=1;from-tag=2", false, "", "", "", false},
    {"abc@host@x;to-tag=1;from-tag=2", false, "", "", "", false},
    {"abc@host;to-tag=1 2;from-tag=2", false, "", "", "", false},
    {"abc@host;to-tag=<sip:x>;from-tag=2", false, "", "", "", false},
    {"abc@host;to-tag=1;from-tag=2;early-only=no", false, "", "", "", false},
    {"abc@host;to-tag=1;from-tag=2;x y=1", false, "", "", "", false},
    {"abc@host;to-tag=1;from-tag=2;other=a\"b", false, "", "", "", false},
};

TEST(SalReplacesParse, Table) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::optional<SalReplaces> parsed = SalReplaces::parse(c.text);
        // ASSERT stops this test at the first row whose validity differs, and SCOPED_TRACE names
        // that row's text in the failure.
        ASSERT_EQ(parsed.has_value(), c.valid);
        // An absent result has no fields to compare.
        if (!parsed) continue;
        EXPECT_EQ(parsed->callId(), c.callId);
        EXPECT_EQ(parsed->toTag(), c.toTag);
        EXPECT_EQ(parsed->fromTag(), c.fromTag);
        EXPECT_EQ(parsed->earlyOnly(), c.earlyOnly);
    }
}

// Well formed is the header's grammar alone: a value naming no whole dialog is still one, a
// value with a blank or a line break inside is not.
TEST(SalReplacesWellFormed, IsTheGrammarWithoutTheTagsADialogNeeds) {
    // A bare Call-ID passes here although parse() refuses it for lacking both tags.
    EXPECT_TRUE(SalReplaces::is_well_formed("abc"));
    EXPECT_TRUE(SalReplaces::is_well_formed("abc@host;to-tag=1"));
    EXPECT_TRUE(SalReplaces::is_well_formed("abc@host;to-tag=1;from-tag=2;early-only"));
    EXPECT_FALSE(SalReplaces::is_well_formed(""));
    EXPECT_FALSE(SalReplaces::is_well_formed("abc@host;to-tag=1\r\nRoute: <sip:x@y;lr>"));
    EXPECT_FALSE(SalReplaces::is_well_formed("abc@host;to-tag=1 2"));
    EXPECT_FALSE(SalReplaces::is_well_formed("abc@host;from-tag=<2>"));
}

// The to-tag is the receiving side's own tag, the from-tag the peer's; Call-ID and tags are
// compared exactly.
TEST(SalReplacesNames, WholeDialogFromOurSide) {
    // to-tag is matched against the second argument of names() and from-tag against the third.
    const auto replaces = SalReplaces::parse("abc@host;to-tag=ours;from-tag=theirs");
    ASSERT_TRUE(replaces.has_value());
    EXPECT_TRUE(replaces->names("abc@host", "ours", "theirs"));
    // Swapping the two tags must not match.
    EXPECT_FALSE(replaces->names("abc@host", "theirs", "ours"));
    // Case differs only in the Call-ID's user part, and that alone fails the match.
    EXPECT_FALSE(replaces->names("ABC@host", "ours", "theirs"));
    EXPECT_FALSE(replaces->names("abc@host", "Ours", "theirs"));
    EXPECT_FALSE(replaces->names("abc@host", "ours", "theirs2"));
    EXPECT_FALSE(replaces->names("abc@host2", "ours", "theirs"));
}

}  // namespace
