#include "app/BuiltScreens.h"

#include "account/AccountScreenFactory.h"
#include "account/LoginWindow.h"
#include "app/AppAccountShell.h"
#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "dial/call/CallServices.h"
#include "more/ServiceTermsViewController.h"

void installBuiltScreens() {
    static AppAccountShell accountShell;
    AccountShell::setShared(&accountShell);
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(); };

    // The in-call screen reaches the shell through these; the dial tab, the More tab, the
    // contacts list and report upload add theirs when they are built.
    CallServices& calls = CallServices::shared();
    calls.selectTab = [](int tab) {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
    };
    calls.selectRechargeTabButton = [] {
        const auto bar = CustomTabBar::shareCustomTabBar();
        if (bar && bar->buttons().size() > 3) bar->selectedTab(*bar->buttons()[3]);
    };
    calls.startPing = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->startPing();
    };

    AccountScreenFactory::setServiceTermsMaker(
        [](bool customNavigation) { return ServiceTermsViewController::make(customNavigation); });
}
