#include "app/BuiltScreens.h"

#include "account/AccountScreenFactory.h"
#include "account/LoginWindow.h"
#include "app/AppAccountShell.h"
#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactsShell.h"
#include "dial/call/CallServices.h"
#include "dial/calllog/CallListViewContoller.h"
#include "more/ServiceTermsViewController.h"
#include "platform/ui/NavigationController.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargeServices.h"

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

    AppScreens::shared().callList = [] { return std::make_shared<CallListViewContoller>(); };
    // The call log's badge goes to the tab bar itself: the delegate's setBadgeValue does nothing.
    calls.setBadgeValue = [](int value, int tabIndex) {
        if (const auto bar = CustomTabBar::shareCustomTabBar()) bar->setBadgeValue(value, tabIndex);
    };
    calls.tabShellView = []() -> platform::ui::View* {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        const auto navigation = app ? app->tabBarNavigation() : nullptr;
        return navigation ? navigation->view() : nullptr;
    };
    calls.setHiddenNavigation = [](bool hidden) {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        if (const auto navigation = app ? app->tabBarNavigation() : nullptr) navigation->setNavigationBarHidden(hidden);
    };

    // The recharge tab, and what the recharge screens ask of the shell.
    AppScreens::shared().recharge = [] { return RechargeMoneyListViewController::shareInstance(); };
    RechargeServices& recharge = RechargeServices::shared();
    recharge.isNeedReloadRechargeData = [] {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        return app && app->isNeedReloadRechargeData();
    };
    recharge.setIsNeedReloadRechargeData = [](bool flag) {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setIsNeedReloadRechargeData(flag);
    };
    recharge.selectTab = calls.selectTab;
    // The contacts tab, the same list in its non-calling style inside the in-call overlay,
    // and in its adding style for the call log's "添加到现有联系人".
    AppScreens::shared().contacts = [] { return std::make_shared<AddresslistViewController>(0); };
    calls.makeContactList = [] { return std::make_shared<AddresslistViewController>(1); };
    calls.makeAddToContactList = [](const std::string& number) {
        auto picker = std::make_shared<AddresslistViewController>(0);
        picker->view()->setBackgroundColor(platform::ui::Color::whiteColor());
        picker->setAllowsAddingToAddressBook(true);
        picker->setAddNumber(number);
        return std::static_pointer_cast<platform::ui::ViewController>(picker);
    };
    ContactsShell::shared().waitForAddressListData = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->waitForAddressListData();
    };

    AccountScreenFactory::setServiceTermsMaker(
        [](bool customNavigation) { return ServiceTermsViewController::make(customNavigation); });
}
