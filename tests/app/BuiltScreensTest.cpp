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
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/calllog/CallListViewContoller.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QPointer>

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

}  // namespace
