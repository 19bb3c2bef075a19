/*
 * Builds one row of the SMS invitation picker as a fixed left-to-right layout: a check image, a
 * bold name label and a bold number label. setTableViewCell fills the row from a PersonRowNode.
 * Rows are reused, so it sets the image, the name and a freshly built attributed number each time,
 * which drops any colour left over from an earlier row. The search match comes in as a byte range
 * into the number. It is turned into UTF-16 units before colouring, because the attributed string
 * is given TextRange offsets in those units.
 */
#include "recharge/SendSMSCell.h"

#include "recharge/PersonRowNode.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QString>

using namespace platform::ui;

namespace {

// Shared setup for both text labels; L is Label for the name and CustomFontLabel for the number.
template <class L>
L* makeRowLabel(View& content, const Rect& frame, int tag) {
    auto* label = content.makeSubview<L>(frame);
    label->setTag(tag);
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clearColor());
    label->setFont(Font::boldSystemFontOfSize(18));
    label->setTextColor(Color::blackColor());
    return label;
}

// The range of `number` (bytes) as UTF-16 units.
TextRange utf16Range(const std::string& number, const CustomRange& range) {
    // Byte offsets are counted by decoding the byte prefix and the matched bytes separately. For
    // example, a 3-byte UTF-8 character before the match gives a byte loc of 3 but a unit loc of
    // 1. For plain ASCII numbers the two agree. range.loc must not exceed the number's length, or
    // substr throws std::out_of_range.
    const int loc = static_cast<int>(QString::fromStdString(number.substr(0, range.loc)).size());
    const int len = static_cast<int>(QString::fromStdString(number.substr(range.loc, range.len)).size());
    return {loc, len};
}

}  // namespace

// Every row uses the same reuse identifier, so any dequeued cell of this class can show any
// person.
SendSMSCell::SendSMSCell() : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
    // The check image shows the selection, so the table's own highlight is turned off.
    setSelectionStyle(TableViewCellSelectionStyle::None);
    checkImage_ = contentView()->makeSubview<ImageView>(Rect{10, 12, 28, 28});
    checkImage_->setTag(kTagCheck);
    nameLabel_ = makeRowLabel<Label>(*contentView(), Rect{50, 12, 90, 28}, kTagName);
    numberLabel_ = makeRowLabel<CustomFontLabel>(*contentView(), Rect{150, 12, 170, 28}, kTagNumber);
    // A number here is a value to read, not a link to follow.
    numberLabel_->setAutomaticallyDetectedLinkTypes(0);
    numberLabel_->setUserInteractionEnabled(false);
}

void SendSMSCell::setTableViewCell(const PersonRowNode& node) {
    checkImage_->setImage(Image::named(node.isSelect ? kSelectedImage : kNotSelectedImage));
    nameLabel_->setText(node.personName);
    // A node with no number gets an empty attributed string rather than a null dereference.
    const std::string* number = node.firstNumber();
    AttributedString text(number ? *number : std::string());
    // Only the first number's first range is coloured, and only when its length is positive. The
    // picker writes zero-length ranges when no search is active, so those numbers stay plain.
    if (number && !node.searchPhonesRangeArray.empty() && node.searchPhonesRangeArray.front().len > 0)
        text.setForegroundColor(Color::greenColor(), utf16Range(*number, node.searchPhonesRangeArray.front()));
    numberLabel_->setAttributedText(text);
}
