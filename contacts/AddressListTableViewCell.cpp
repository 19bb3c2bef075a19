/*
 * Builds and fills one row of the contacts list. The constructor lays out tagged subviews in the
 * content view: a call button, the name and sign labels, an offline marker, the head image and a
 * second call button. customTableViewCell then sets the texts, frames and button states for one
 * person and refreshes the picture through showHeadImage. Both buttons lead to call(), which dials
 * the only qualifying number at once, or fills the shared CallSheet and shows an action sheet
 * whose delegate dials the pair picked. The list controller is held only weakly, so a row or sheet
 * that outlives it does nothing.
 */
#include "contacts/AddressListTableViewCell.h"

#include "contacts/AddresslistViewController.h"
#include "contacts/ContactHeadImageCache.h"

#include "Common/AddressBookPerson.h"
#include "Common/PublicFunc.h"
#include "Common/Utf16Text.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPixmap>

using namespace platform::ui;

namespace {

const char* const kDefaultHead = "contact_default_head.png";

int recordIdOf(const std::string& text) { return Utf16Text::intValue(Utf16Text::fromUtf8(text)); }

}  // namespace

// The choice among several numbers: the (label, number) pairs are kept as offered, and the
// answer is read by button index, never from a button's title.
class AddressListTableViewCell::CallSheet : public ActionSheetDelegate {
public:
    // Ignores any other sheet that uses this delegate, and the cancel button. An index maps
    // straight onto pairs because call() adds the number buttons first, in pairs order: button 0
    // is pairs[0].
    void clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) override {
        if (sheet.tag() != kCallSheetTag || buttonIndex == sheet.cancelButtonIndex()) return;
        if (buttonIndex < 0 || buttonIndex >= static_cast<int>(pairs.size())) return;
        // If the list is gone by the time a number is picked, the choice is dropped.
        if (auto list = controller.lock()) list->startToConnect(pairs[buttonIndex].second, name, 3, recordID);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string name;
    // -9999 matches the row's own recordID_ default when no id has been set.
    int recordID = -9999;
    std::weak_ptr<AddresslistViewController> controller;
};

AddressListTableViewCell::AddressListTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier), callSheet_(std::make_shared<CallSheet>()) {
    View* content = contentView();
    m_callUB = content->makeSubview<Button>(Rect{260, 17, 32, 32});
    m_callUB->setBackgroundImage(Image::named("contact_tail_common.png"));
    m_callUB->setHidden(true);
    m_callUB->addTarget(this, &AddressListTableViewCell::call, TouchUpInside);

    nameLabel_ = content->makeSubview<Label>(Rect{72, 10, 190, 28});
    nameLabel_->setTag(kTagName);
    nameLabel_->setTextAlignment(TextAlignment::Left);
    nameLabel_->setBackgroundColor(Color::clearColor());
    nameLabel_->setFont(Font::boldSystemFontOfSize(18));
    nameLabel_->setTextColor(Color::blackColor());

    signLabel_ = content->makeSubview<Label>(Rect{72, 40, 190, 18});
    signLabel_->setTag(kTagSign);
    signLabel_->setLineBreakMode(LineBreakMode::TailTruncation);
    signLabel_->setTextAlignment(TextAlignment::Left);
    signLabel_->setBackgroundColor(Color::clearColor());
    signLabel_->setFont(Font::systemFontOfSize(13));
    signLabel_->setTextColor(Color::grayColor());
    signLabel_->setHidden(true);

    auto* offline = content->makeSubview<ImageView>(Rect{60, 29, 10, 10}, Image::named("contact_tesk_offline.png"));
    offline->setTag(kTagOffline);
    offline->setHidden(true);

    headImage_ = content->makeSubview<ImageView>(Rect{10, 5, 40, 40}, Image::named(kDefaultHead));
    headImage_->setTag(kTagHead);
    headImage_->setCornerRadius(4);
    headImage_->setClipsToBounds(true);

    teskCall_ = content->makeSubview<Button>(Rect{240, 6, 56, 38});
    teskCall_->setTag(kTagTeskCall);
    teskCall_->setImage(Image::named("pb_tesk_icon_nor.png"));
    teskCall_->setImage(Image::named("pb_tesk_icon_pressed.png"), StateHighlighted);
    teskCall_->addTarget(this, &AddressListTableViewCell::call, TouchUpInside);

    textLabel()->setBackgroundColor(Color::clearColor());
}

