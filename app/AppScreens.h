#pragma once
// Where the shell gets the root screens of its tabs and of the registration window. Each
// defaults to a PlaceholderViewController named after the screen; installBuiltScreens() sets the
// maker of every screen that is built (the program does so before the launch, tests as they need).
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>

struct AppScreens {
    using Maker = std::function<std::shared_ptr<platform::ui::ViewController>()>;

    Maker dial;          // DialViewController, tab 0, in a navigation stack
    Maker callList;      // CallListViewContoller, tab 1, in a navigation stack
    Maker contacts;      // AddresslistViewController (style 0), tab 2, in a navigation stack
    Maker recharge;      // RechargeMoneyListViewController shareInstance, tab 3
    Maker more;          // MoreViewController share, tab 4
    // Opens the registration window (the screen's size, normal level, key and visible) with
    // RegisterViewController at the root of a stack whose bar is hidden; the screen owns it.
    std::function<platform::ui::Window*()> openRegistrationWindow;
    // A push notification's page of the More tab (1 to 15); empty: nothing opens.
    std::function<void(int page)> morePage;
    // The activation's automatic contact backup (ContactManagerViewController's worker), run
    // on the main loop; without it the step is skipped.
    std::function<void()> dealWithAutoBackup;

    static AppScreens& shared();
    // Back to the placeholders (tests).
    static void reset();
};
