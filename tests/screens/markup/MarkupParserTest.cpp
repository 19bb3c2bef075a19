/*
 * Drives the markup parser through a table of markup strings and a few single tests. Each check
 * covers the plain text the parser yields, the attributes of chosen UTF-16 units and the image
 * records it collects. Each table row fixes the expected text, the look of some text units and
 * every image, and the parameterized test compares all three against one fresh parser. Image units
 * are checked apart from text: the parser leaves one space per image whose only attribute is a
 * placeholder size bounded by the main screen. The single tests cover the starting state, state
 * carried between calls, size limits and the named colours.
 */
#include "screens/markup/MarkupParser.h"
#include "platform/ui/Screen.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using markup::MarkupParser;
using platform::Value;
using platform::ui::AttributedString;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Screen;
using platform::ui::Size;
using platform::ui::TextAttributes;

// What one character of the result must carry.
struct CharacterLook {
    // The defaults match the parser's starting state checked below, so rows only spell out what a
    // tag changed.
    Color color = Color::blackColor();
    std::string font = "Arial";
    Color strokeColor = Color::whiteColor();
    double strokeWidth = 0;
};

struct ExpectedImage {
    int width = 0;
    int height = 0;
    std::string fileName;
    std::string type;
    // UTF-16 index of the placeholder space in the result, and also the value the parser stores
    // under "location".
    int location = 0;
};

struct ParserCase {
    const char* name;
    std::string markup;
    std::string plain;
    // One entry per UTF-16 unit of the result that is text (images are checked below).
    std::vector<std::pair<int, CharacterLook>> looks;
    std::vector<ExpectedImage> images;
};

// Black Arial with a white outline of width zero, the look of text that no tag has touched.
const CharacterLook kPlain{};
CharacterLook red() { return {Color::redColor(), "Arial", Color::whiteColor(), 0}; }

// Lets gtest print a failing row by its name instead of dumping the whole struct.
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

// Rows pin down lenient behaviour. An unclosed "<" drops the rest of the input, and a "<" inside a
// tag swallows text up to the next ">", so the font tag there is never applied. Tag names are
// case-sensitive, entities are replaced but their semicolon stays in the text, and only a final
// line break is dropped. An unknown colour name leaves the attribute as it was. In the stroke row,
// strokeColor='none' zeroes the width but keeps the earlier colour.
std::vector<ParserCase> cases() {
    return {
        {"plain_text", "Hello, world", "Hello, world", {{0, kPlain}, {11, kPlain}}, {}},
        {"red_font_then_closing_tag_keeps_red", "<font color='red'>a</font>b", "ab", {{0, red()}, {1, red()}}, {}},
        {"blue_stroke_then_none",
         "<font strokeColor='blue'>a<font strokeColor='none'>b",
         "ab",
         {{0, {Color::blackColor(), "Arial", Color::blueColor(), -2.0}},
          {1, {Color::blackColor(), "Arial", Color::blueColor(), 0}}},
         {}},
        {"entities_without_semicolons", "&lt;x&gt;", "<;x>;", {{0, kPlain}, {4, kPlain}}, {}},
        {"img_between_letters", "a<img src='p.png' width='20' height='10'>b", "a b", {{0, kPlain}, {2, kPlain}},
         {{20, 10, "p.png", "", 1}}},
        {"open_bracket_without_close_drops_the_rest", "keep<drop this", "keep", {{3, kPlain}}, {}},
        {"stray_open_bracket_swallows_the_tag", "x<y<font color='red'>z", "xz", {{0, kPlain}, {1, kPlain}}, {}},
        {"capital_FONT_is_ignored", "<FONT color='red'>a", "a", {{0, kPlain}}, {}},
        {"final_line_break_dropped", "ab\n", "ab", {{1, kPlain}}, {}},
        {"inner_line_break_kept", "a\nb", "a\nb", {{2, kPlain}}, {}},
        {"unknown_colour_changes_nothing", "<font color='red'>a<font color='Red' strokeColor='pink'>b", "ab",
         {{0, red()}, {1, red()}}, {}},
        {"apostrophe_and_double_quote_values",
         "<font color=\"green\" face='Courier'>a<font face=\"Times\" color='blue'>b",
         "ab",
         {{0, {Color::greenColor(), "Courier", Color::whiteColor(), 0}},
          {1, {Color::blueColor(), "Times", Color::whiteColor(), 0}}},
         {}},
        {"last_attribute_wins", "<font color='red' color='blue'>a", "a",
         {{0, {Color::blueColor(), "Arial", Color::whiteColor(), 0}}}, {}},
        {"non_ascii_before_img_counts_utf16_units", "通话😀<img src=\"x.png\" width=\"4\" height=\"5\" type=\"url\">!",
         "通话😀 !", {{0, kPlain}, {5, kPlain}}, {{4, 5, "x.png", "url", 4}}},
        {"img_without_attributes_and_with_text_sizes", "<img><img width='abc' height=' -3px'>", "  ", {},
         {{0, 0, "", "", 0}, {0, -3, "", "", 1}}},
    };
}

