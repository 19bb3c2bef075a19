// The shell with the screens that are built: the registration window holds the account
// issue's registration screen, which reaches the shell through AccountShell, and closing it
// after a login leaves the main window key.
#include "tests/app/AppTestFixture.h"

#include "account/AccountShell.h"
#include "account/LoginWindow.h"
#include "account/RegisterViewController.h"
#include "app/BuiltScreens.h"
#include "app/LaunchSettings.h"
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
    EXPECT_NE(ui.findLabel("DialViewController"), nullptr);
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

}  // namespace
