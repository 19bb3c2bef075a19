/*
 * Gives the contacts screens' tests a seeded sandbox, the contact store, and a contacts list shown
 * in a window so tests can drive it. The constructor sets up the call-screen environment, fixes
 * the sort locale and resets the SMS outbox and analytics; the destructor releases the screens
 * before the shared store and the environment. A test usually calls seed, then buildStore, then
 * showList. After that it uses openDetail, tapRow, waitFor and settle to drive and observe the
 * screens.
 */
#include "tests/contacts/ContactsScreenFixture.h"

#include "contacts/AddressListTableViewCell.h"

#include "Common/ContactDataCollection.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QTest>

#include <cstdlib>
#include <sys/wait.h>

namespace netphone::test {

using namespace platform::ui;

ContactsScreenTest::ContactsScreenTest() {
    env_ = std::make_unique<CallScreenEnvironment>();
    ContactDataCollection::setSortLocale("zh_CN");
    platform::SmsOutbox::reset();
    platform::AnalyticsKit::reset();
}

ContactsScreenTest::~ContactsScreenTest() {
    // The list and the navigation stack are released first, while the shared store and the
    // environment they were built with still exist.
    list_.reset();
    navigation_.reset();
    platform::SmsOutbox::reset();
    ContactDataCollection::resetShare();
    env_.reset();
}

bool ContactsScreenTest::seed() {
    const std::string command = std::string(NETPHONE_AB_SEED) + " --sandbox '" + platform::Sandbox::current().root().string() + "' '" +
                                NETPHONE_CONTACTS_FIXTURE + "' >/dev/null";
    const int status = std::system(command.c_str());
    // True only when the tool exited normally with code 0; a run killed by a signal, or a shell
    // that could not start it, counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ContactsScreenTest::buildStore() {
    ContactDataCollection::init();
    shell_.waitForStore = [] {};
}

std::shared_ptr<AddresslistViewController> ContactsScreenTest::showList(int style, bool waitForContacts) {
    list_ = std::make_shared<AddresslistViewController>(style, shell_, shell_, contactScreens_, nullptr);
    navigation_ = std::make_shared<NavigationController>(list_);
    Window& window = ui_.makeWindow();
    window.setRootViewController(navigation_);
    window.makeKeyAndVisible();
    // Draining lets the view load and appear before the optional wait for the first contacts.
    ui_.drain();
    // EXPECT rather than ASSERT, so on a timeout the test goes on and still gets the list.
    if (waitForContacts) EXPECT_TRUE(waitFor([&] { return list_->contactsLoaded(); }));
    return list_;
}

bool ContactsScreenTest::waitFor(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(
        [&] {
            // Each poll first runs the queued UI work, so the condition sees its effects; the wait
            // gives up after the given milliseconds.
            ui_.drain();
            return condition();
        },
        milliseconds);
}

void ContactsScreenTest::settle() { ui_.advance(std::chrono::milliseconds(400)); }

int ContactsScreenTest::recordIdOf(const std::string& familyName) const {
    auto book = platform::AddressBook::create();
    // The first person whose last name matches wins, so a duplicated family name always yields the
    // earlier record.
    for (const auto& person : book->people())
        if (person->lastName == familyName) return person->recordId;
    ADD_FAILURE() << "no person " << familyName;
    // A non-fatal failure, so the caller still gets an id back and carries on.
    return -9999;
}

std::shared_ptr<ContactDetailViewController> ContactsScreenTest::openDetail(const std::string& familyName,
                                                                           int addressViewType) {
    auto detail = std::make_shared<ContactDetailViewController>(recordIdOf(familyName), std::nullopt,
                                                                addressViewType, contactScreens_);
    detail->setViewType(0);
    navigation_->pushViewController(detail, true);
    settle();
    return detail;
}

::testing::AssertionResult ContactsScreenTest::tapRow(const std::string& name) {
    TableView& table = *list_->tableView();
    for (int s = 0; s < table.numberOfSections(); ++s) {
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            // Each row is scrolled to the middle without animation, and the UI is drained, so its
            // cell exists when it is fetched.
            table.scrollToRowAtIndexPath({s, r}, TableViewScrollPosition::Middle, false);
            ui_.drain();
            auto* cell = dynamic_cast<AddressListTableViewCell*>(table.cellForRowAtIndexPath({s, r}));
            // Rows whose cell is not an address-list cell are skipped.
            if (!cell) continue;
            auto* label = static_cast<Label*>(cell->contentView()->viewWithTag(AddressListTableViewCell::kTagName));
            // Only an exact text match counts, and the first matching row is the one tapped.
            if (label && label->text() == name) return ui_.tap(cell);
        }
    }
    return ::testing::AssertionFailure() << "no row " << name;
}

}  // namespace netphone::test
