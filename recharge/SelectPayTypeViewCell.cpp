/*
 * Builds the row's two subviews at fixed positions: a 27 by 26 icon at the left and a left-aligned
 * label 220 wide and 40 high that starts at x 55.
 */
#include "recharge/SelectPayTypeViewCell.h"

using namespace platform::ui;

SelectPayTypeViewCell::SelectPayTypeViewCell(TableViewCellStyle style) : TableViewCell(style) {
    leftIconView_ = contentView()->makeSubview<ImageView>(Rect{8, 6, 27, 26});
    leftIconView_->setBackgroundColor(Color::clearColor());

    descriptLable_ = contentView()->makeSubview<Label>(Rect{55, 0, 220, 40});
    descriptLable_->setTextAlignment(TextAlignment::Left);
    descriptLable_->setTextColor(Color::white(40.0 / 255));
    descriptLable_->setFont(Font::systemFontOfSize(16));
    descriptLable_->setBackgroundColor(Color::clearColor());
}