AddressListTableViewCell::~AddressListTableViewCell() = default;

void AddressListTableViewCell::customTableViewCell(const std::string& name, const std::string& sign,
                                                   int teskUserStatus, int netType,
                                                   const std::shared_ptr<AddresslistViewController>& controller,
                                                   const std::string& personID) {
    m_pAddresslistViewController = controller;
    personID_ = personID;
    // The record id is derived again from personID on every fill, which overrides any earlier
    // setRecordID.
    recordID_ = recordIdOf(personID);
    const bool hasSign = !sign.empty();
    teskCall_->setHidden(teskUserStatus == 2);
    nameLabel_->setText(name);
    // The frame moves the name to x 60 from the constructor's 72. With a sign it sits at y 10
    // above the sign label at y 40, and without one it sits at y 11.
    nameLabel_->setFrame(hasSign ? Rect{60, 10, 190, 28} : Rect{60, 11, 190, 28});
    signLabel_->setText(sign);
    signLabel_->setHidden(!hasSign);
    // With netType 2 or more the common tail is used, and with status 0 the wifi tail. Otherwise
    // the image set on this cell earlier stays.
    if (netType >= 2) m_callUB->setBackgroundImage(Image::named("contact_tail_common.png"));
    else if (teskUserStatus == 0) m_callUB->setBackgroundImage(Image::named("contact_tail_wifi.png"));
    showHeadImage();
}

void AddressListTableViewCell::showHeadImage() {
    auto list = m_pAddresslistViewController.lock();
    std::optional<QImage> picture;
    // The picture is looked up in the list's head-image cache by personID. No list or no cached
    // entry gives the default head.
    if (list) picture = list->headImagesDic()->image(personID_);
    headImage_->setImage(picture ? Image::fromPixmap(QPixmap::fromImage(*picture)) : Image::named(kDefaultHead));
}

void AddressListTableViewCell::call() {
    auto list = m_pAddresslistViewController.lock();
    // Needs both a living list and a person given through setThePerson, or the tap does nothing.
    if (!list || !thePerson_) return;
    const auto phones = AddressBookPhoneEntry::listOf(*thePerson_);
    auto pairs = PublicFunc::getContactPhoneNumberList(&phones, true);
    if (pairs.empty()) return;
    const AddressBookPerson person = AddressBookPerson::of(*thePerson_);
    // With one number the call starts at once, using the record's name or an empty string.
    if (pairs.size() == 1) {
        list->startToConnect(pairs[0].second, PublicFunc::getNameByContact(&person).value_or(""), 3, recordID_);
        return;
    }
    // One delegate is kept per row and filled just before showing, so its pairs match the buttons
    // of this sheet. This path takes the name from the label, not the record.
    callSheet_->pairs = pairs;
    callSheet_->name = nameLabel_->text();
    callSheet_->recordID = recordID_;
    callSheet_->controller = list;
    auto* sheet = new ActionSheet("拨打电话 " + nameLabel_->text(), callSheet_, "", "");
    for (const auto& [label, number] : pairs) sheet->addButtonWithTitle(label + "  " + number);
    // Cancel is added after every number button, so indices 0 to n-1 stay the numbers.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("取消"));
    sheet->setActionSheetStyle(ActionSheetStyle::Automatic);
    sheet->setTag(kCallSheetTag);
    sheet->showInView(nullptr);
}
