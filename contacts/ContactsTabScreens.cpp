/*
 * Builds the contacts tab's screens for other parts of the app. Every list comes from `makeList`,
 * which hands each one the store readiness, the backup screen, the sheet host and this factory, so
 * lists and details can open one another. The adding list is the same list with adding enabled and
 * a number set. The picker variant also attaches a `PickerClosed` delegate that reports the close
 * back to its opener.
 */
#include "contacts/ContactsTabScreens.h"

#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "platform/ui/Color.h"

// Tells the opener of a picker that it closed (the number added, or cancelled).
class PickerClosed : public AddresslistViewControllerProtocal {
public:
    explicit PickerClosed(std::function<void()> closed) : closed_(std::move(closed)) {}
    void dismissWithAddSuccessFlag(bool, AddresslistViewController& picker) override {
        // The delegate is detached before `closed_` runs, so this picker no longer calls it
        // afterwards.
        picker.setDelegate({});
        if (closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

ContactsTabScreens::ContactsTabScreens(ContactStoreReadiness& contactStore, ContactBackupScreen& backup,
                                       SheetHost* sheets)
    : contactStore_(contactStore), backup_(backup), sheets_(sheets) {}

ContactsTabScreens::~ContactsTabScreens() = default;

std::shared_ptr<AddresslistViewController> ContactsTabScreens::makeList(int viewStyle) {
    // The style value decides the list's mode: 0 is used for the tab's root and the adding lists,
    // and 1 for the plain contact list.
    return std::make_shared<AddresslistViewController>(viewStyle, contactStore_, backup_, *this, sheets_);
}

std::shared_ptr<AddresslistViewController> ContactsTabScreens::makeContactsTab() { return makeList(0); }

std::shared_ptr<platform::ui::ViewController> ContactsTabScreens::makeContactList() { return makeList(1); }

// A row of the adding list opens the person with `number` added.
std::shared_ptr<AddresslistViewController> ContactsTabScreens::makeAddingList(const std::string& number) {
    auto picker = makeList(0);
    picker->view()->setBackgroundColor(platform::ui::Color::whiteColor());
    picker->setAllowsAddingToAddressBook(true);
    picker->setAddNumber(number);
    return picker;
}

// The opener is not told the outcome: the picker closes itself.
std::shared_ptr<platform::ui::ViewController> ContactsTabScreens::makeAddToContactList(const std::string& number) {
    return makeAddingList(number);
}

std::shared_ptr<platform::ui::ViewController> ContactsTabScreens::makeContactDetail(int recordId) {
    auto detail = std::make_shared<ContactDetailViewController>(recordId, std::nullopt, 0, *this);
    detail->setViewType(0);
    return detail;
}

std::shared_ptr<platform::ui::ViewController> ContactsTabScreens::makeContactPicker(const std::string& number,
                                                                                    std::function<void()> finished) {
    // Replacing the stored delegate releases the previous picker's one. Because pickers hold it
    // weakly, an earlier picker still open would no longer report its close.
    lastPickerClosed_ = std::make_shared<PickerClosed>(std::move(finished));
    auto picker = makeAddingList(number);
    picker->setDelegate(lastPickerClosed_);
    return picker;
}
