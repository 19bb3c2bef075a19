/*
 * Sets up the menu cell in its constructor with two fixed subviews on a clear background: a 14×16
 * icon near the left edge and a 16-point dark caption starting at x 40. No accessory is shown.
 */
#include "more/MoreCellView.h"

#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

MoreCellView::MoreCellView(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    iconView_ = contentView()->makeSubview<ImageView>(Rect{14, 11, 14, 16});
    iconView_->setBackgroundColor(Color::clearColor());
    textLable_ = contentView()->makeSubview<Label>(Rect{40, 11, 200, 16});
    textLable_->setFont(Font::systemFontOfSize(16));
    textLable_->setTextColor(Color::white(48.0 / 255));
    textLable_->setTextAlignment(TextAlignment::Left);
    textLable_->setBackgroundColor(Color::clearColor());
    // The right side is left empty for the views that users of the cell add themselves.
    setAccessoryType(TableViewCellAccessoryType::None);
}
