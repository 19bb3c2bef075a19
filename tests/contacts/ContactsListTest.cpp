// The contacts list through the window: sections and count, the access question, search,
// head images from the background queue, the picker and adding a person.
#include "tests/contacts/ContactsScreenFixture.h"

#include "contacts/AddressListTableViewCell.h"

#include "Common/ContactDataCollection.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <Qt>
#include <vector>

namespace netphone::test {
namespace {

using namespace platform::ui;

// Looks up the letter in nma() and returns a copy of its names. A letter with no section gives an
// empty list.
std::vector<std::string> namesIn(const AddresslistViewController& list, const std::string& letter) {
    const auto it = list.nma().find(letter);
    return it == list.nma().end() ? std::vector<std::string>{} : it->second;
}

// The head image a row of the list shows now.
std::string headImageName(TableView& table, const IndexPath& path) {
    // Null both for a row that is not on screen and for a cell of another type. Both cases read as
    // "<no row>".
    auto* cell = dynamic_cast<AddressListTableViewCell*>(table.cellForRowAtIndexPath(path));
    if (!cell) return "<no row>";
    auto* head = static_cast<ImageView*>(cell->contentView()->viewWithTag(AddressListTableViewCell::kTagHead));
    return head->image().name();
}

// Walks na() in section order and each section's names in row order. Returns the first row whose
// name matches, or nullopt when no row does.
std::optional<IndexPath> pathOf(const AddresslistViewController& list, const std::string& name) {
    for (std::size_t s = 0; s < list.na().size(); ++s) {
        const auto names = namesIn(list, list.na()[s]);
        for (std::size_t r = 0; r < names.size(); ++r)
            if (names[r] == name) return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    }
    return std::nullopt;
}

// type() taps the search field, empties it, types the text and drains, so each call replaces the
// query rather than adding to it.
class ContactsListTest : public ContactsScreenTest {
protected:
    void type(const std::string& text) {
        ASSERT_TRUE(ui_.tap(list_->searchBar()->searchField()));
        list_->searchBar()->setText({});
        ASSERT_TRUE(ui_.typeText(text));
        ui_.drain();
    }
};

// The row reads the record id as the address book's text gives it: the leading integer,
// 0 when there is none.
TEST(ContactRow, TheRecordIdIsTheLeadingIntegerOfItsText) {
    // Pinned cases: leading spaces are skipped, a sign is read, digits stop at the first
    // non-digit, and a value beyond int's range gives 2147483647.
    const std::pair<const char*, int> cases[] = {{"42", 42}, {"", 0},       {"abc", 0},  {" 7", 7},
                                                 {"12x", 12}, {"-3", -3},   {"+5", 5},
                                                 {"99999999999", 2147483647}};
    // One cell is reused for every case. Each customTableViewCell call sets the record id again
    // from its last argument.
    AddressListTableViewCell cell(TableViewCellStyle::Default, "Cell");
    for (const auto& [text, id] : cases) {
        cell.customTableViewCell("名", "", 0, 0, nullptr, text);
        EXPECT_EQ(cell.recordID(), id) << '"' << text << '"';
    }
}

// Six seeded people. Names with no letter section go under "#", which comes last; 张三 and 赵六 share
// Z in that order.
TEST_F(ContactsListTest, SectionsWithHashLastHeadersAndCount) {
    ASSERT_TRUE(seed());
    buildStore();
    showList();
    const auto& na = list_->na();
    ASSERT_FALSE(na.empty());
    EXPECT_EQ(na.back(), "#");
    EXPECT_EQ(namesIn(*list_, "Z"), (std::vector<std::string>{"张三", "赵六"}));
    EXPECT_EQ(namesIn(*list_, "L"), std::vector<std::string>{"李四"});
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "6个联系人");
    TableView& table = *list_->tableView();
    EXPECT_EQ(table.numberOfSections(), static_cast<int>(na.size()));
    // The index: the search symbol, then the letters.
    ASSERT_EQ(table.sectionIndexTitles().size(), na.size() + 1);
    EXPECT_EQ(table.sectionIndexTitles().front(), kTableViewIndexSearch);
    EXPECT_NE(ui_.findLabel(na.front()), nullptr);
    EXPECT_EQ(list_->title(), "通讯录");
    // The default style's table is 367 points high. The in-call style and the picker use 416.
    EXPECT_EQ(table.frame(), (Rect{0, 0, 320, 367}));
    EXPECT_EQ(list_->searchBar()->placeholder(), AddresslistViewController::kSearchPlaceholder);
    ui_.savePng();
}

// An empty book still shows the count label, reading 0.
TEST_F(ContactsListTest, AnEmptyBookHasNoSectionsAndCountsNone) {
    buildStore();
    showList();
    EXPECT_TRUE(list_->na().empty());
    EXPECT_EQ(list_->tableView()->numberOfSections(), 0);
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "0个联系人");
}

