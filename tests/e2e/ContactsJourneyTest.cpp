// Journey: a subscriber adds a person through the contacts tab's new-person screen, with two
// numbers; finds them in the list by their name's pinyin and on the dial pad by their
// initials; backs the address book up to the operator's contact-backup service; deletes the
// person from their detail screen; restores the copy; and the person is back with every
// number.
#include "tests/e2e/JourneyFixture.h"

#include "app/CustomTabBar.h"
#include "contacts/AddressListTableViewCell.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactManagerViewController.h"
#include "dial/pad/DialViewController.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <set>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

constexpr int kContactsTab = 2;
constexpr const char* kName = "刘芳";
const std::set<std::string> kNumbers = {"13600136000", "01062345678"};


class ContactsJourneyTest : public JourneyTest {
protected:
    NavigationController* contactsStack() const { return tabStack(kContactsTab); }
    AddresslistViewController* contactsList() const {
        return dynamic_cast<AddresslistViewController*>(tabScreen(kContactsTab));
    }
    // The names of the rows a table shows now, top to bottom.
    static std::vector<std::string> namesIn(TableView& table) {
        std::vector<std::string> names;
        table.layoutIfNeeded();
        for (int section = 0; section < table.numberOfSections(); ++section) {
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row) {
                auto* cell = table.cellForRowAtIndexPath({section, row});
                View* name = cell ? cell->contentView()->viewWithTag(1) : nullptr;
                if (auto* label = dynamic_cast<Label*>(name)) {
                    names.push_back(label->text());
                } else if (auto* drawn = dynamic_cast<AttributedLabel*>(name)) {  // the dial pad's rows
                    names.push_back(drawn->text());
                } else {
                    names.push_back("<none>");
                }
            }
        }
        return names;
    }
    bool listShows(const std::string& name) {
        auto* list = contactsList();
        if (!list) return false;
        const auto names = namesIn(*list->tableView());
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The person's numbers as the address book holds them.
    static std::set<std::string> numbersOnFile(const std::string& lastName, const std::string& firstName) {
        std::set<std::string> numbers;
        for (const auto& person : platform::AddressBook::create()->people()) {
            if (person->lastName != lastName || person->firstName != firstName) continue;
            for (const auto& phone : person->phones) numbers.insert(phone.value);
        }
        return numbers;
    }
    static int peopleNamed(const std::string& lastName, const std::string& firstName) {
        int count = 0;
        for (const auto& person : platform::AddressBook::create()->people())
            count += person->lastName == lastName && person->firstName == firstName;
        return count;
    }

    // The contacts tab's 备份 opens the backup screen; its row asks, 继续 sends.
    ContactManagerViewController* openBackupScreen() {
        showTab(kContactsTab);
        if (!ui.tap(ui.button("备份"))) return nullptr;
        ui.advance(500ms);
        return dynamic_cast<ContactManagerViewController*>(contactsStack()->topViewController());
    }
    void tapBackupRowAndGoOn(const std::string& row, int alertTag) {
        ASSERT_TRUE(ui.tap(ui.named(row)));
        ASSERT_TRUE(waitFor([] { return alert() != nullptr; }));
        ui.advance(1s);  // the alert's entrance
        EXPECT_EQ(alert()->tag(), alertTag);
        ASSERT_TRUE(ui.tap(ui.button(platform::localized("ji_xu"))));
        ui.advance(400ms);
    }
    ProgressOverlay* overlay() const { return ProgressOverlay::overlayForView(contactsStack()->view()); }
    bool overlayShows(ProgressOverlayMode mode, const std::string& text) {
        return waitFor([&] { return overlay() && overlay()->mode() == mode && overlay()->text() == text; });
    }
    std::string overlayText() const { return overlay() ? overlay()->text() : "<no overlay>"; }
};