class MarkupParserTable : public ::testing::TestWithParam<ParserCase> {};

TEST_P(MarkupParserTable, GivesTextAttributesAndImages) {
    const ParserCase& c = GetParam();
    MarkupParser parser;
    const AttributedString result = parser.attrStringFromMarkup(c.markup);
    EXPECT_EQ(result.text(), c.plain);

    for (const auto& [index, look] : c.looks) {
        SCOPED_TRACE("character " + std::to_string(index));
        const TextAttributes a = result.attributesAtIndex(index);
        EXPECT_EQ(a.foregroundColor, look.color);
        ASSERT_TRUE(a.font.has_value());
        EXPECT_EQ(a.font->family(), look.font);
        // Every text unit in these rows is expected at 24 points, whatever face it has.
        EXPECT_EQ(a.font->pointSize(), 24.0);
        EXPECT_EQ(a.strokeColor, look.strokeColor);
        EXPECT_EQ(a.strokeWidth, look.strokeWidth);
        // Text units never carry a placeholder; only image spaces do.
        EXPECT_FALSE(a.placeholder.has_value());
    }

    ASSERT_EQ(parser.images().size(), c.images.size());
    for (std::size_t i = 0; i < c.images.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const Value& d = parser.images()[i];
        const ExpectedImage& e = c.images[i];
        EXPECT_EQ(d["width"].asInt(), e.width);
        EXPECT_EQ(d["height"].asInt(), e.height);
        EXPECT_EQ(d["fileName"].asText(), e.fileName);
        EXPECT_EQ(d["type"].asText(), e.type);
        EXPECT_EQ(d["location"].asInt(), e.location);
        // The placeholder: one space with only its room, ascent = height, nothing below.
        ASSERT_LT(e.location, result.length());
        // Each image leaves exactly one space at its location: "a<img ...>b" gives "a b" with the
        // image at 1, and "通话😀" before an image takes 2 + 2 = 4 units, so that image sits at 4.
        EXPECT_EQ(result.string().at(e.location), QChar(u' '));
        TextAttributes room;
        // Negative sizes count as zero room: width 'abc' and height ' -3px' in the last row give a
        // placeholder of 0 by 0.
        room.placeholder = Size{static_cast<double>(std::max(0, e.width)), static_cast<double>(std::max(0, e.height))};
        // Comparing whole attribute sets means the space must carry no colour, font or stroke,
        // only the room.
        EXPECT_EQ(result.attributesAtIndex(e.location), room);
    }
}

// The fourth argument is a gtest name generator, so each instance is reported under its row.
INSTANTIATE_TEST_SUITE_P(Cases, MarkupParserTable, ::testing::ValuesIn(cases()),
                         netphone::test::RowName{});

