// The shell with the screens that are built: the registration window holds the account
// issue's registration screen, which reaches the shell through AccountShell, and closing it
// after a login leaves the main window key.
#include "tests/app/AppTestFixture.h"

#include "account/AccountShell.h"
#include "account/LoginWindow.h"
#include "account/RegisterViewController.h"
#include "app/BuiltScreens.h"
#include "app/CustomTabBar.h"
#include "app/LaunchSettings.h"
#include "Common/ContactDataCollection.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/pad/DialViewController.h"
#include "dial/t9/T9SearchEngine.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeAddressBook.h"

#include <QPointer>
#include <chrono>
#include <thread>

namespace {

using namespace platform::ui;

TEST_F(AppTest, TheRegistrationWindowHoldsTheRegistrationScreenThatReachesTheShell) {
    installBuiltScreens();
    markFirstRunDone();
    auto& app = launch();
    QPointer<Window> registration = app.registrationWindow();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->windowLevel(), Window::kLevelNormal);
    EXPECT_TRUE(registration->isKeyWindow());
    auto screen = LoginWindow::registerScreen(registration);
    ASSERT_NE(screen, nullptr);
    auto* stack = dynamic_cast<NavigationController*>(registration->rootViewController());
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(stack->navigationBar()->backgroundImage().size(), (Size{320, 44}));
    ui.savePng("registration");

    AccountShell* shell = AccountShell::shared();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->mainWindow(), app.window());
    EXPECT_TRUE(shell->bUploadMacFlag());
    bool settled = false;
    shell->whenUploadMacSettled([&] { settled = true; });
    ui.drain();
    EXPECT_TRUE(settled) << "settled from the launch on";

    // What a successful login does.
    LoginWindow::close(*screen);
    ui.drain();
    EXPECT_FALSE(registration);
    EXPECT_TRUE(app.window()->isKeyWindow());
    EXPECT_NE(ui.findNamed("dial.sheet"), nullptr) << "the dial tab is the built one";
}

TEST_F(AppTest, TheUploadSettledCallbacksWaitForTheFlag) {
    auto& app = launch();
    app.setBUploadMacFlag(false);
    int settled = 0;
    app.whenUploadMacSettled([&] { ++settled; });
    app.whenUploadMacSettled([&] { ++settled; });
    ui.drain();
    EXPECT_EQ(settled, 0);
    app.setBUploadMacFlag(true);
    ui.drain();
    EXPECT_EQ(settled, 2);
    app.setBUploadMacFlag(true);
    ui.drain();
    EXPECT_EQ(settled, 2) << "each runs once";
}

TEST_F(AppTest, TheCallLogIsTabOnesRootAndClearingItHidesTheTabsBadge) {
    installBuiltScreens();
    markFirstRunDone();
    CommonFunc::SetLocalDataBoolen(true, "favourable_info_read");
    storeCredentials("10001", "123456");
    launch();
    auto& log = DB_CallContacts::instance();
    ASSERT_TRUE(log.createCallContactFromAddressString("13800138000", "北京", 4, "00:30", -9999));
    ASSERT_TRUE(log.createCallContactFromAddressString("13900139000", "", 3, "00:00", -9999));
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab1")));
    ui.advance(std::chrono::milliseconds(400));
    auto* callList = dynamic_cast<CallListViewContoller*>(tabStack(1)->topViewController());
    ASSERT_NE(callList, nullptr);
    EXPECT_EQ(callList->callArray().size(), 2u);
    ui.savePng("call_log_tab");

    CustomTabBar::shareCustomTabBar()->setBadgeValue(2, 1);
    ASSERT_TRUE(ui.tap(ui.button("清除")));
    ui.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(ui.tap(ui.button("清除最近所有通话")));
    ui.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(callList->callArray().empty());
    EXPECT_TRUE(log.getCallContact().value_or(std::vector<CallRecord>{{}}).empty());
    EXPECT_TRUE(ui.findTag(CustomTabBar::kBadgeTagBase + 1)->hidden());
}

TEST_F(AppTest, TheDialTabTypesSearchesAndSwitchesTheShellToItsCallButtons) {
    using namespace std::chrono_literals;
    netphone::test::FakeAddressBook book;
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    book.add(netphone::test::FakeAddressBook::person("三", "张", {"13800138000"}));
    installBuiltScreens();
    markFirstRunDone();
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
    storeCredentials("10001", "123456");
    launch();
    auto dial = DialViewController::share();
    ASSERT_NE(dial, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!dial->inputT9().bInitSuccess() || dial->inputT9().bIniting()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first search build never ended";
        ui.drain();
        std::this_thread::sleep_for(5ms);
    }
    ui.advance(500ms);
    ui.savePng("dial_tab");
    auto* call = ui.named("tabshell.call");
    EXPECT_FALSE(ui.tappable(call));
    for (const char* key : {"dial.key1", "dial.key3", "dial.key8"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    EXPECT_EQ(dial->t9result().size(), 1u);
    EXPECT_TRUE(ui.tappable(call));
    EXPECT_FALSE(ui.tappable(ui.named("tabshell.tab2"))) << "tabs 1-4 are covered while typing";
    ui.savePng("dial_typing");
    ASSERT_TRUE(ui.tap(ui.named("tabshell.addContact")));
    ui.drain();
    ASSERT_NE(AlertView::visibleAlert(), nullptr) << "the number lists a contact";
    EXPECT_EQ(AlertView::visibleAlert()->message(), platform::Bundle::main().localizedStringForKey("has_person"));
    AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    ui.advance(500ms);
    ASSERT_TRUE(ui.longPress(ui.named("dial.delete"), 600ms));
    EXPECT_FALSE(ui.tappable(call));
    EXPECT_TRUE(ui.tappable(ui.named("tabshell.tab2")));

    // A second tap on the dial tab slides the pad away, a third brings it back.
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab0")));
    ui.advance(500ms);
    EXPECT_EQ(ui.findNamed("dial.sheet"), nullptr);
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab0")));
    ui.advance(500ms);
    EXPECT_NE(ui.findNamed("dial.sheet"), nullptr);
    platform::AlertPresenter::setShared(nullptr);
}

}  // namespace
