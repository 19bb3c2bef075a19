/*
 * Builds the earn-credit list row. The constructor lays out an icon view and two labels at fixed
 * positions inside the content view. setLabelText fills them for one list entry and picks the icon
 * through the kind table. layoutSubviews runs after the base layout and can only widen the content
 * view.
 */
#include "recharge/WalletViewCell.h"

#include <algorithm>
#include <map>

using namespace platform::ui;

namespace {

constexpr double kTitleFontSize = 16;

}  // namespace

WalletViewCell::WalletViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    // The 45-point icon leaves 7 points above it and 8 below it in the 60-point rows
    // WalletViewController uses. The labels start at x 65, 10 points past the icon.
    iconView_ = contentView()->makeSubview<ImageView>(Rect{10, 7, 45, 45});

    titleLabel_ = contentView()->makeSubview<Label>(Rect{65, 7, 225, 25});
    titleLabel_->setTextAlignment(TextAlignment::Left);
    titleLabel_->setLineBreakMode(LineBreakMode::TailTruncation);
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setFont(Font::systemFontOfSize(kTitleFontSize));
    titleLabel_->setTextColor(Color::blackColor());

    describeLabel_ = contentView()->makeSubview<Label>(Rect{65, 30, 225, 20});
    describeLabel_->setNumberOfLines(0);
    describeLabel_->setBackgroundColor(Color::clearColor());
    describeLabel_->setFont(Font::systemFontOfSize(12));
    describeLabel_->setTextColor(Color::darkGrayColor());
}

void WalletViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect content = contentView()->frame();
    // This can only widen the content view. With the content at x 0 and 287 wide in a 320-wide
    // row, the width becomes max(287, 320 - 0) = 320. A content view already that wide keeps its
    // width, and its origin and height stay as the base layout set them.
    contentView()->setFrame({content.x(), content.y(), std::max(content.width(), frame().width() - content.x()),
                             content.height()});
}

std::string WalletViewCell::iconNameForKind(const std::string& kind) {
    // Both free-call kinds share one image. A kind missing here, including one differing only in
    // letter case, gets the empty name.
    static const std::map<std::string, std::string> kIcons = {
        {"recv_award", "icon_prize.png"},          {"signin", "sign_icon.png"},
        {"invite", "icon_invite_friend.png"},      {"feedback", "icon_prize_feedback.png"},
        {"weibo_share", "share_listicon.png"},     {"favourableInfo", "favourableInfo.png"},
        {"freeCall1", "free_call.png"},            {"freeCall2", "free_call.png"},
    };
    const auto found = kIcons.find(kind);
    return found == kIcons.end() ? std::string() : found->second;
}

void WalletViewCell::setLabelText(const std::string& title, const std::string& describe, const std::string& type) {
    titleLabel_->setText(title);
    // Font and colour are reset on every call because a reused cell may still carry the bold red
    // title of an earlier "recv_award" row.
    titleLabel_->setFont(Font::systemFontOfSize(kTitleFontSize));
    titleLabel_->setTextColor(Color::blackColor());

    std::string oneLine;
    // Carriage returns and line feeds are dropped, not replaced by spaces, so "a\r\nb" shows as
    // "ab".
    for (char c : describe) {
        if (c != '\r' && c != '\n') oneLine.push_back(c);
    }
    describeLabel_->setText(oneLine);

    iconName_ = iconNameForKind(type);
    // An unknown kind sets an empty image rather than leaving the previous row's icon on a reused
    // cell.
    iconView_->setImage(iconName_.empty() ? Image() : Image::named(iconName_));
    if (type == "recv_award") {
        titleLabel_->setFont(Font::boldSystemFontOfSize(kTitleFontSize));
        titleLabel_->setTextColor(Color::redColor());
    }
}
