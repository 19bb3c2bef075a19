// Calls from the dial tab against the local operator: the typed number through the shell's
// call button, a row matched by number, a row of a person with two numbers through the number
// sheet (also when a label holds two blanks), the customer-service name, and a short number
// that never reaches the operator; a direct call ended after the free trial's end, wherever
// that end went while the banner was out of sight, also whole minutes before the hang-up.
#include "Common/ContactDataCollection.h"
#include "dial/call/FreeTrialOffer.h"
#include "dial/pad/ExplainView.h"
#include "dial/pad/SwitchDisplayable.h"
#include "dial/pad/PhoneNumberActionSheet.h"
#include "dial/t9/T9SearchEngine.h"
#include "platform/foundation/Clock.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/dial/pad/DialTabFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

class DialCallTest : public DirectCallTest {
protected:
    void SetUp() override {
        DirectCallTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openDialTab());
    }
    void openDialTab() {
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

// On a desktop the keyboard dials: typed digits, Backspace, then Enter places the call as the
// shell's call button does; the call's window then covers the pad, which takes no more keys.
TEST_F(DialCallTest, TheKeyboardTypesTheNumberAndEnterCallsIt) {
    ui.pressKeys("123456");
    ui.pressKey(Qt::Key_Backspace);
    ui.pressKey(Qt::Key_Return);
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().callNum(), "12345");
    EXPECT_EQ(invitedUser(), "12345");
    ui.pressKeys("9");
    EXPECT_EQ(dial->dialSheetViewController()->numberUL()->text(), "12345") << "a digit";
    ui.pressKey(Qt::Key_Backspace);
    EXPECT_EQ(dial->dialSheetViewController()->numberUL()->text(), "12345") << "Backspace";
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

TEST_F(DialCallTest, TheNumberSheetNamesAWesternNameAsTheRowDoes) {
    ASSERT_NO_FATAL_FAILURE(type("9264"));  // W-a-n-g
    book.add({FakeAddressBook::person("Alice", "Wang", {"15012345678", "15087654321"})});
    ASSERT_TRUE(waitFor(ui, [&] { return dial->t9result().size() == 1; }));
    ui.drain();
    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    ui.advance(500ms);
    EXPECT_EQ(callingView(ui), nullptr);
    auto* sheet = ui.findType<ActionSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "拨打电话 Wang Alice");
    ASSERT_EQ(sheet->numberOfButtons(), 3);
}

TEST_F(DialCallTest, TheCustomerServiceNumberIsNamedSo) {
    CommonFunc::SetLocalDataString(std::string("4008001234"), "customserver_phone");
    ASSERT_NO_FATAL_FAILURE(type("4008001234"));
    dial->dialNumber();
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(CallWrapper::share().nameStr(), localized("app_help_phone_name"));
    EXPECT_EQ(invitedUser(), "4008001234");
}

// --- The trial's end while the banner is out of sight ---------------------------------------

struct TrialEndCase {
    const char* name;
    // Before the tab first shows, as the program starts.
    std::function<void()> beforeTheTab;
    // While a number is typed, which takes the banner out of sight.
    std::function<void(UiDriver&, Window&)> whileOutOfSight;
    // During the call, right before it is hung up; nothing when empty.
    std::function<void(UiDriver&, Window&)> justBeforeHangUp = {};
};

// The calendar time of the test driver's clock, which the test moves and steps; the
// monotonic time of the system, as the call's stack has it in the other call tests.
class DriverCalendarClock : public platform::Clock {
public:
    explicit DriverCalendarClock(std::shared_ptr<platform::ManualClock> driver) : driver_(std::move(driver)) {}
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return driver_->wallNow(); }

private:
    std::shared_ptr<platform::ManualClock> driver_;
};

class DialCallAfterTheTrialTest : public DialCallTest, public ::testing::WithParamInterface<TrialEndCase> {
protected:
    void SetUp() override {
        DirectCallTest::SetUp();
        wallClockOnAWholeSecond(ui.clock());
        platform::Clock::setShared(std::make_shared<DriverCalendarClock>(ui.sharedClock()));
        GetParam().beforeTheTab();
        ASSERT_NO_FATAL_FAILURE(openDialTab());
    }
    void TearDown() override {
        DialCallTest::TearDown();
        platform::Clock::setShared(nullptr);
    }
};

