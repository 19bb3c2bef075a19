// The address book's own screens through the window: the new-person screen saves through a
// handle of its own (other handles hear of it), reports the saved person or none, and keeps
// what was typed when the save is refused; the person view shows numbers with their labels,
// asks its delegate on a tap, and edits, deletes, adds and relabels numbers.
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/addressbook/ui/PersonViewController.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::ui;
using netphone::test::FakeAddressBook;

class NewPersonRecorder : public NewPersonViewControllerDelegate {
public:
    void newPersonViewControllerDidComplete(NewPersonViewController&, std::shared_ptr<Person> person) override {
        ++calls;
        saved = std::move(person);
    }
    int calls = 0;
    std::shared_ptr<Person> saved;
};

class TapRecorder : public PersonViewControllerDelegate {
public:
    bool shouldPerformDefaultActionForPerson(PersonViewController&, const Person& person, int index) override {
        taps.push_back(person.phones.at(index).value);
        return false;
    }
    std::vector<std::string> taps;
};

class PersonScreensTest : public ::testing::Test {
protected:
    void show(std::shared_ptr<ViewController> root) {
        navigation_ = std::make_shared<NavigationController>(std::move(root));
        Window& window = ui_.makeWindow();
        window.setRootViewController(navigation_);
        window.makeKeyAndVisible();
        ui_.drain();
    }

    void type(const std::string& objectName, const std::string& text) {
        auto* field = static_cast<TextField*>(ui_.named(objectName));
        ASSERT_TRUE(ui_.tap(field));
        field->setText({});
        ASSERT_TRUE(ui_.typeText(text));
    }

    // The bar button with the title, as a person taps it.
    void tapBar(const std::string& title) {
        ASSERT_TRUE(ui_.tap(ui_.button(title)));
        ui_.advance(std::chrono::milliseconds(400));
    }

    // The person on file, shown by the person view in its editing mode.
    std::shared_ptr<PersonViewController> editOnFile(const Person& person) {
        const RecordId id = fake_.add(person);
        auto book = AddressBook::create();
        auto view = std::make_shared<PersonViewController>();
        view->setAddressBook(book);
        view->setDisplayedPerson(book->personWithId(id));
        view->setAllowsEditing(true);
        show(view);
        tapBar("编辑");
        return view;
    }

    std::vector<std::shared_ptr<Person>> peopleOnFile() const {
        auto book = AddressBook::create();
        return book ? book->people() : std::vector<std::shared_ptr<Person>>{};
    }

    netphone::test::TestSandbox sandbox_{true};
    netphone::test::UiDriver ui_{sandbox_.clock()};
    FakeAddressBook fake_;
    std::shared_ptr<NavigationController> navigation_;
};

TEST_F(PersonScreensTest, DoneSavesThePersonAndOtherHandlesHearOfIt) {
    auto watcher = AddressBook::create();
    int changes = 0;
    watcher->registerExternalChangeCallback([&] { ++changes; });
    auto screen = std::make_shared<NewPersonViewController>();
    auto recorder = std::make_shared<NewPersonRecorder>();
    screen->setNewPersonViewDelegate(recorder);
    show(screen);
    type("newPerson.lastName", "张");
    type("newPerson.firstName", "三");
    type("newPerson.organization", "Tuvo");
    type("person.phone.0", "13800138000");
    ui_.savePng();
    tapBar("完成");

    ASSERT_EQ(recorder->calls, 1);
    ASSERT_NE(recorder->saved, nullptr);
    EXPECT_GT(recorder->saved->recordId, 0);
    const auto people = peopleOnFile();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->recordId, recorder->saved->recordId);
    EXPECT_EQ(people[0]->lastName, "张");
    EXPECT_EQ(people[0]->firstName, "三");
    EXPECT_EQ(people[0]->organization, "Tuvo");
    ASSERT_EQ(people[0]->phones.size(), 1u);
    EXPECT_EQ(people[0]->phones[0].label, AddressBookLabels::kMobile);
    EXPECT_EQ(people[0]->phones[0].value, "13800138000");
    ui_.drain();
    EXPECT_EQ(changes, 1);
}

TEST_F(PersonScreensTest, AGivenNumberIsKeptAndItsLabelCanBeChosen) {
    Person initial;
    initial.phones = {{AddressBookLabels::kMobile, "02188886666"}};
    auto screen = std::make_shared<NewPersonViewController>();
    auto recorder = std::make_shared<NewPersonRecorder>();
    screen->setDisplayedPerson(initial);
    screen->setNewPersonViewDelegate(recorder);
    show(screen);
    EXPECT_EQ(static_cast<TextField*>(ui_.named("person.phone.0"))->text(), "02188886666");
    ASSERT_TRUE(ui_.tap(ui_.named("person.phoneLabel.0")));
    ui_.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(ui_.tap(ui_.button("住宅")));
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(static_cast<Button*>(ui_.named("person.phoneLabel.0"))->titleForState(StateNormal), "住宅");
    tapBar("完成");

    const auto people = peopleOnFile();
    ASSERT_EQ(people.size(), 1u);
    ASSERT_EQ(people[0]->phones.size(), 1u);
    EXPECT_EQ(people[0]->phones[0].label, AddressBookLabels::kHome);
    EXPECT_EQ(people[0]->phones[0].value, "02188886666");
}

