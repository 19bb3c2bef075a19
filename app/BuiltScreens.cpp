#include "app/BuiltScreens.h"

#include "account/AccountScreenFactory.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginWindow.h"
#include "app/AppScreens.h"
#include "app/CallWiring.h"
#include "app/MoreTabWiring.h"
#include "app/RechargeTabWiring.h"
#include "app/TabWiring.h"
#include "contacts/ContactsTabScreens.h"
#include "dial/calllog/CallListViewContoller.h"
#include "more/MoreViewController.h"
#include "more/ServiceTermsViewController.h"
#include "more/WebsiteViewController.h"
#include "recharge/RechargeMoneyListViewController.h"

void installBuiltScreens() {
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(&appAccountShell()); };

    installDialTab();

    // The call entry and every screen of a call reach the shell, the other tabs and the
    // servers through the application's call links; the call log and its detail too.
    installCallEntry();
    AppScreens::shared().callList = [] {
        return std::make_shared<CallListViewContoller>(&appCallLinks(), &appTabBadges(), &contactsTabScreens());
    };

    // The recharge tab with its purchase; what the recharge screens ask of the shell is wired
    // where they are made (RechargeTabWiring).
    AppScreens::shared().recharge = [] { return makeRechargeTab(); };
    // The contacts tab; the same list in its non-calling style inside the in-call overlay,
    // and in its adding style for the call log's "添加到现有联系人", come from its screens.
    installContactsTab();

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