// The store hook blocks whichever thread calls it until the flag is raised. The list stays
// unloaded until then, and once released it loads all six people.
TEST_F(ContactsListTest, TheFirstCopyWaitsForTheShellsSignal) {
    ASSERT_TRUE(seed());
    std::mutex mutex;
    std::condition_variable raised;
    bool built = false;
    // The wait's predicate reads built under the mutex, so the notify below cannot be missed.
    shell_.waitForStore = [&] {
        std::unique_lock lock(mutex);
        raised.wait(lock, [&] { return built; });
    };
    showList(0, false);
    // 200ms in which the list is free to load if it were not blocked.
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(list_->contactsLoaded());
    // The store is built before the hook is released, so the list copies a full store.
    ContactDataCollection::init();
    {
        std::lock_guard lock(mutex);
        built = true;
    }
    raised.notify_all();
    ASSERT_TRUE(waitFor([&] { return list_->contactsLoaded(); }));
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "6个联系人");
}

// The access answer comes back after the list has appeared. The list keeps showing the deny view
// until its next appearance, when the table and the count appear.
TEST_F(ContactsListTest, AccessGrantedWhenAskedShowsTheListAtTheNextAppearance) {
    ASSERT_TRUE(seed());
    FakeAddressBook user;
    user.answerAccessRequestWith(true);
    buildStore();
    showList();
    EXPECT_EQ(user.accessQuestionsAsked(), 1);
    EXPECT_EQ(list_->addressStatus(), 0);
    EXPECT_FALSE(list_->denyAddressView()->hidden());
    EXPECT_TRUE(list_->tableView()->hidden());
    ui_.savePng("not_yet");
    // The next appearance: another screen pushed and popped.
    navigation_->pushViewController(std::make_shared<ViewController>(), false);
    navigation_->popViewController(false);
    ui_.drain();
    EXPECT_EQ(list_->addressStatus(), 3);
    EXPECT_TRUE(list_->denyAddressView()->hidden());
    EXPECT_FALSE(list_->tableView()->hidden());
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "6个联系人");
}

// A denied answer leaves the deny view, with its no-permission text, up at the next appearance
// too.
TEST_F(ContactsListTest, AccessDeniedShowsTheNoPermissionView) {
    ASSERT_TRUE(seed());
    FakeAddressBook user;
    user.answerAccessRequestWith(false);
    buildStore();
    showList();
    navigation_->pushViewController(std::make_shared<ViewController>(), false);
    navigation_->popViewController(false);
    ui_.drain();
    EXPECT_FALSE(list_->denyAddressView()->hidden());
    EXPECT_TRUE(list_->tableView()->hidden());
    EXPECT_NE(ui_.findLabel(AddresslistViewController::kNoPermissionText), nullptr);
    ui_.savePng();
}

// "zs" finds exactly 张三, whose name label is tag 1 in the cell. A query with no match keeps one
// empty section and no index. Emptying the field ends search mode and brings back every section
// and the index.
TEST_F(ContactsListTest, SearchByInitialsNothingAndClearing) {
    ASSERT_TRUE(seed());
    buildStore();
    showList();
    type("zs");
    ASSERT_TRUE(list_->isSearch());
    TableView* results = list_->searchResultsTableView();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->numberOfRowsInSection(0), 1);
    auto* hit = dynamic_cast<AddressListTableViewCell*>(results->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<Label*>(hit->contentView()->viewWithTag(1))->text(), "张三");
    ui_.savePng("hit");

    type("qqqq");
    EXPECT_EQ(results->numberOfSections(), 1);
    EXPECT_EQ(results->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(results->sectionIndexTitles().empty());

    list_->searchBar()->setText({});
    // The change is reported by calling textDidChange directly with an empty text.
    list_->textDidChange(*list_->searchBar(), "");
    ui_.drain();
    EXPECT_FALSE(list_->isSearch());
    EXPECT_EQ(list_->tableView()->numberOfSections(), static_cast<int>(list_->na().size()));
    EXPECT_FALSE(list_->tableView()->sectionIndexTitles().empty());
}

