// Calls from the dial tab against the local operator: the typed number through the shell's
// call button, a row matched by number, a row of a person with two numbers through the number
// sheet (also when a label holds two blanks), the customer-service name, and a short number
// that never reaches the operator.
#include "Common/ContactDataCollection.h"
#include "dial/pad/ExplainView.h"
#include "dial/pad/PhoneNumberActionSheet.h"
#include "dial/t9/T9SearchEngine.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/dial/pad/DialTabFixture.h"

#include <gtest/gtest.h>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

class DialCallTest : public DirectCallTest {
protected:
    void SetUp() override {
        DirectCallTest::SetUp();
        seeded = seedAddressBook(book);
        ContactDataCollection::init();
        dial = DialViewController::make(dialShell.collaborators());
        stack = std::make_shared<NavigationController>(dial);
        appWindow->setRootViewController(stack);
        ui.advance(300ms);
        ASSERT_TRUE(waitFor(ui, [&] { return dial->inputT9().bInitSuccess() && !dial->inputT9().bIniting(); }));
    }
    void TearDown() override {
        if (callingView(ui)) {
            if (auto* end = ui.findNamed("calling.end")) (void)ui.tap(end);
            ui.advance(2s);
        }
    }

    void type(const std::string& digits) {
        for (char key : digits) ASSERT_TRUE(ui.tap(ui.named(std::string("dial.key") + key)));
    }
    void tapRow(int row) {
        TableView* table = dial->utv();
        TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ui.tap(cell->contentView()));
    }
    // The request URI's user of the one INVITE the operator received.
    std::string invitedUser() {
        if (!inviteSent()) return "<no INVITE>";
        const auto invites = harness.server().requests("INVITE");
        const std::string& text = invites.front().text;
        const auto start = text.find("sip:");
        const auto end = text.find('@', start);
        return start == std::string::npos || end == std::string::npos ? text : text.substr(start + 4, end - start - 4);
    }

    FakeAddressBook book;
    SeededBook seeded;
    RecordingDialShell dialShell{std::make_shared<ShellState>()};
    std::shared_ptr<DialViewController> dial;
    std::shared_ptr<NavigationController> stack;
};

TEST_F(DialCallTest, TheTypedNumberIsCalledDirectly) {
    ASSERT_NO_FATAL_FAILURE(type("12345"));
    dial->dialNumber();  // the shell's call button
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().callNum(), "12345");
    EXPECT_EQ(CallWrapper::share().nameStr(), "12345") << "no contact has it";
    EXPECT_EQ(CallWrapper::share().recordID(), -9999);
    EXPECT_EQ(invitedUser(), "12345");
}

TEST_F(DialCallTest, AShortNumberNeverReachesTheOperator) {
    ASSERT_NO_FATAL_FAILURE(type("1234"));
    dial->dialNumber();
    ui.advance(2s);
    EXPECT_NE(platform::ui::AlertView::visibleAlert(), nullptr);
    EXPECT_EQ(callingView(ui), nullptr);
    EXPECT_TRUE(harness.server().requests().empty());
}

TEST_F(DialCallTest, ARowMatchedByNumberCallsThatNumber) {
    ASSERT_NO_FATAL_FAILURE(type("138"));
    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().callNum(), "13800138000");
    EXPECT_EQ(CallWrapper::share().nameStr(), "张三");
    EXPECT_EQ(CallWrapper::share().recordID(), seeded.zhangSan);
    EXPECT_EQ(invitedUser(), "013800138000");
}

struct SecondNumberCase {
    const char* name;
    const char* homeLabel;
};

class DialCallSecondNumberTest : public DialCallTest, public ::testing::WithParamInterface<SecondNumberCase> {};

TEST_P(DialCallSecondNumberTest, ANameMatchOffersBothNumbersAndCallsTheOneChosen) {
    {
        // Anna's home number under the label of this case.
        platform::AddressBookAuthorization::setStatus(platform::AddressBookAuthorization::Authorized);
        auto handle = platform::AddressBook::create();
        auto anna = handle->personWithId(seeded.anna);
        anna->phones[1].label = GetParam().homeLabel;
        ASSERT_TRUE(handle->save());
        ASSERT_TRUE(waitFor(ui, [&] {
            auto store = ContactDataCollection::share();
            auto person = store && store->addressBook() ? store->addressBook()->personWithId(seeded.anna) : nullptr;
            return person && person->phones.size() == 2 && person->phones[1].label == GetParam().homeLabel;
        }));
    }
    ASSERT_NO_FATAL_FAILURE(type("2"));
    ASSERT_NO_FATAL_FAILURE(tapRow(0));  // Anna by her initial
    ui.advance(500ms);
    EXPECT_EQ(callingView(ui), nullptr);
    auto* sheet = ui.findType<ActionSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "拨打电话 Anna");
    EXPECT_EQ(sheet->tag(), 16);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "移动电话  13912345678");
    const std::string second = sheet->buttonTitleAtIndex(1);
    EXPECT_EQ(second.substr(second.size() - 13), "  02066668888");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
    ui.savePng("number_sheet");
    ASSERT_TRUE(ui.tap(ui.button(second)));
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().callNum(), "02066668888");
    EXPECT_EQ(CallWrapper::share().nameStr(), "Anna");
    EXPECT_EQ(invitedUser(), "02066668888");
}

INSTANTIATE_TEST_SUITE_P(Labels, DialCallSecondNumberTest,
                         ::testing::Values(SecondNumberCase{"home", "<Home>"},
                                           SecondNumberCase{"label_with_two_blanks", "家里  座机"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialCallTest, TheCustomerServiceNumberIsNamedSo) {
    CommonFunc::SetLocalDataString(std::string("4008001234"), "customserver_phone");
    ASSERT_NO_FATAL_FAILURE(type("4008001234"));
    dial->dialNumber();
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().nameStr(), localized("app_help_phone_name"));
    EXPECT_EQ(invitedUser(), "4008001234");
}

}  // namespace
}  // namespace netphone::test
