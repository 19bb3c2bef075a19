// The contacts tab's screens, and what they ask of the application.
#include "app/AppScreens.h"
#include "app/CallWiring.h"
#include "app/TabWiring.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactBackupScreen.h"
#include "contacts/ContactManagerViewController.h"
#include "contacts/ContactsTabScreens.h"

namespace {

// The contacts tab's 备份 opens a new backup screen each time.
class NewContactBackupScreen : public ContactBackupScreen {
public:
    std::shared_ptr<platform::ui::ViewController> makeContactManager() override {
        return std::make_shared<ContactManagerViewController>();
    }
};

}  // namespace

ContactsTabScreens& contactsTabScreens() {
    static NewContactBackupScreen backup;
    static ContactsTabScreens screens(appContactStore(), backup, &appCallLinks());
    return screens;
}

void installContactsTab() {
    AppScreens::shared().contacts = [] { return contactsTabScreens().makeContactsTab(); };
    AppScreens::shared().dealWithAutoBackup = [] { ContactManagerViewController::dealWithAutoBackup(); };
}