// Emptying the field from the keyboard: the keys typed next still reach it.
struct EmptyingCase {
    // Labels the instantiation's row name.
    const char* name;
    std::vector<int> keys;  // pressed after "zs" is typed
};

class ContactsSearchEmptiedTest : public ContactsListTest, public ::testing::WithParamInterface<EmptyingCase> {};

// Emptying the field with keys ends search mode while the field keeps focus, so typing "zs" again
// reaches it and finds the one hit.
TEST_P(ContactsSearchEmptiedTest, TheFieldKeepsTheKeyboardForTheNextKeys) {
    ASSERT_TRUE(seed());
    buildStore();
    showList();
    type("zs");
    ASSERT_TRUE(list_->isSearch());
    for (int key : GetParam().keys) ui_.pressKey(key);
    ASSERT_EQ(list_->searchBar()->text(), "");
    EXPECT_FALSE(list_->isSearch());
    EXPECT_TRUE(list_->searchBar()->isFirstResponder());

    ASSERT_TRUE(ui_.typeText("zs"));
    ui_.drain();
    EXPECT_EQ(list_->searchBar()->text(), "zs");
    ASSERT_TRUE(list_->isSearch());
    TableView* results = list_->searchResultsTableView();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->numberOfRowsInSection(0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ContactsSearchEmptiedTest,
    ::testing::Values(EmptyingCase{"backspace_twice", {Qt::Key_Backspace, Qt::Key_Backspace}},
                      EmptyingCase{"delete_twice_from_the_start", {Qt::Key_Home, Qt::Key_Delete, Qt::Key_Delete}}),
    netphone::test::RowName{});

// The row is scrolled into view so its cell exists and asks for the picture. The queue is drained,
// then the UI, so the decoded 160 by 160 picture is applied. 张三 has no picture and keeps the
// default head.
TEST_F(ContactsListTest, ThePhotoIsShownOnceTheQueueHasRun) {
    ASSERT_TRUE(seed());
    buildStore();
    showList();
    const auto path = pathOf(*list_, "赵六");
    ASSERT_TRUE(path);
    TableView& table = *list_->tableView();
    table.scrollToRowAtIndexPath(*path, TableViewScrollPosition::Middle, false);
    ui_.drain();
    list_->backgroundQueue().waitUntilIdle();
    ui_.drain();
    EXPECT_EQ(headImageName(table, *path), "");  // a drawn picture has no bundle name
    // Pictures are kept under the text form of the person's record id.
    auto picture = list_->headImagesDic()->image(std::to_string(recordIdOf("赵")));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(160, 160));
    const auto other = pathOf(*list_, "张三");
    ASSERT_TRUE(other);
    table.scrollToRowAtIndexPath(*other, TableViewScrollPosition::Middle, false);
    ui_.drain();
    EXPECT_EQ(headImageName(table, *other), "contact_default_head.png");
    ui_.savePng();
}

// The queue is held behind a task that waits on the locked mutex. The decode for 赵六's row is
// therefore still pending while four families are removed and the store and list reload. When it
// lands, it must not bring back a section beyond the shrunk table.
TEST_F(ContactsListTest, AHeadImageForARowThatNoLongerExistsReloadsNothing) {
    ASSERT_TRUE(seed());
    buildStore();
    // Hold the queue's decode until the book has shrunk under the list.
    showList();
    std::mutex gate;
    std::unique_lock hold(gate);
    list_->backgroundQueue().async([&] { std::lock_guard wait(gate); });
    const auto path = pathOf(*list_, "赵六");
    ASSERT_TRUE(path);
    list_->tableView()->scrollToRowAtIndexPath(*path, TableViewScrollPosition::Middle, false);
    ui_.drain();
    FakeAddressBook writer;
    for (const char* family : {"张", "李", "王", "Smith"}) writer.remove(recordIdOf(family));
    ContactDataCollection::share()->reload();
    list_->reloadContactData();
    hold.unlock();
    list_->backgroundQueue().waitUntilIdle();
    ui_.drain();
    EXPECT_LT(list_->tableView()->numberOfSections(), static_cast<int>(path->section) + 1);
}

