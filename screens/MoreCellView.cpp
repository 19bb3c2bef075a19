/*
 * Builds the menu cell's icon and caption as subviews of its content view, on one 16-point-high
 * row 11 points down.
 */
#include "screens/MoreCellView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

MoreCellView::MoreCellView(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    IconView_ = contentView()->makeSubview<ImageView>(Rect{14, 11, 14, 16});
    IconView_->setBackgroundColor(Color::clearColor());
    // The caption starts at x 40, 12 points past the icon's right edge at 28.
    textLable_ = contentView()->makeSubview<Label>(Rect{40, 11, 200, 16});
    textLable_->setFont(Font::systemFontOfSize(16));
    textLable_->setTextColor(Color::rgb(48, 48, 48));
    textLable_->setTextAlignment(TextAlignment::Left);
    textLable_->setBackgroundColor(Color::clearColor());
    setAccessoryType(TableViewCellAccessoryType::None);
}
