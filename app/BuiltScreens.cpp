#include "app/BuiltScreens.h"

#include "account/AccountManagerViewController.h"
#include "account/AccountScreenFactory.h"
#include "account/AccountSettingViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginWindow.h"
#include "account/ModifyPWDViewController.h"
#include "account/QueryTheBalanceViewController.h"
#include "account/RegisterViewController.h"
#include "app/AppAccountShell.h"
#include "app/AppScreens.h"
#include "app/CallWiring.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/RechargeTabWiring.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactsShell.h"
#include "contacts/ContactManagerViewController.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListViewContoller.h"
#include "more/MoreServices.h"
#include "more/MoreViewController.h"
#include "dial/pad/DialTabServices.h"
#include "dial/pad/DialViewController.h"
#include "more/ServiceTermsViewController.h"
#include "more/WebsiteViewController.h"
#include "platform/ui/NavigationBar.h"
#include "Net/BugReportController.h"
#include "platform/ui/NavigationController.h"
#include "recharge/FavourableInfoViewController.h"
#include "recharge/PromoGridViewController.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/WalletViewController.h"
#include "platform/ui/Window.h"

namespace {

void selectTab(int tab) {
    if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
}

// The login window a logout opens: the registration screen has pushed the login form.
void openLoginWindowAfterLogout() {
    platform::ui::Window* window = LoginWindow::open();
    auto* stack = dynamic_cast<platform::ui::NavigationController*>(window->rootViewController());
    if (stack) {
        stack->setTintColor(platform::ui::Color::rgb(58, 58, 58));
        stack->navigationBar()->setBackgroundImage(DalmoClientAppDelegate::transformToSize({320, 44}));
    }
    if (auto registration = LoginWindow::registerScreen(window)) registration->clickLogin();
}

void installMoreTab() {
    AppScreens::shared().more = [] { return MoreViewController::share(); };
    AppScreens::shared().morePage = [](int page) { MoreViewController::share()->jumpPageForPush(page); };

    MoreServices& more = MoreServices::shared();
    more.screens["QueryTheBalanceViewController"] = [] { return std::make_shared<QueryTheBalanceViewController>(); };
    more.screens["AccountManagerViewController"] = [] { return AccountManagerViewController::make(); };
    more.screens["AccountSettingViewController"] = [] { return std::make_shared<AccountSettingViewController>(); };
    more.screens["ModifyPWDViewController"] = [] { return std::make_shared<ModifyPWDViewController>(); };
    more.screens["FavourableInfoViewController"] = [] {
        return std::make_shared<FavourableInfoViewController>(selectTab);
    };
    more.screens["WalletViewController"] = [] { return makeWalletScreen(); };
    more.screens["PromoGridViewController"] = [] { return std::make_shared<PromoGridViewController>(); };
    more.screens["ContactManagerViewController"] = [] { return std::make_shared<ContactManagerViewController>(); };
    more.selectTab = selectTab;
    more.displayUpdateView = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->displayUpdateView();
    };
    more.clearDialNumber = [] { appCallLinks().clearDialNumber(); };
    more.openLoginWindow = openLoginWindowAfterLogout;
    more.restoreMainWindow = [] {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        if (app && app->window()) app->window()->makeKeyAndVisible();
    };
    more.startToConnect = [](const std::string& number, const std::string& name, int callType, int recordId) {
        CallWrapper::share().startToConnect(number, name, callType, recordId);
    };
}

}  // namespace

namespace {

// The dial tab reaches the tab shell and the launch through these.
void fillDialTabServices() {
    DialTabServices& dial = DialTabServices::shared();
    auto withBar = [](auto action) {
        return [action](auto... args) {
            if (const auto bar = CustomTabBar::shareCustomTabBar()) action(*bar, args...);
        };
    };
    dial.hideTabButtons = withBar([](CustomTabBar& bar) { bar.hideTabButtons(); });
    dial.showTabButtons = withBar([](CustomTabBar& bar) { bar.showTabButtons(); });
    dial.showDailButton = withBar([](CustomTabBar& bar) { bar.showDailButton(); });
    dial.hideDailButton = withBar([](CustomTabBar& bar) { bar.hideDailButton(); });
    dial.setBadgeImage = withBar([](CustomTabBar& bar, int tab, bool show) { bar.setBadgeImage(tab, show); });
    dial.changeButtonImage = withBar([](CustomTabBar& bar, bool selected) { bar.changeButtonImage(selected); });
    dial.whenAddressListReady = [](std::function<void()> ready) {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) {
            app->addressListReadiness().whenFinished(std::move(ready));
        } else {
            ready();
        }
    };
    dial.mccCountry = [] {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        return app ? app->mccCountry() : 0;
    };
    dial.makeContactDetail = [](int recordId) { return appCallLinks().makeContactDetail(recordId); };
    dial.makeContactPicker = [](const std::string& number, std::function<void()> finished) {
        return appCallLinks().makeContactPicker(number, std::move(finished));
    };
}

}  // namespace

void installBuiltScreens() {
    static AppAccountShell accountShell;
    AccountShell::setShared(&accountShell);
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(); };

    AppScreens::shared().dial = [] { return DialViewController::make(&appCallLinks()); };
    fillDialTabServices();

    // The call entry and every screen of a call reach the shell, the other tabs and the
    // servers through the application's call links; the call log and its detail too.
    installCallEntry();
    AppScreens::shared().callList = [] {
        AppCallLinks& links = appCallLinks();
        return std::make_shared<CallListViewContoller>(&links, &links, &links);
    };
    AppScreens::shared().dealWithAutoBackup = [] { ContactManagerViewController::dealWithAutoBackup(); };

    // The recharge tab with its purchase; what the recharge screens ask of the shell is wired
    // where they are made (RechargeTabWiring).
    AppScreens::shared().recharge = [] { return makeRechargeTab(); };
    // The contacts tab (its list in the in-call overlay and as the adding picker come from
    // the call links).
    AppScreens::shared().contacts = [] { return std::make_shared<AddresslistViewController>(0, &appCallLinks()); };
    ContactsShell::shared().waitForAddressListData = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->waitForAddressListData();
    };
    // The contacts tab's 备份 and the More tab's 通讯录备份 open a new backup screen each.
    ContactsShell::shared().makeContactManager = [] { return std::make_shared<ContactManagerViewController>(); };

    AccountScreenFactory::setServiceTermsMaker(
        [](bool customNavigation) { return ServiceTermsViewController::make(customNavigation); });
    AccountScreenFactory::setFindPasswordMaker([](bool chooseCountry, bool customNavigation) {
        return FindMyPassWordViewController::make(chooseCountry, customNavigation);
    });
    // The balance screen's "资费说明".
    AccountScreenFactory::setWebsiteMaker([](const std::string& url, const std::string& title) {
        return std::make_shared<WebsiteViewController>(url, title);
    });

    installMoreTab();
}

void releaseBuiltScreens() {
    MoreViewController::resetShare();
    RechargeMoneyListViewController::resetShareInstance();
}
