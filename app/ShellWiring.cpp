// What the tab shell and the application delegate answer to the screens. Each looks the shell
// up when asked: the screens are made before the tab bar exists, and a test may run a screen
// with no delegate at all (then the store counts as complete and the SIM as of no country).
#include "app/TabWiring.h"

#include "app/AppAccountShell.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "dial/pad/DialModeButtons.h"
#include "dial/pad/DialViewController.h"
#include "dial/pad/SimCountry.h"
#include "more/MainWindowRestoring.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "screens/ContactStoreReadiness.h"
#include "screens/DialNumberReset.h"
#include "screens/TabBadges.h"
#include "screens/TabSwitching.h"

namespace {

// The action runs only when shareCustomTabBar returns a bar, so calls made before the tab bar
// exists do nothing.
template <class Action>
void withTabBar(Action action) {
    if (const auto bar = CustomTabBar::shareCustomTabBar()) action(*bar);
}

class ShellTabSwitching : public TabSwitching {
public:
    void selectTab(int tab) override {
        // Without an application delegate the tab switch does nothing.
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
    }
    void selectRechargeTabButton() override {
        withTabBar([](CustomTabBar& bar) {
            // The recharge button is the fourth button; with fewer than four buttons nothing is
            // selected.
            if (bar.buttons().size() > 3) bar.selectedTab(*bar.buttons()[3]);
        });
    }
};

// The badges go to the tab bar itself: the delegate's setBadgeValue does nothing.
class ShellTabBadges : public TabBadges {
public:
    void setBadgeValue(int value, int tabIndex) override {
        withTabBar([&](CustomTabBar& bar) { bar.setBadgeValue(value, tabIndex); });
    }
    void setBadgeImage(int tabIndex, bool show) override {
        withTabBar([&](CustomTabBar& bar) { bar.setBadgeImage(tabIndex, show); });
    }
};

class ShellDialModeButtons : public DialModeButtons {
public:
    void hideTabButtons() override { withTabBar([](CustomTabBar& bar) { bar.hideTabButtons(); }); }
    void showTabButtons() override { withTabBar([](CustomTabBar& bar) { bar.showTabButtons(); }); }
    void showDailButton() override { withTabBar([](CustomTabBar& bar) { bar.showDailButton(); }); }
    void hideDailButton() override { withTabBar([](CustomTabBar& bar) { bar.hideDailButton(); }); }
    // selected is captured by value; the bar's changeButtonImage does the image swap.
    void changeButtonImage(bool selected) override {
        withTabBar([selected](CustomTabBar& bar) { bar.changeButtonImage(selected); });
    }
};

class LaunchContactStore : public ContactStoreReadiness {
public:
    // With no delegate, ready runs at once on the calling thread, so the store counts as complete.
    void whenReady(std::function<void()> ready) override {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) {
            app->addressListReadiness().whenFinished(std::move(ready));
        } else {
            ready();
        }
    }
    void waitUntilReady() override {
        // Without a delegate this returns at once instead of waiting.
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->waitForAddressListData();
    }
};

class LaunchSimCountry : public SimCountry {
public:
    int mccCountry() override {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        // kOther stands in for the SIM country when no delegate exists.
        return app ? app->mccCountry() : kOther;
    }
};

class DialTabNumberReset : public DialNumberReset {
public:
    void clearDialNumber() override {
        // The number is cleared only when the dial screen already exists; otherwise there is
        // nothing to clear.
        if (auto dial = DialViewController::share()) dial->clearNumber();
    }
};

class DelegateMainWindow : public MainWindowRestoring {
public:
    void restoreMainWindow() override {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        // Both the delegate and its window must exist before the window is made key and visible.
        if (app && app->window()) app->window()->makeKeyAndVisible();
    }
};

}  // namespace

// Each accessor keeps its implementation in a function-local static, built on the first call and
// returned as the same object on every later call for the life of the program.
AccountShell& appAccountShell() {
    static AppAccountShell shell;
    return shell;
}

TabSwitching& appTabSwitching() {
    static ShellTabSwitching tabs;
    return tabs;
}

TabBadges& appTabBadges() {
    static ShellTabBadges badges;
    return badges;
}

DialModeButtons& appDialModeButtons() {
    static ShellDialModeButtons buttons;
    return buttons;
}

ContactStoreReadiness& appContactStore() {
    static LaunchContactStore store;
    return store;
}

SimCountry& appSimCountry() {
    static LaunchSimCountry country;
    return country;
}

DialNumberReset& appDialNumberReset() {
    static DialTabNumberReset reset;
    return reset;
}

MainWindowRestoring& appMainWindow() {
    static DelegateMainWindow mainWindow;
    return mainWindow;
}
