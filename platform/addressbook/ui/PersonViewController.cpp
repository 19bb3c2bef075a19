/*
 * Shows one person: a header with the display name and organisation, and a scrolled list of
 * labelled phone rows that become editable PhoneFieldsView rows while editing. showPerson rebuilds
 * the phone area on every call, so setters and mode changes just update state and call it. Leaving
 * edit mode copies the edited phones into the shared Person, then saves through addressBook_ when
 * it reports unsaved changes. Tapping a row asks the delegate whether the default action should
 * run.
 */
#include "platform/addressbook/ui/PersonViewController.h"

#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/addressbook/ui/PhoneFieldsView.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>

using namespace platform::ui;

namespace platform {

namespace {

constexpr double kHeaderHeight = 70;
constexpr double kRowHeight = 44;

// Any byte of 0x80 or above means a multi-byte UTF-8 character.
bool hasNonAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

// With both names, non-ASCII text joins family name first without a space, otherwise given name
// first with a space. For example, "Li" and "Wei" give "Wei Li", while 王 and 伟 give 王伟. With one
// name, that name is used, then the organisation, then a fixed placeholder.
std::string personDisplayName(const Person& person) {
    const std::string last = person.lastName.value_or("");
    const std::string first = person.firstName.value_or("");
    if (!last.empty() && !first.empty())
        return hasNonAscii(last) || hasNonAscii(first) ? last + first : first + " " + last;
    if (!last.empty() || !first.empty()) return last + first;
    if (person.organization && !person.organization->empty()) return *person.organization;
    return "无姓名";
}

PersonViewController::PersonViewController() = default;

PersonViewController::~PersonViewController() = default;

void PersonViewController::setDisplayedPerson(std::shared_ptr<Person> person) {
    person_ = std::move(person);
    if (isViewLoaded()) showPerson();
}

void PersonViewController::setNameFormat(NameFormat format) {
    nameFormat_ = std::move(format);
    if (isViewLoaded()) showPerson();
}

void PersonViewController::setAllowsEditing(bool allows) {
    allowsEditing_ = allows;
    updateEditButton();
}

// Without editing permission the right button is removed; otherwise it shows Done while editing
// and Edit otherwise.
void PersonViewController::updateEditButton() {
    if (!allowsEditing_) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        editing_ ? BarButtonSystemItem::Done : BarButtonSystemItem::Edit, [this] { toggleEditing(); }));
}

void PersonViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    nameLabel_ = view()->makeSubview<Label>(Rect{20, 12, 280, 28});
    nameLabel_->setObjectName("person.name");
    nameLabel_->setFont(Font::boldSystemFontOfSize(20));
    nameLabel_->setBackgroundColor(Color::clearColor());
    organizationLabel_ = view()->makeSubview<Label>(Rect{20, 40, 280, 20});
    organizationLabel_->setFont(Font::systemFontOfSize(14));
    organizationLabel_->setTextColor(Color::darkGrayColor());
    organizationLabel_->setBackgroundColor(Color::clearColor());
    const Rect bounds = view()->frame();
    // Height is clamped to 0 for a frame shorter than the header.
    scroll_ = view()->makeSubview<ScrollView>(
        Rect{0, kHeaderHeight, 320, std::max(0.0, bounds.size.height - kHeaderHeight)});
    showPerson();
}

void PersonViewController::viewWillAppear(bool) { showPerson(); }

