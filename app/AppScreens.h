#pragma once
// Where the shell gets the root screens of its tabs and of the registration window. Each
// defaults to a PlaceholderViewController named after the screen; the issue that builds a
// screen sets its maker here (the program does so before the launch, tests as they need).
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

struct AppScreens {
    using Maker = std::function<std::shared_ptr<platform::ui::ViewController>()>;

    Maker dial;          // DialViewController, tab 0, in a navigation stack
    Maker callList;      // CallListViewContoller, tab 1, in a navigation stack
    Maker contacts;      // AddresslistViewController (style 0), tab 2, in a navigation stack
    Maker recharge;      // RechargeMoneyListViewController shareInstance, tab 3
    Maker more;          // MoreViewController share, tab 4
    Maker registration;  // RegisterViewController, the registration window's root; the maker
                         // sets it to draw its own navigation bar

    static AppScreens& shared();
    // Back to the placeholders (tests).
    static void reset();
};
