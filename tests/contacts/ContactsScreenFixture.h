#pragma once
// What the contacts screens' tests share: a sandbox with an address book seeded by the
// ab_seed tool from tests/data/contacts/people.vcf (Chinese and Latin names, a number without
// a name, a person without numbers, one with a photo, one with three numbers), the contact
// store built from it as the launch builds it, the call screens' environment (logged-in test
// account, recorded sounds, real alerts), the SMS outbox, and the contacts list in a
// navigation stack of a window.
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactBackupScreen.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactsTabScreens.h"
#include "screens/ContactStoreReadiness.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace netphone::test {

// The launch's store readiness and the backup screen as a test sets them: no wait and no
// backup screen until the test says otherwise.
class ContactsTabStandIn : public ContactStoreReadiness, public ContactBackupScreen {
public:
    void whenReady(std::function<void()> ready) override {
        waitUntilReady();
        ready();
    }
    void waitUntilReady() override {
        if (waitForStore) waitForStore();
    }
    std::shared_ptr<platform::ui::ViewController> makeContactManager() override {
        return backupScreen ? backupScreen() : nullptr;
    }

    std::function<void()> waitForStore;
    std::function<std::shared_ptr<platform::ui::ViewController>()> backupScreen;
};

class ContactsScreenTest : public ::testing::Test {
protected:
    ContactsScreenTest();
    ~ContactsScreenTest() override;

    // Runs ab_seed on the sandbox with the fixture file; true when it imported every card.
    bool seed();
    // Builds the contact store as the launch does and tells the list that it is built.
    void buildStore();
    // The list of the style at the root of a navigation stack in the window, its first copy
    // of the store in place.
    std::shared_ptr<AddresslistViewController> showList(int style = 0, bool waitForContacts = true);
    // Lets the main loop and the other threads work until the condition holds (real time).
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
    // Lets the slide of a push, pop or presentation finish.
    void settle();
    // The record id the address book gives the person with the family name.
    int recordIdOf(const std::string& familyName) const;
    // Pushes the detail of the person, as a row tap does.
    std::shared_ptr<ContactDetailViewController> openDetail(const std::string& familyName, int addressViewType = 0);
    // Taps the list's row that shows the name (scrolling it into view first).
    ::testing::AssertionResult tapRow(const std::string& name);

    TestSandbox sandbox_{false};
    UiDriver ui_;
    std::unique_ptr<CallScreenEnvironment> env_;
    ContactsTabStandIn shell_;
    ContactsTabScreens contactScreens_{shell_, shell_, nullptr};
    std::shared_ptr<platform::ui::NavigationController> navigation_;
    std::shared_ptr<AddresslistViewController> list_;
};

}  // namespace netphone::test