void PersonViewController::showPerson() {
    if (!isViewLoaded() || !nameLabel_) return;
    // An empty result from nameFormat_ falls back to personDisplayName.
    std::string name = person_ && nameFormat_ ? nameFormat_(*person_) : std::string();
    if (name.empty() && person_) name = personDisplayName(*person_);
    nameLabel_->setText(name);
    organizationLabel_->setText(person_ && person_->organization ? *person_->organization : std::string());
    // The previous phone area is removed first, so repeated calls never stack views.
    if (phonesView_) (void)phonesView_->removeFromSuperview();
    phonesView_ = nullptr;
    phoneFields_ = nullptr;
    if (!person_) return;
    if (editing_) {
        phoneFields_ = scroll_->makeSubview<PhoneFieldsView>(Rect{10, 0, 300, 0});
        phoneFields_->setHeightChanged([this] {
            scroll_->setContentSize({320, phoneFields_->contentHeight() + 20});
        });
        phoneFields_->setPhones(person_->phones);
        phonesView_ = phoneFields_;
        return;
    }
    // For example, 3 phones make a 132-point block and a 152-point scroll content.
    const double height = person_->phones.size() * kRowHeight;
    phonesView_ = scroll_->makeSubview<View>(Rect{10, 0, 300, height});
    phonesView_->setBackgroundColor(Color::whiteColor());
    phonesView_->setCornerRadius(8);
    for (std::size_t i = 0; i < person_->phones.size(); ++i) {
        const auto& phone = person_->phones[i];
        const double y = i * kRowHeight;
        auto* label = phonesView_->makeSubview<Label>(Rect{0, y + 12, 70, 20},
                                                      AddressBookLabels::copyLocalizedLabel(phone.label));
        label->setTextAlignment(TextAlignment::Right);
        label->setFont(Font::boldSystemFontOfSize(13));
        label->setTextColor(Color::rgb(76, 86, 108));
        label->setBackgroundColor(Color::clearColor());
        // The button spans the whole row over the label; the 80-point title inset keeps the number
        // clear of the 70-point label column.
        auto* number = phonesView_->makeSubview<Button>(Rect{0, y, 300, kRowHeight});
        number->setObjectName("person.phoneRow." + std::to_string(i));
        number->setTitle(phone.value);
        number->setTitleColor(Color::blackColor());
        number->setTitleFont(Font::boldSystemFontOfSize(15));
        number->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
        number->setTitleEdgeInsets({0, 80, 0, 0});
        const int index = static_cast<int>(i);
        number->addTarget(TouchUpInside, [this, index](Control&) { tapPhone(index); });
        // A separator is drawn along the top of every row except the first.
        if (i > 0) {
            auto* line = phonesView_->makeSubview<View>(Rect{0, y, 300, 1});
            line->setBackgroundColor(Color::rgb(224, 224, 224));
        }
    }
    scroll_->setContentSize({320, height + 20});
}

void PersonViewController::setEditing(bool editing) {
    if (editing == editing_) return;
    // Must run before showPerson, which discards phoneFields_ along with the typed phones.
    if (!editing && phoneFields_ && person_) person_->phones = phoneFields_->phones();
    editing_ = editing;
    updateEditButton();
    showPerson();
}

void PersonViewController::toggleEditing() {
    if (!editing_) {
        setEditing(true);
        return;
    }
    setEditing(false);
    // Leaving edit mode always happens first; a failed save only alerts and does not reopen
    // editing.
    if (!addressBook_ || !addressBook_->hasUnsavedChanges()) return;
    if (!addressBook_->save()) {
        Logger::shared().error("addressbook", "the person view could not save its changes");
        (new AlertView("", "无法保存联系人", {}, "好"))->show();
    }
}

void PersonViewController::tapPhone(int phoneIndex) {
    // An index outside the current phones, possibly left from an earlier list, is ignored.
    if (!person_ || phoneIndex < 0 || phoneIndex >= static_cast<int>(person_->phones.size())) return;
    // Keeps the controller alive in case the delegate drops the last reference during its
    // callback.
    auto keep = shared_from_this();
    bool performDefault = true;
    if (auto delegate = delegate_.lock())
        performDefault = delegate->shouldPerformDefaultActionForPerson(*this, *person_, phoneIndex);
    // The platform's own action would ring the number through the phone line, which this
    // system does not have.
    if (performDefault) Logger::shared().info("addressbook", "no telephone line to call a person's number");
}

}  // namespace platform
