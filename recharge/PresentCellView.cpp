/*
 * Lays out the share-screen row once, in the constructor: a 45-point picture at the left and a
 * name label beside it, both on clear backgrounds. show only swaps the image and the text, so a
 * reused cell needs just another call to show.
 */
#include "recharge/PresentCellView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

PresentCellView::PresentCellView() : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    contentView()->setBackgroundColor(Color::clearColor());
    appImageView_ = contentView()->makeSubview<ImageView>(Rect{7, 7, 45, 45});
    appImageView_->setContentMode(ContentMode::ScaleToFill);
    appImageView_->setBackgroundColor(Color::clearColor());
    appNameLable_ = contentView()->makeSubview<Label>(Rect{59, 10, 230, 46});
    appNameLable_->setTextAlignment(TextAlignment::Left);
    appNameLable_->setTextColor(Color::blackColor());
    appNameLable_->setBackgroundColor(Color::clearColor());
    // The phone took its seventeenth font family here; any legible face at 14 points serves.
    appNameLable_->setFont(Font::systemFontOfSize(14));
}

void PresentCellView::show(const PresentCellData& data) {
    // subTitle is not shown.
    appImageView_->setImage(Image::named(data.imageName));
    appNameLable_->setText(data.title);
}