TEST_P(DialCallAfterTheTrialTest, ADirectCallEndsWithoutTheTrialsSummaryAndTheTrialIsCleared) {
    ASSERT_NO_FATAL_FAILURE(type("12345"));
    ASSERT_EQ(dial->explainView()->superview(), nullptr) << "the banner is out of sight";
    ui.advance(2s);  // past the step already due: the banner now waits for the end
    GetParam().whileOutOfSight(ui, *appWindow);
    dial->dialNumber();
    ASSERT_TRUE(stateIs("直拨通话中")) << lineText(ui, "calling.state");
    ASSERT_EQ(harness.awaitAnsweredCall(), "");
    ui.advance(61s);
    if (GetParam().justBeforeHangUp) GetParam().justBeforeHangUp(ui, *appWindow);
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(500ms);
    ui.advance(500ms);
    EXPECT_EQ(visibleAlert(), nullptr) << visibleAlert()->message();
    EXPECT_TRUE(screenGone());
    for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) EXPECT_EQ(setting(key), "") << key;

    // The typed number deleted, the banner shows the regular picture alone.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ui.tap(ui.named("dial.delete")));
    ExplainView* banner = dial->explainView();
    ASSERT_EQ(banner->superview(), dial->view());
    EXPECT_EQ(banner->imageCentral()->image().name(), ExplainView::kRegularImage);
    EXPECT_TRUE(banner->labelDate()->hidden());
    EXPECT_FALSE(banner->countdownRunning());
}

// The application delegate's refresh after a configuration is stored: the banner with the
// tag, looked for in the key window.
void refreshTheBannerAsTheDelegateDoes(Window& keyWindow) {
    if (auto* banner = dynamic_cast<SwitchDisplayable*>(keyWindow.viewWithTag(SwitchDisplayable::kFreeTrialBannerTag))) {
        banner->displaySwitchView();
    }
}

INSTANTIATE_TEST_SUITE_P(
    TrialEnds, DialCallAfterTheTrialTest,
    ::testing::Values(
        TrialEndCase{"moved_earlier_by_a_later_configuration", [] { storeTrial(stampIn(10min)); },
                     [](UiDriver&, Window& keyWindow) {
                         storeTrial(stampIn(30s));
                         refreshTheBannerAsTheDelegateDoes(keyWindow);  // out of the view: not found
                     }},
        TrialEndCase{"calendar_clock_stepped_past_the_end", [] { storeTrial(stampIn(2min)); },
                     [](UiDriver& ui, Window&) {
                         // The machine slept: the calendar clock moved on, the monotonic one stood.
                         ui.clock().setWallTime(ui.clock().wallNow() + 5min);
                     }},
        TrialEndCase{"started_after_the_end", [] { storeTrial(stampIn(-90s)); }, [](UiDriver&, Window&) {}},
        // Whole minutes past the end: the countdown's step would still take one more step there,
        // but no step follows the end of a call.
        TrialEndCase{"moved_to_a_whole_minute_before_the_hang_up", [] { storeTrial(stampIn(10min)); },
                     [](UiDriver&, Window&) {},
                     [](UiDriver& ui, Window& keyWindow) {
                         // The stamp keeps whole seconds: the calendar on one puts the hang-up
                         // exactly a minute past the end.
                         ui.clock().setWallTime(std::chrono::ceil<std::chrono::seconds>(ui.clock().wallNow()));
                         storeTrial(stampIn(-1min));
                         refreshTheBannerAsTheDelegateDoes(keyWindow);  // out of the view: not found
                     }},
        TrialEndCase{"calendar_clock_two_whole_minutes_past_the_end", [] { storeTrial(stampIn(2min)); },
                     [](UiDriver&, Window&) {},
                     [](UiDriver& ui, Window&) { ui.clock().setWallTime(*FreeTrialOffer::end() + 2min); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace netphone::test
