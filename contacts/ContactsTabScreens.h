#pragma once
// The contacts tab's screens, made with what they need from the application: the launch's
// contact store readiness, the backup screen and the sheets' host (the tab shell's bar the
// lists hide). app/ makes one for the run and hands it to the dial pad, the call log and the
// in-call screen; the tab's own list and detail screens open each other through it.
#include "screens/ContactScreens.h"

#include <functional>
#include <memory>
#include <string>

class AddresslistViewController;
class ContactBackupScreen;
class ContactStoreReadiness;
class PickerClosed;
class SheetHost;

class ContactsTabScreens : public ContactScreens {
public:
    ContactsTabScreens(ContactStoreReadiness& contactStore, ContactBackupScreen& backup, SheetHost* sheets);
    ~ContactsTabScreens() override;

    // The contacts tab's root: the list in its calling style.
    std::shared_ptr<AddresslistViewController> makeContactsTab();

    std::shared_ptr<platform::ui::ViewController> makeContactList() override;
    std::shared_ptr<platform::ui::ViewController> makeAddToContactList(const std::string& number) override;
    std::shared_ptr<platform::ui::ViewController> makeContactDetail(int recordId) override;
    std::shared_ptr<platform::ui::ViewController> makeContactPicker(const std::string& number,
                                                                    std::function<void()> finished) override;

private:
    std::shared_ptr<AddresslistViewController> makeList(int viewStyle);
    std::shared_ptr<AddresslistViewController> makeAddingList(const std::string& number);

    ContactStoreReadiness& contactStore_;
    ContactBackupScreen& backup_;
    SheetHost* sheets_;
    // The picker holds its delegate weakly and only one picker is open at a time, so the
    // last one's is kept here.
    std::shared_ptr<PickerClosed> lastPickerClosed_;
};
