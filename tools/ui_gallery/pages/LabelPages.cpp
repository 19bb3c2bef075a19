// Labels: alignments, several lines, each way of truncating, shrinking to fit the width, and
// Chinese text in the screens' sizes. Each label has a white box so its frame shows.
#include "platform/ui/Label.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

#include <utility>

namespace gallery {
namespace {

using namespace platform::ui;

// Width shared by the full-width labels on these pages; the narrower labels give their widths
// inline.
constexpr double kLabelPagesWidth = 300;
// Mixes Chinese and English, so one string shows wrapping and truncation in both scripts;
// buildLines gives it to each row of its table.
const char* const kLongText = "Tuvo 网络电话：用数据网络拨打全国手机和固话，通话清晰，资费低廉，"
                              "充值即送话费。Calls over the data network cost less.";

// Sets the 15-point system font before returning, so a caller that needs another face calls
// setFont afterwards, as the banner and the shrink rows do; the label is owned by content as a
// subview.
Label* boxedLabel(View& content, const Rect& frame, const std::string& text) {
    auto* label = content.makeSubview<Label>(frame, text);
    label->setBackgroundColor(Color::whiteColor());
    label->setFont(Font::systemFontOfSize(15));
    return label;
}

void buildAlignment(View& content) {
    const struct {
        TextAlignment alignment;
        const char* caption;
        const char* text;
    } rows[] = {
        {TextAlignment::Left, "Left", "左对齐 Left"},
        {TextAlignment::Center, "Centre", "居中 Centre"},
        {TextAlignment::Right, "Right", "右对齐 Right"},
    };
    // Each row is an 18-point caption strip, a 30-point label and a 10-point gap, hence the 58
    // step: rows start at 8, 66 and 124, which leaves the banner caption at 182.
    double y = 8;
    for (const auto& row : rows) {
        addCaption(content, y, row.caption);
        boxedLabel(content, Rect{kMargin, y + 18, kLabelPagesWidth, 30}, row.text)->setTextAlignment(row.alignment);
        y += 58;
    }
    addCaption(content, y, "Centred, two lines, bold, white on blue with a shadow");
    // The string holds an explicit line break, and setNumberOfLines(2) below allows both lines.
    auto* banner = boxedLabel(content, Rect{kMargin, y + 18, kLabelPagesWidth, 50}, "您的余额不足\n请及时充值");
    banner->setNumberOfLines(2);
    banner->setTextAlignment(TextAlignment::Center);
    banner->setFont(Font::boldSystemFontOfSize(17));
    banner->setTextColor(Color::whiteColor());
    banner->setBackgroundColor(Color::rgb(41, 108, 219));
    // Half-transparent black, offset one point upward because Point{0, -1} has a negative y.
    banner->setShadow(Color::rgb(0, 0, 0, 0.5), Point{0, -1});
}

void buildLines(View& content) {
    const struct {
        int lines;
        LineBreakMode mode;
        double height;
        const char* caption;
    } rows[] = {
        {1, LineBreakMode::TailTruncation, 24, "One line, tail truncation"},
        {2, LineBreakMode::TailTruncation, 44, "Two lines, the second truncated"},
        {0, LineBreakMode::WordWrap, 84, "As many lines as fit (0), word wrap"},
    };
    // Each row advances by its label height plus 28 (18 for the caption, 10 of gap): from 8 to 60,
    // 132 and then 244 for the closing caption.
    double y = 8;
    for (const auto& row : rows) {
        addCaption(content, y, row.caption);
        auto* label = boxedLabel(content, Rect{kMargin, y + 18, kLabelPagesWidth, row.height}, kLongText);
        label->setNumberOfLines(row.lines);
        label->setLineBreakMode(row.mode);
        y += row.height + 28;
    }
    addCaption(content, y, "Word wrap and character wrap, three lines");
    const char* const english = "International calls over the data network cost less";
    // 165.0 is written as a double so that both pairs have the same type, which the braced list
    // needs. The two labels share the text and the 145 width and differ only in wrap mode.
    for (auto [x, mode] : {std::pair{kMargin, LineBreakMode::WordWrap}, std::pair{165.0, LineBreakMode::CharacterWrap}}) {
        auto* label = boxedLabel(content, Rect{x, y + 18, 145, 64}, english);
        label->setNumberOfLines(3);
        label->setLineBreakMode(mode);
    }
}

void buildTruncation(View& content) {
    const struct {
        LineBreakMode mode;
        const char* caption;
    } rows[] = {
        {LineBreakMode::HeadTruncation, "Head truncation"},
        {LineBreakMode::MiddleTruncation, "Middle truncation"},
        {LineBreakMode::TailTruncation, "Tail truncation"},
        {LineBreakMode::Clip, "Clip"},
    };
    // The step of 54 is the 18-point caption, the 26-point labels and a 10-point gap.
    double y = 8;
    for (const auto& row : rows) {
        addCaption(content, y, row.caption);
        // The same mode goes to a long mixed string in a 200-point box and to a short English one
        // in a 90-point box beside it.
        boxedLabel(content, Rect{kMargin, y + 18, 200, 26}, "13800138000 张三的工作电话号码 (home)")
            ->setLineBreakMode(row.mode);
        boxedLabel(content, Rect{220, y + 18, 90, 26}, "Everyone's name")->setLineBreakMode(row.mode);
        y += 54;
    }
    addCaption(content, y, "Fits: no truncation");
    // The same number with a short name, leaving the default line-break mode in place.
    boxedLabel(content, Rect{kMargin, y + 18, kLabelPagesWidth, 26}, "13800138000 张三");
}

void buildShrink(View& content) {
    const double widths[] = {300, 220, 150, 90};
    double y = 8;
    for (double width : widths) {
        // The cast drops the fraction, so the caption reads "Shrinks to fit 150 points, 10 at
        // least" instead of std::to_string's "150.000000".
        addCaption(content, y, "Shrinks to fit " + std::to_string(static_cast<int>(width)) + " points, 10 at least");
        auto* label = boxedLabel(content, Rect{kMargin, y + 18, width, 30}, "余额：¥128.50 (Balance)");
        // The 22-point bold font replaces boxedLabel's 15-point one and is the size the label
        // starts from.
        label->setFont(Font::boldSystemFontOfSize(22));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(10);
        y += 58;
    }
    addCaption(content, y, "Cannot shrink below the minimum: truncated at 16");
    // A 120-point box with a 16-point floor; the caption states the expected result, text cut off
    // once the floor is reached.
    auto* floor = boxedLabel(content, Rect{kMargin, y + 18, 120, 30}, "余额：¥128.50 (Balance)");
    floor->setFont(Font::boldSystemFontOfSize(22));
    floor->setAdjustsFontSizeToFitWidth(true);
    floor->setMinimumFontSize(16);
}

void buildChinese(View& content) {
    const double sizes[] = {12, 14, 17, 20, 28};
    double y = 8;
    for (double size : sizes) {
        // Each box is 1.6 times the font size tall, with 6 points between boxes: rows begin at 8,
        // 33.2, 61.6, 94.8 and 132.8, and y ends at 183.6 for the bold label.
        auto* label = boxedLabel(content, Rect{kMargin, y, kLabelPagesWidth, size * 1.6}, "拨号 联系人 通话记录 充值 更多");
        label->setFont(Font::systemFontOfSize(size));
        y += size * 1.6 + 6;
    }
    auto* bold = boxedLabel(content, Rect{kMargin, y, kLabelPagesWidth, 30}, "粗体：正在为您注册，请稍候...");
    bold->setFont(Font::boldSystemFontOfSize(17));
    y += 36;
    auto* highlighted = boxedLabel(content, Rect{kMargin, y, kLabelPagesWidth, 30}, "高亮颜色：已选中的行");
    // The highlighted colour is set before setHighlighted(true), and the blue background replaces
    // boxedLabel's white so that white text shows.
    highlighted->setHighlightedTextColor(Color::whiteColor());
    highlighted->setBackgroundColor(Color::rgb(4, 127, 240));
    highlighted->setHighlighted(true);
    y += 36;
    auto* mixed = boxedLabel(content, Rect{kMargin, y, kLabelPagesWidth, 64},
                             "邀请成功\n最高可获赠51.5元/人奖励！");
    mixed->setNumberOfLines(2);
    mixed->setTextColor(Color::rgb(230, 80, 0));
    mixed->setTextAlignment(TextAlignment::Center);
}

// Each registration is a file-scope object built during static initialisation, tying a category
// and a page name to its builder; the unnamed namespace keeps the object names private to this
// file.
const GalleryPageRegistration kAlignment{"Labels", "alignment", buildAlignment};
const GalleryPageRegistration kLines{"Labels", "lines", buildLines};
const GalleryPageRegistration kTruncation{"Labels", "truncation", buildTruncation};
const GalleryPageRegistration kShrink{"Labels", "shrink-to-fit", buildShrink};
const GalleryPageRegistration kChinese{"Labels", "chinese", buildChinese};

}  // namespace
}  // namespace gallery
