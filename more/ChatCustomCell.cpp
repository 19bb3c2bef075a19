/*
 * Sets up a clear cell with no accessory or selection highlight, reused under kReuseIdentifier.
 */
#include "more/ChatCustomCell.h"

using namespace platform::ui;

ChatCustomCell::ChatCustomCell() : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    setBackgroundColor(Color::clearColor());
    contentView()->setBackgroundColor(Color::clearColor());
    setAccessoryType(TableViewCellAccessoryType::None);
    setSelectionStyle(TableViewCellSelectionStyle::None);
}
