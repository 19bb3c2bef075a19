// How a label fits its text into its frame, read back from the drawn screen: a frame of two
// lines holds two lines, a label that shrinks to fit shows all of a long text, blank lines left
// at the end earn no ellipsis, and a subtitle cell gives a detail of two lines the room for them.
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;
using netphone::test::ScreenImage;

bool labelLayoutTestIsInk(QColor c) { return c.lightness() < 128; }

class LabelLayoutTest : public ::testing::Test {
protected:
    LabelLayoutTest() : window(ui.makeWindow()) {
        window.setBackgroundColor(Color::whiteColor());
        window.makeKeyAndVisible();
    }
    Label& label(const Rect& frame, const std::string& text, double fontSize) {
        auto* made = window.makeSubview<Label>(frame, text);
        made->setFont(Font::systemFontOfSize(fontSize));
        made->setTextColor(Color::blackColor());
        made->setBackgroundColor(Color::clearColor());
        return *made;
    }
    ScreenImage screen() {
        ui.drain();
        return ScreenImage::load(ui.savePng());
    }
    static int inkIn(const ScreenImage& png, const Rect& rect) { return png.countPixels(rect, labelLayoutTestIsInk); }

    netphone::test::UiDriver ui;
    Window& window;
};

// A 40-point frame in the 15-point font holds two lines: the second line's short text is drawn
// below the first, not cut off behind an ellipsis.
TEST_F(LabelLayoutTest, AFrameOfTwoLinesShowsBothLines) {
    auto& placeholder = label({10, 10, 300, 40}, "请告诉我们您的使用感受，我们会努力做\n到更好！", 15);
    placeholder.setNumberOfLines(0);
    const ScreenImage png = screen();
    EXPECT_GT(inkIn(png, {10, 10, 300, 20}), 200) << "first line";
    // "到更好！" is four characters at the left of the lower half.
    EXPECT_GT(inkIn(png, {10, 30, 70, 20}), 80) << "second line";
    EXPECT_EQ(inkIn(png, {90, 30, 220, 20}), 0) << "the second line holds only its own four characters";
}

// Blank lines at the end of a text that the frame cannot hold hide nothing: no "…" is drawn.
TEST_F(LabelLayoutTest, BlankLinesLeftOutAtTheEndDrawNoEllipsis) {
    auto& note = label({10, 50, 300, 100},
                       "  请反馈您的意见，如果您的意见被我们采纳，\n  我们将会给您赠送网络电话通话时长。\n\n\n\n\n\n\n\n", 14);
    note.setNumberOfLines(0);
    const ScreenImage png = screen();
    EXPECT_GT(inkIn(png, {10, 50, 300, 100}), 200) << "the two lines of text";
    // The frame holds five lines; the third to fifth are blank.
    const double spacing = note.font().lineSpacing();
    const double top = 50 + (100 - 5 * spacing) / 2;
    EXPECT_EQ(inkIn(png, {10, top + 2 * spacing + 1, 300, 3 * spacing - 1}), 0) << "a stray ellipsis below the text";
}

// Leading blanks of a line indent it, as the texts that start with them mean.
TEST_F(LabelLayoutTest, LeadingBlanksIndentTheLine) {
    label({10, 10, 300, 20}, "  请反馈", 14);
    label({10, 40, 300, 20}, "请反馈", 14);
    const ScreenImage png = screen();
    const double blank = Font::systemFontOfSize(14).measure("  ").width;
    ASSERT_GT(blank, 4);
    EXPECT_EQ(inkIn(png, {10, 10, blank - 1, 20}), 0) << "the indented line starts with ink";
    EXPECT_GT(inkIn(png, {10, 40, blank - 1, 20}), 0);
}

struct ShrinkCase {
    const char* name;
    std::string text;
    double minimumFontSize;
    bool fitsTheWidth;
};

class LabelShrinkTest : public LabelLayoutTest, public ::testing::WithParamInterface<ShrinkCase> {};

// A 33-point line 120 wide that shrinks to fit: a long number is drawn whole in a smaller font
// (its last digit inside the frame, no ellipsis), down to the minimum font size when one is set.
TEST_P(LabelShrinkTest, ALongTextShrinksToTheWidth) {
    const ShrinkCase& row = GetParam();
    auto& name = label({100, 32.5, 120, 35}, row.text, 33);
    name.setTextAlignment(TextAlignment::Center);
    name.setAdjustsFontSizeToFitWidth(true);
    if (row.minimumFontSize > 0) name.setMinimumFontSize(row.minimumFontSize);
    const double drawn = name.drawnFontSize();
    EXPECT_LT(drawn, 33);
    if (row.minimumFontSize > 0) {
        EXPECT_GE(drawn, row.minimumFontSize);
    }
    const double width = Font::systemFontOfSize(drawn).measure(row.text).width;
    EXPECT_EQ(width <= 120, row.fitsTheWidth) << "drawn at " << drawn << " points: " << width << " wide";
    if (!row.fitsTheWidth) return;
    EXPECT_GT(width, 100) << "shrunk no further than the width needs";
    const ScreenImage png = screen();
    // The whole text is centred: ink near both ends of the frame, nothing outside it.
    EXPECT_GT(inkIn(png, {100, 32.5, 15, 35}), 0);
    EXPECT_GT(inkIn(png, {205, 32.5, 15, 35}), 0);
    EXPECT_EQ(inkIn(png, {60, 32.5, 40, 35}) + inkIn(png, {220, 32.5, 40, 35}), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelShrinkTest,
                         ::testing::Values(ShrinkCase{"elevenDigitsWithoutMinimum", "13800138000", 0, true},
                                           ShrinkCase{"fifteenDigitsWithoutMinimum", "001138001380000", 0, true},
                                           ShrinkCase{"stopsAtTheMinimum", "001138001380000123456789", 16, false}),
                         netphone::test::RowName{});

// A subtitle cell whose detail may take two lines lays it out on two lines inside the row.
TEST_F(LabelLayoutTest, ASubtitleCellGivesATwoLineDetailTwoLines) {
    auto* cell = new TableViewCell(TableViewCellStyle::Subtitle, "Cell");
    window.addSubview(cell);
    cell->textLabel()->setText("智能拨打");
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->detailTextLabel()->setText("WiFi下，智能用直拨呼叫，非WiFi状态下将自动转成回拨");
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(13));
    cell->detailTextLabel()->setNumberOfLines(2);
    cell->setFrame({10, 10, 300, 65});
    ui.drain();
    const Rect detail = cell->detailTextLabel()->frame();
    const Rect title = cell->textLabel()->frame();
    EXPECT_GE(detail.height(), 2 * Font::systemFontOfSize(13).lineSpacing() - 0.5);
    EXPECT_GE(detail.y(), title.y() + title.height());
    EXPECT_LE(detail.y() + detail.height(), 65);
    const ScreenImage png = screen();
    // "回拨" ends the text: the lower line of the detail has ink.
    const double x = 10 + cell->contentView()->frame().x() + detail.x();
    const double lower = 10 + detail.y() + detail.height() / 2;
    // The detail is grey: anything clearly darker than the white row counts.
    const int greyInk = png.countPixels({x, lower, 60, detail.height() / 2}, [](QColor c) { return c.lightness() < 200; });
    EXPECT_GT(greyInk, 30);
}

}  // namespace