TEST(MarkupParser, StartsWithArialBlackOnWhiteOutlineAndNoImages) {
    MarkupParser parser;
    EXPECT_EQ(parser.font(), "Arial");
    EXPECT_EQ(parser.color(), Color::blackColor());
    EXPECT_EQ(parser.strokeColor(), Color::whiteColor());
    EXPECT_EQ(parser.strokeWidth(), 0.0f);
    EXPECT_TRUE(parser.images().empty());
}

// A parser is not reset between texts. The font from the first call still applies in the second,
// and images accumulate with locations counted within the text that held them, so the second image
// sits at 1 after "b".
TEST(MarkupParser, KeepsItsAttributesAndImagesFromOneTextToTheNext) {
    MarkupParser parser;
    parser.attrStringFromMarkup("<font color='red' face='Courier'>a<img src='1.png'>");
    const AttributedString second = parser.attrStringFromMarkup("b<img src='2.png'>");
    EXPECT_EQ(second.attributesAtIndex(0).foregroundColor, Color::redColor());
    EXPECT_EQ(second.attributesAtIndex(0).font->family(), "Courier");
    ASSERT_EQ(parser.images().size(), 2u);
    EXPECT_EQ(parser.images()[1]["location"].asInt(), 1);
}

// Numbers beyond 32 bits clamp to the int range in the image record, while the room is clamped
// again to the screen width and to zero.
TEST(MarkupParser, SizesSaturateAtThe32BitRange) {
    MarkupParser parser;
    const AttributedString result = parser.attrStringFromMarkup("<img width='99999999999' height='-99999999999'>");
    EXPECT_EQ(parser.images()[0]["width"].asInt(), 2147483647);
    EXPECT_EQ(parser.images()[0]["height"].asInt(), -2147483648LL);
    // The room itself is bounded: as wide as the screen at most, a negative side takes none.
    EXPECT_EQ(result.attributesAtIndex(0).placeholder, (Size{Screen::main().bounds().width(), 0}));
}

// Width is capped at the main screen's width and height at Screen::kPictureScreens screen heights;
// a missing width gives zero room across.
TEST(MarkupParser, APictureRoomIsAtMostTheScreenWideAndAFewScreensHigh) {
    const double wide = Screen::main().bounds().width();
    const double tall = Screen::kPictureScreens * Screen::main().bounds().height();
    struct Case {
        std::string markup;
        Size room;
    };
    const std::vector<Case> cases = {
        {"<img width='20' height='10'>", {20, 10}},
        {"<img width='" + std::to_string(int(wide)) + "' height='" + std::to_string(int(tall)) + "'>", {wide, tall}},
        {"<img width='" + std::to_string(int(wide) + 1) + "' height='" + std::to_string(int(tall) + 1) + "'>",
         {wide, tall}},
        {"<img height='9999999'>", {0, tall}},
        {"<img width='2147483647' height='2147483647'>", {wide, tall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        MarkupParser parser;
        const AttributedString result = parser.attrStringFromMarkup(c.markup);
        EXPECT_EQ(result.attributesAtIndex(0).placeholder, c.room);
    }
}

// Lookups are case-sensitive and cover exactly these fifteen names; anything else, including the
// empty string, yields no colour.
TEST(MarkupParser, NamedColoursAreTheFifteenOfTheToolkit) {
    for (const char16_t* name : {u"black", u"darkGray", u"lightGray", u"white", u"gray", u"red", u"green", u"blue",
                                 u"cyan", u"yellow", u"magenta", u"orange", u"purple", u"brown", u"clear"}) {
        EXPECT_TRUE(MarkupParser::namedColor(name).has_value());
    }
    EXPECT_EQ(MarkupParser::namedColor(u"clear"), Color::clearColor());
    EXPECT_FALSE(MarkupParser::namedColor(u"Red").has_value());
    EXPECT_FALSE(MarkupParser::namedColor(u"pink").has_value());
    EXPECT_FALSE(MarkupParser::namedColor(u"").has_value());
}

}  // namespace