// A picture whose data fails to decode leaves the row on the default head. The record id is still
// kept as a key, with no image under it.
TEST_F(ContactsListTest, ABrokenPictureKeepsTheDefaultHead) {
    FakeAddressBook writer;
    platform::Person person = FakeAddressBook::person("坏", "图", {"13100131000"});
    person.imageData = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    writer.add(person);
    buildStore();
    showList();
    ui_.drain();
    list_->backgroundQueue().waitUntilIdle();
    ui_.drain();
    EXPECT_EQ(headImageName(*list_->tableView(), {0, 0}), "contact_default_head.png");
    EXPECT_FALSE(list_->headImagesDic()->image(std::to_string(recordIdOf("图"))));
    EXPECT_TRUE(list_->headImagesDic()->contains(std::to_string(recordIdOf("图"))));
}

// Tapping 备份 records one analytics event and pushes whatever the shell's backupScreen hook
// returns.
TEST_F(ContactsListTest, TheBackupButtonCountsAndOpensTheBackupScreen) {
    buildStore();
    auto backup = std::make_shared<ViewController>();
    backup->setTitle("通讯录备份");
    shell_.backupScreen = [backup] { return backup; };
    showList();
    ASSERT_TRUE(ui_.tap(ui_.button("备份")));
    settle();
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ClickBackUpOnTongXunLu"});
    EXPECT_EQ(navigation_->topViewController(), backup.get());
}

// Style 1 has no 备份 button, and its table is 416 points high instead of 367.
TEST_F(ContactsListTest, TheInCallStyleHasNoBackupButtonAndATallerTable) {
    buildStore();
    showList(1);
    EXPECT_EQ(ui_.findButton("备份"), nullptr);
    EXPECT_EQ(list_->tableView()->frame(), (Rect{0, 0, 320, 416}));
}

// add() opens the new-person form. Saving it with 完成 closes the form and puts 周七 alone under Z,
// and the count becomes 1.
TEST_F(ContactsListTest, ANewPersonAppearsInTheList) {
    buildStore();
    showList();
    list_->add();
    settle();
    auto* family = static_cast<TextField*>(ui_.named("newPerson.lastName"));
    ASSERT_TRUE(ui_.tap(family));
    ASSERT_TRUE(ui_.typeText("周"));
    ASSERT_TRUE(ui_.tap(ui_.named("newPerson.firstName")));
    ASSERT_TRUE(ui_.typeText("七"));
    ASSERT_TRUE(ui_.tap(ui_.named("person.phone.0")));
    ASSERT_TRUE(ui_.typeText("13500135000"));
    ui_.savePng("new_person");
    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    settle();
    ASSERT_TRUE(waitFor([&] { return namesIn(*list_, "Z") == std::vector<std::string>{"周七"}; }));
    EXPECT_EQ(list_->numberOfPeopleLabel()->text(), "1个联系人");
    EXPECT_EQ(ui_.findNamed("newPerson.lastName"), nullptr);
}

// --- The add-to-existing picker ---------------------------------------------------------------

class Dismissals : public AddresslistViewControllerProtocal {
public:
    // Records each dismissal's flag in the order it comes.
    void dismissWithAddSuccessFlag(bool success, AddresslistViewController&) override { flags.push_back(success); }
    std::vector<bool> flags;
};

class PickerTest : public ContactsListTest {
protected:
    // The list is built directly in picker mode: choosing a person and then 完成 appends the set
    // number to that person. The delegate records the outcome.
    void showPicker() {
        ASSERT_TRUE(seed());
        buildStore();
        list_ = std::make_shared<AddresslistViewController>(0, shell_, shell_, contactScreens_, nullptr);
        list_->setAllowsAddingToAddressBook(true);
        list_->setAddNumber("13911112222");
        list_->setDelegate(dismissals_);
        navigation_ = std::make_shared<NavigationController>(list_);
        Window& window = ui_.makeWindow();
        window.setRootViewController(navigation_);
        window.makeKeyAndVisible();
        ui_.drain();
        ASSERT_TRUE(waitFor([&] { return list_->contactsLoaded(); }));
        list_->view()->setBackgroundColor(Color::whiteColor());
    }
    // Reads through a new address book handle, so it sees what was saved. The person for that
    // family must exist.
    std::vector<platform::LabeledValue<std::string>> phonesOnFile(const std::string& family) {
        auto book = platform::AddressBook::create();
        return book->personWithId(recordIdOf(family))->phones;
    }
    std::shared_ptr<Dismissals> dismissals_ = std::make_shared<Dismissals>();
};

