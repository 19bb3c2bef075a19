/*
 * Builds the three views of a goods row at fixed positions in the content view: the icon on the
 * left, a bold white price label over the icon's right part, and a grey wrapping description to
 * its right. The cell only creates and styles these views; the owner of the row sets the image and
 * the texts.
 */
#include "recharge/RechargeListCell.h"

using namespace platform::ui;

RechargeListCell::RechargeListCell(TableViewCellStyle style) : TableViewCell(style) {
    setBackgroundColor(Color::whiteColor());
    setAccessoryType(TableViewCellAccessoryType::None);

    leftImageView_ = contentView()->makeSubview<ImageView>(Rect{20, 8, 70, 42});
    leftImageView_->setBackgroundColor(Color::clearColor());

    // The price label (x 38 to 87) lies inside the icon's span (x 20 to 90) and is added after it,
    // so the price is drawn on top of the image.
    leftMoneyLView_ = contentView()->makeSubview<Label>(Rect{38, 8, 49, 42});
    leftMoneyLView_->setTextAlignment(TextAlignment::Center);
    leftMoneyLView_->setTextColor(Color::whiteColor());
    leftMoneyLView_->setFont(Font::boldSystemFontOfSize(24));
    leftMoneyLView_->setBackgroundColor(Color::clearColor());
    // A price like "50.5" is wider than the icon at the row's bold size: it shrinks to stay readable.
    leftMoneyLView_->setAdjustsFontSizeToFitWidth(true);
    leftMoneyLView_->setMinimumFontSize(12);

    descriptLView_ = contentView()->makeSubview<Label>(Rect{95, 0, 180, 60});
    descriptLView_->setTextAlignment(TextAlignment::Left);
    // Zero lines lets the description wrap onto as many lines as its 60-point-high frame holds.
    descriptLView_->setNumberOfLines(0);
    descriptLView_->setFont(Font::systemFontOfSize(15));
    descriptLView_->setTextColor(Color::white(120.0 / 255));
    descriptLView_->setBackgroundColor(Color::clearColor());
}
