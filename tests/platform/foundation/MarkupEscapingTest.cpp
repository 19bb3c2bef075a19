// Values written into XML messages and HTML pages: every character with a meaning in markup
// becomes its reference, everything else (Chinese text included) passes byte for byte.
#include "platform/foundation/MarkupEscaping.h"

#include <gtest/gtest.h>

#include "tests/support/RowNames.h"

namespace {

struct Case {
    const char* name;
    std::string text;
    std::string escaped;
};

class MarkupEscapingTest : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupEscapingTest, WritesTheReferences) { EXPECT_EQ(platform::markupEscaped(GetParam().text), GetParam().escaped); }

INSTANTIATE_TEST_SUITE_P(
    Texts, MarkupEscapingTest,
    ::testing::Values(Case{"Empty", "", ""}, Case{"Plain", "plain 123", "plain 123"},
                      Case{"Ampersand", "a & b", "a &amp; b"},
                      Case{"AlreadyAReference", "&amp;", "&amp;amp;"},
                      Case{"AngleBrackets", "</msg><x>", "&lt;/msg&gt;&lt;x&gt;"},
                      Case{"Quotes", "say \"hi\" it's", "say &quot;hi&quot; it&apos;s"},
                      Case{"ChineseAroundBrackets", "充值成功 <10元>", "充值成功 &lt;10元&gt;"}),
    netphone::test::RowName{});

}  // namespace