TEST_F(ContactsJourneyTest, ANewPersonFoundBackedUpDeletedAndRestoredWithEveryNumber) {
    addressBook.add(netphone::test::FakeAddressBook::person("三", "张", {"13800138000"}));
    addressBook.add(netphone::test::FakeAddressBook::person("四", "李", {"13900139000"}));
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));

    // The contacts tab's + opens the new-person screen: 刘芳 with a mobile and a second number.
    ASSERT_NO_FATAL_FAILURE(showTab(kContactsTab));
    ASSERT_TRUE(waitFor([&] { return contactsList() && contactsList()->contactsLoaded(); }));
    ASSERT_NO_FATAL_FAILURE(tapShownButton("navbar.right"));
    ASSERT_NO_FATAL_FAILURE(typeInto("newPerson.lastName", "刘"));
    ASSERT_NO_FATAL_FAILURE(typeInto("newPerson.firstName", "芳"));
    ASSERT_NO_FATAL_FAILURE(typeInto("person.phone.0", "13600136000"));
    ASSERT_TRUE(ui.tap(ui.named("person.addPhone")));
    ui.drain();
    ASSERT_NO_FATAL_FAILURE(typeInto("person.phone.1", "01062345678"));
    ui.savePng("new_person");
    ASSERT_TRUE(ui.tap(ui.button("完成")));
    ui.advance(500ms);
    EXPECT_EQ(ui.findNamed("newPerson.lastName"), nullptr) << "the new-person screen closed";
    EXPECT_EQ(numbersOnFile("刘", "芳"), kNumbers);
    ASSERT_TRUE(waitFor([&] { return listShows(kName); })) << ::testing::PrintToString(namesIn(*contactsList()->tableView()));
    ui.savePng("list_with_new_person");

    // Found by the pinyin of the name in the list's search.
    AddresslistViewController* list = contactsList();
    ASSERT_TRUE(ui.tap(list->searchBar()->searchField()));
    ASSERT_TRUE(ui.typeText("liufang"));
    ui.drain();
    ASSERT_TRUE(list->isSearch());
    ASSERT_NE(list->searchResultsTableView(), nullptr);
    EXPECT_EQ(namesIn(*list->searchResultsTableView()), std::vector<std::string>{kName});
    ui.savePng("pinyin_search");
    // The search's 取消 ends it.
    Button* cancel = nullptr;
    for (Button* button : ui.allOfType<Button>())
        if (button->currentTitle() == "取消" && ui.tappable(button)) cancel = button;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(ui.tap(cancel));
    ui.advance(500ms);
    EXPECT_FALSE(list->isSearch());

    // Found on the dial pad by the initials L F: keys 5 and 3.
    ASSERT_NO_FATAL_FAILURE(showTab(0));
    for (const char* key : {"dial.key5", "dial.key3"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    ui.drain();
    auto dial = DialViewController::share();
    ASSERT_TRUE(waitFor([&] { return !dial->t9result().empty(); }));
    EXPECT_EQ(namesIn(*dial->utv()).front(), kName);
    ui.savePng("t9_initials");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(ui.tap(ui.named("dial.delete")));
    ui.drain();

    // The backup: every person of the book goes to the service.
    ContactManagerViewController* backup = openBackupScreen();
    ASSERT_NE(backup, nullptr) << "备份 opens the contact backup screen";
    ASSERT_NO_FATAL_FAILURE(tapBackupRowAndGoOn("contactBackup.backup", 10));
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Success, "备份成功，共备份3个联系人")) << overlayText();
    ui.savePng("backed_up");
    const auto stored = contactBackup.stored(kAccountId);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->contacts.size(), 3u);
    EXPECT_EQ(stored->type, "mjson");
    ASSERT_TRUE(pump([&] { return overlay() == nullptr; }, 200ms)) << "the overlay goes";
    ui.advance(1s);  // and fades
    ASSERT_NO_FATAL_FAILURE(tapBack());

    // Deleted from the person's detail screen.
    list = contactsList();
    ASSERT_EQ(contactsStack()->topViewController(), list);
    AddressListTableViewCell* row = nullptr;
    for (auto* cell : ui.allOfType<AddressListTableViewCell>()) {
        auto* name = dynamic_cast<Label*>(cell->contentView()->viewWithTag(1));
        if (name && name->text() == kName && ui.tappable(cell)) row = cell;
    }
    ASSERT_NE(row, nullptr) << "no row " << kName;
    ASSERT_TRUE(ui.tap(row));
    ui.advance(500ms);
    ASSERT_NE(dynamic_cast<ContactDetailViewController*>(contactsStack()->topViewController()), nullptr);
    EXPECT_EQ(lineText("detail.name"), kName);
    ui.savePng("detail");
    ASSERT_TRUE(ui.tap(ui.named("detail.delete")));
    ui.advance(500ms);
    ASSERT_NE(ui.findType<ActionSheet>(), nullptr);
    ASSERT_TRUE(ui.tap(ui.button(ContactDetailViewController::kDeleteTitle)));  // the sheet's
    ui.advance(500ms);
    EXPECT_EQ(contactsStack()->topViewController(), list);
    EXPECT_EQ(peopleNamed("刘", "芳"), 0);
    ASSERT_TRUE(waitFor([&] { return !listShows(kName); }));

    // Restored: the person is back, once, with both numbers, and the list shows them.
    backup = openBackupScreen();
    ASSERT_NE(backup, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapBackupRowAndGoOn("contactBackup.restore", 11));
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Success, "恢复成功")) << overlayText();
    ui.savePng("restored");
    EXPECT_EQ(peopleNamed("刘", "芳"), 1);
    EXPECT_EQ(numbersOnFile("刘", "芳"), kNumbers);
    EXPECT_EQ(numbersOnFile("张", "三"), std::set<std::string>{"13800138000"});
    EXPECT_EQ(platform::AddressBook::create()->personCount(), 3u);
    ASSERT_TRUE(pump([&] { return overlay() == nullptr; }, 200ms)) << "the overlay goes";
    ui.advance(1s);  // and fades
    ASSERT_NO_FATAL_FAILURE(tapBack());
    ASSERT_TRUE(waitFor([&] { return listShows(kName); }));
    ui.savePng("list_after_restore");

    // And the dial pad finds them again.
    ASSERT_NO_FATAL_FAILURE(showTab(0));
    for (const char* key : {"dial.key5", "dial.key3"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    ui.drain();
    ASSERT_TRUE(waitFor([&] {
        const auto names = namesIn(*dial->utv());
        return !names.empty() && names.front() == kName;
    })) << ::testing::PrintToString(namesIn(*dial->utv()));
}

}  // namespace
}  // namespace netphone::e2e
