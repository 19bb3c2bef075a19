#include "screens/markup/MarkupSplitter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using markup::MarkupPiece;
using markup::splitMarkup;
using markup::splitMarkupWithIcu;

TEST(MarkupSplitter, CutsTextAndTagPieces) {
    const std::vector<MarkupPiece> expected = {{0, 9}, {9, 8}, {17, 0}};
    EXPECT_EQ(splitMarkup(u"a<font x>b</font>"), expected);
    EXPECT_EQ(splitMarkupWithIcu(u"a<font x>b</font>"), expected);
}

// Inputs where the cut is easy to get wrong: line ends at the end (the end expression matches
// before one final terminator, a CR LF counting as one), runs of "<" without ">", a "<" inside
// a tag, surrogate pairs next to the skipped final character, empty input.
TEST(MarkupSplitter, GivesTheSamePiecesAsTheExpression) {
    const std::u16string inputs[] = {
        u"",          u"a",         u"\n",          u"ab\n",       u"ab\r\n",      u"ab\r",
        u"ab\n\n",    u"a\u2028",   u"a\u0085",     u"a\x0b",      u"<",           u"<<<<",
        u"a<b",       u"a<b>",      u"<<a>",        u"x<y<f c>z",  u"<a>\n",       u"<a>\r\n",
        u"😀\n",      u"a😀",       u"<img>😀\n",   u"\r\n",       u"\n\r",        u"a>b<c>d<e",
        u">>>",       u"<>",        u"<><>\n",      u"通话<font color='red'>好</font>\n",
    };
    for (const std::u16string& input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::u32string(input.begin(), input.end()).size()));
        EXPECT_EQ(splitMarkup(input), splitMarkupWithIcu(input));
    }
}

TEST(MarkupSplitter, AgreesWithTheExpressionOnRandomTexts) {
    const char16_t alphabet[] = {u'a', u'<', u'>', u'\n', u'\r', u' ', u'/', 0xD83D, 0xDE00, 0x2028, u'好'};
    std::mt19937 random(38);
    for (int round = 0; round < 3000; ++round) {
        std::u16string input;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) input += alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(splitMarkup(input), splitMarkupWithIcu(input)) << "round " << round;
    }
}

TEST(MarkupSplitter, ALongRunOfOpenBracketsIsOnePiece) {
    const std::u16string input(65536, u'<');
    const auto pieces = splitMarkup(input);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (MarkupPiece{0, 65536}));
    EXPECT_EQ(pieces[1], (MarkupPiece{65536, 0}));
}

}  // namespace
