/*
 * Builds a contact-detail phone row: a right-aligned phone type, the number, its location, and a
 * call icon whose image depends on the network type. Each touch override lets the base cell handle
 * the touch first, then recolours the labels and swaps the icon through showPressed. showPressed
 * is the only place pressed styling is applied or undone.
 */
#include "screens/ContactDetailCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

namespace {

Image callIconFor(int netType) {
    // Type 0 gets the disabled icon; any other value, negative included, gets the normal one.
    return Image::named(netType == 0 ? "pb_phone_call_dis.png" : "pb_phone_call_nor.png");
}

}  // namespace

ContactDetailCell::ContactDetailCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(TableViewCellSelectionStyle::Blue);

    phoneType_ = contentView()->makeSubview<Label>(Rect{0, 10, 60, 20});
    // Each subview also carries a tag, so it can be found by tag in the content view as well as
    // through its member.
    phoneType_->setTag(kTagPhoneType);
    phoneType_->setTextAlignment(TextAlignment::Right);
    phoneType_->setFont(Font::boldSystemFontOfSize(12));
    phoneType_->setTextColor(Color::blackColor());
    phoneType_->setBackgroundColor(Color::clearColor());

    number_ = contentView()->makeSubview<Label>(Rect{70, 10, 110, 20});
    number_->setTag(kTagNumber);
    number_->setFont(Font::systemFontOfSize(15));
    number_->setTextColor(Color::blackColor());
    number_->setBackgroundColor(Color::clearColor());

    location_ = contentView()->makeSubview<Label>(Rect{200, 10, 130, 20});
    location_->setTag(kTagLocation);
    location_->setTextAlignment(TextAlignment::Left);
    location_->setFont(Font::systemFontOfSize(10));
    location_->setTextColor(Color::darkGrayColor());
    location_->setBackgroundColor(Color::clearColor());

    // The icon uses netType_ as it stands before any setNetType call.
    callIcon_ = contentView()->makeSubview<ImageView>(Rect{260, 10, 28, 26}, callIconFor(netType_));
    callIcon_->setTag(kTagCallIcon);
    callIcon_->setBackgroundColor(Color::clearColor());
}

void ContactDetailCell::setPhoneType(const std::string& phoneType, const std::string& phoneNumber,
                                     const std::string& phoneAttr) {
    // Only the three texts change here; the icon keeps the image for the last net type.
    phoneType_->setText(phoneType);
    number_->setText(phoneNumber);
    location_->setText(phoneAttr);
}

void ContactDetailCell::setNetType(int netType) {
    netType_ = netType;
    callIcon_->setImage(callIconFor(netType_));
}

void ContactDetailCell::showPressed(bool pressed) {
    // A cell that shows no selection never turns white, but releasing the touch still restores the
    // normal colours and icon.
    if (pressed && selectionStyle() == TableViewCellSelectionStyle::None) return;
    // Restoring calls callIconFor again, so a row with net type 0 goes back to its disabled icon,
    // not the normal one.
    callIcon_->setImage(pressed ? Image::named("pb_phone_call_pressed.png") : callIconFor(netType_));
    phoneType_->setTextColor(pressed ? Color::whiteColor() : Color::blackColor());
    number_->setTextColor(pressed ? Color::whiteColor() : Color::blackColor());
    location_->setTextColor(pressed ? Color::whiteColor() : Color::darkGrayColor());
}

bool ContactDetailCell::touchesBegan(Point point) {
    // The base cell's answer is returned unchanged, and the pressed styling is applied whether or
    // not the base handled the touch.
    const bool handled = TableViewCell::touchesBegan(point);
    showPressed(true);
    return handled;
}

void ContactDetailCell::touchesMoved(Point point) {
    TableViewCell::touchesMoved(point);
    // The styling follows the base cell's highlight as it stands after each move, so it matches
    // that state on every move.
    showPressed(isHighlighted());
}

void ContactDetailCell::touchesEnded(Point point) {
    TableViewCell::touchesEnded(point);
    showPressed(false);
}

void ContactDetailCell::touchesCancelled() {
    TableViewCell::touchesCancelled();
    showPressed(false);
}