// The number is appended last under kMobile. The person's earlier numbers keep their home and work
// label keys, and the list stays frozen while the person view is open.
TEST_F(PickerTest, FinishAppendsTheNumberUnderMobileAndSaves) {
    showPicker();
    EXPECT_EQ(list_->tableView()->frame(), (Rect{0, 0, 320, 416}));
    const auto before = phonesOnFile("李");
    ASSERT_TRUE(tapRow("李四"));
    settle();
    ASSERT_NE(list_->personView(), nullptr);
    EXPECT_TRUE(list_->isFrozen());
    EXPECT_EQ(list_->personView()->title(), "添加到现有联系人");
    ui_.savePng("person_view");
    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    ui_.drain();
    EXPECT_EQ(dismissals_->flags, std::vector<bool>{true});
    auto expected = before;
    expected.push_back({platform::AddressBookLabels::kMobile, "13911112222"});
    EXPECT_EQ(phonesOnFile("李"), expected);
    // The other numbers keep their label keys, not the texts shown for them.
    ASSERT_GE(expected.size(), 3u);
    EXPECT_EQ(phonesOnFile("李")[1].label, platform::AddressBookLabels::kHome);
    EXPECT_EQ(phonesOnFile("李")[2].label, platform::AddressBookLabels::kWork);
}

// The person view shows a Latin name family name first, as the list row does.
TEST_F(PickerTest, ThePersonViewNamesALatinNameAsTheListDoes) {
    showPicker();
    ASSERT_TRUE(tapRow("Smith Alice"));
    settle();
    ASSERT_NE(list_->personView(), nullptr);
    EXPECT_EQ(dynamic_cast<Label*>(ui_.named("person.name"))->text(), "Smith Alice");
}

// Each round turns adding on again, clears the recorded flags, and pops back to the list, so the
// next row can be tapped.
TEST_F(PickerTest, CancelLeavesTheNumbersAsTheyWere) {
    showPicker();
    for (const char* name : {"李四", "王五"}) {
        SCOPED_TRACE(name);
        const std::string family = std::string(name) == "李四" ? "李" : "王";
        const auto before = phonesOnFile(family);
        dismissals_->flags.clear();
        list_->setAllowsAddingToAddressBook(true);
        ASSERT_TRUE(tapRow(name));
        settle();
        ASSERT_TRUE(ui_.tap(ui_.button("取消")));
        ui_.drain();
        EXPECT_EQ(dismissals_->flags, std::vector<bool>{false});
        EXPECT_EQ(phonesOnFile(family), before);
        navigation_->popToRootViewController(false);
        ui_.drain();
    }
}

// While the person view is open, another writer adds 孙八. The store learns the new number, but the
// list does not gain the row, and 完成 still appends the number to 张三, giving him 2 numbers.
TEST_F(PickerTest, AChangeNoticeWhileOpenLeavesTheListAloneAndFinishStillSaves) {
    showPicker();
    const auto countBefore = list_->numberOfPeopleLabel()->text();
    ASSERT_TRUE(tapRow("张三"));
    settle();
    // Another application adds a person; the store rebuilds and tells the screens.
    FakeAddressBook writer;
    writer.add(FakeAddressBook::person("八", "孙", {"13300133000"}));
    ASSERT_TRUE(waitFor([] { return ContactDataCollection::share()->GetContactName("13300133000") == "孙八"; }));
    ui_.drain();
    EXPECT_FALSE(pathOf(*list_, "孙八"));
    ASSERT_TRUE(ui_.tap(ui_.button("完成")));
    ui_.drain();
    EXPECT_EQ(dismissals_->flags, std::vector<bool>{true});
    const auto phones = phonesOnFile("张");
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_EQ(phones.back().value, "13911112222");
}

// cancel() on the list reports false to the delegate right away.
TEST_F(PickerTest, ThePickersOwnCancelButtonReportsNo) {
    showPicker();
    list_->cancel();
    EXPECT_EQ(dismissals_->flags, std::vector<bool>{false});
}

}  // namespace
}  // namespace netphone::test