// Each number row's "删除" stands clear of the number field beside it, inside the rows' width,
// on the new-person screen and in the person view's editing mode alike.
class PhoneRowLayoutTest : public PersonScreensTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PhoneRowLayoutTest, TheDeleteButtonStandsClearOfTheNumberField) {
    const bool editing = GetParam();
    Person person = FakeAddressBook::person("Alice", "Wang");
    person.phones = {{AddressBookLabels::kMobile, "13912345678"}, {AddressBookLabels::kHome, "02188886666"}};
    if (editing) {
        editOnFile(person);
    } else {
        auto screen = std::make_shared<NewPersonViewController>();
        screen->setDisplayedPerson(person);
        show(screen);
    }
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        View* field = ui_.named("person.phone." + std::to_string(row));
        View* remove = ui_.named("person.deletePhone." + std::to_string(row));
        ASSERT_TRUE(field && remove);
        const Rect fieldRect = field->convertRect(field->bounds(), nullptr);
        const Rect removeRect = remove->convertRect(remove->bounds(), nullptr);
        EXPECT_LT(fieldRect.maxX(), removeRect.minX());
        View* rows = field->superview();
        EXPECT_LE(remove->frame().maxX(), rows->frame().width());
        EXPECT_TRUE(ui_.tappable(remove));
    }
    ui_.savePng(editing ? "person_view_editing" : "new_person");
}

INSTANTIATE_TEST_SUITE_P(Screens, PhoneRowLayoutTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "person_view_editing" : "new_person";
});

TEST_F(PersonScreensTest, CancelAndAnEmptyScreenSaveNothing) {
    for (const char* button : {"取消", "完成"}) {
        SCOPED_TRACE(button);
        auto screen = std::make_shared<NewPersonViewController>();
        auto recorder = std::make_shared<NewPersonRecorder>();
        screen->setNewPersonViewDelegate(recorder);
        show(screen);
        if (std::string(button) == "取消") type("newPerson.firstName", "李四");
        tapBar(button);
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_EQ(recorder->saved, nullptr);
        EXPECT_TRUE(peopleOnFile().empty());
    }
}

TEST_F(PersonScreensTest, ARefusedSaveShowsAnAlertAndKeepsTheScreen) {
    fake_.setStatus(AddressBookAuthorization::Denied);
    auto screen = std::make_shared<NewPersonViewController>();
    auto recorder = std::make_shared<NewPersonRecorder>();
    screen->setNewPersonViewDelegate(recorder);
    show(screen);
    type("newPerson.firstName", "王五");
    tapBar("完成");
    EXPECT_EQ(recorder->calls, 0);
    auto* alert = ui_.findType<AlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "无法保存联系人");
    ASSERT_TRUE(ui_.tap(ui_.button("好")));
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(static_cast<TextField*>(ui_.named("newPerson.firstName"))->text(), "王五");
    fake_.setStatus(AddressBookAuthorization::Authorized);
    tapBar("完成");
    EXPECT_EQ(recorder->calls, 1);
    ASSERT_EQ(peopleOnFile().size(), 1u);
}

TEST_F(PersonScreensTest, ThePersonViewShowsNumbersWithLabelsAndAsksOnATap) {
    Person person = FakeAddressBook::person("三", "张");
    person.phones = {{AddressBookLabels::kMobile, "138-0013-8000"}, {AddressBookLabels::kWork, "02188886666"}};
    const RecordId id = fake_.add(person);
    auto book = AddressBook::create();
    auto view = std::make_shared<PersonViewController>();
    auto taps = std::make_shared<TapRecorder>();
    view->setAddressBook(book);
    view->setDisplayedPerson(book->personWithId(id));
    view->setPersonViewDelegate(taps);
    show(view);
    EXPECT_EQ(static_cast<Label*>(ui_.named("person.name"))->text(), "张三");
    EXPECT_NE(ui_.findLabel("移动电话"), nullptr);
    EXPECT_NE(ui_.findLabel("工作"), nullptr);
    ui_.savePng();
    ASSERT_TRUE(ui_.tap(ui_.named("person.phoneRow.1")));
    ASSERT_TRUE(ui_.tap(ui_.named("person.phoneRow.0")));
    EXPECT_EQ(taps->taps, (std::vector<std::string>{"02188886666", "138-0013-8000"}));
}

TEST_F(PersonScreensTest, EditingChangesDeletesAndAddsNumbersAndDoneSaves) {
    Person person = FakeAddressBook::person("三", "张");
    person.phones = {{AddressBookLabels::kMobile, "13800138000"}, {AddressBookLabels::kHome, "02188886666"}};
    auto view = editOnFile(person);
    ASSERT_TRUE(view->isEditing());
    type("person.phone.0", "13900139000");
    ASSERT_TRUE(ui_.tap(ui_.named("person.deletePhone.1")));
    ui_.drain();
    ASSERT_EQ(ui_.findNamed("person.phone.1"), nullptr);
    ASSERT_TRUE(ui_.tap(ui_.named("person.addPhone")));
    ui_.drain();
    type("person.phone.1", "10086");
    ui_.savePng();
    tapBar("完成");
    EXPECT_FALSE(view->isEditing());

    const auto people = peopleOnFile();
    ASSERT_EQ(people.size(), 1u);
    const std::vector<LabeledValue<std::string>> expected{{AddressBookLabels::kMobile, "13900139000"},
                                                          {AddressBookLabels::kMobile, "10086"}};
    EXPECT_EQ(people[0]->phones, expected);
}

}  // namespace
