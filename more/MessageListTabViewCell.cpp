/*
 * Builds the parts of an announcement row once, in the constructor, and finds them later by tag: a
 * badge showing "!", a bold title and a small gray right-aligned time. Filling a row switches
 * between the unread look (badge shown, title at x 40) and the read look (badge hidden, title at x
 * 10 and 30 points wider).
 */
#include "more/MessageListTabViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

namespace {

const Rect kUnreadTitleFrame{40, 0, 220, 40};
const Rect kReadTitleFrame{10, 0, 250, 40};
const Rect kTimeFrame{190, 0, 120, 40};
// 10 points, the gap between the time frame's right edge and the 320-point row, which
// layoutSubviews keeps.
constexpr double kTimeRightMargin = 320 - 190 - 120;

}  // namespace

MessageListTabViewCell::MessageListTabViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    auto* mark = contentView()->makeSubview<Button>(Rect{5, 5, 30, 30});
    mark->setTag(kUnreadMarkTag);
    // The badge only marks the row; it ignores touches so taps select the row.
    mark->setUserInteractionEnabled(false);
    mark->setBackgroundImage(Image::named("invit_btn_number_bg.png"));
    mark->setTitle("!");
    mark->setTitleFont(Font::boldSystemFontOfSize(15));
    mark->setTitleEdgeInsets(EdgeInsets{3, 2, 3, 2});

    auto* title = contentView()->makeSubview<Label>(kUnreadTitleFrame);
    title->setTag(kTitleTag);
    title->setFont(Font::boldSystemFontOfSize(17));
    title->setTextAlignment(TextAlignment::Left);
    title->setLineBreakMode(LineBreakMode::TailTruncation);
    title->setBackgroundColor(Color::clearColor());

    auto* time = contentView()->makeSubview<Label>(kTimeFrame);
    time->setTag(kTimeTag);
    time->setFont(Font::systemFontOfSize(11));
    time->setTextColor(Color::grayColor());
    time->setTextAlignment(TextAlignment::Right);
    time->setLineBreakMode(LineBreakMode::TailTruncation);
    time->setBackgroundColor(Color::clearColor());
}

void MessageListTabViewCell::customTableViewCell(const std::string& title, const std::string& time,
                                                 const std::string& isRead) {
    // The flag is tested two ways. The title turns gray for any value other than NO, but the badge
    // and the title frame change only on exactly YES.
    const bool read = isRead != "NO";
    auto* titleLabel = static_cast<Label*>(viewWithTag(kTitleTag));
    titleLabel->setText(title);
    titleLabel->setTextColor(read ? Color::grayColor() : Color::blackColor());
    static_cast<Label*>(viewWithTag(kTimeTag))->setText(time);
    viewWithTag(kUnreadMarkTag)->setHidden(isRead == "YES");
    titleLabel->setFrame(isRead == "YES" ? kReadTitleFrame : kUnreadTitleFrame);
}

void MessageListTabViewCell::showAsRead() {
    viewWithTag(kUnreadMarkTag)->setHidden(true);
    viewWithTag(kTitleTag)->setFrame(kReadTitleFrame);
}

void MessageListTabViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (View* time = viewWithTag(kTimeTag)) {
        // Example: a content view 300 wide gives right = 290, so the time frame starts at x 170.
        const double right = contentView()->frame().width() - kTimeRightMargin;
        time->setFrame(Rect{right - kTimeFrame.width(), kTimeFrame.y(), kTimeFrame.width(), kTimeFrame.height()});
    }
}
