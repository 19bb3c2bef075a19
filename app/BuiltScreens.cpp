#include "app/BuiltScreens.h"

#include "account/AccountScreenFactory.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginWindow.h"
#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/MoreTabWiring.h"
#include "app/TabWiring.h"
#include "contacts/ContactsTabScreens.h"
#include "dial/call/CallServices.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListViewContoller.h"
#include "more/CityCodeContactView.h"
#include "more/MoreViewController.h"
#include "dial/pad/DialViewController.h"
#include "more/ServiceTermsViewController.h"
#include "more/WebsiteViewController.h"
#include "platform/ui/NavigationBar.h"
#include "Net/BugReportController.h"
#include "platform/ui/NavigationController.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargePurchase.h"
#include "recharge/KYShareViewController.h"
#include "recharge/RechargeServices.h"
#include "recharge/SendSMSViewController.h"
#include "recharge/SelectPayTypeViewController.h"
#include "platform/ui/Window.h"

namespace {

void selectTab(int tab) {
    if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
}

// The area-code overlay tells the call entry through this once a code is saved.
class SaveBackToCallEntry : public CityCodeContactViewControllerDelegate {
public:
    void saveBackAction() override {
        if (saved) saved();
    }
    std::function<void()> saved;
};

// The in-call screen reaches the More tab and its area-code overlay through these.
void fillMoreTabCallServices() {
    CallServices& calls = CallServices::shared();
    calls.displaySwitchAccountWindow = [] { moreTab()->DisplaySwitchAccountWindow(); };
    calls.makeCityCodeView = [](const platform::ui::Rect& frame, std::function<void()> saved) -> platform::ui::View* {
        static SaveBackToCallEntry callEntry;
        callEntry.saved = std::move(saved);
        auto* overlay = new CityCodeContactView(frame, appMainWindow());
        overlay->setDelegate(&callEntry);
        return overlay;
    };
}

}  // namespace

void installBuiltScreens() {
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(&appAccountShell()); };

    installDialTab();

    // The in-call screen reaches the shell through these; the More tab, the contacts list
    // and report upload add theirs when they are built.
    CallServices& calls = CallServices::shared();
    calls.selectTab = selectTab;
    calls.selectRechargeTabButton = [] {
        const auto bar = CustomTabBar::shareCustomTabBar();
        if (bar && bar->buttons().size() > 3) bar->selectedTab(*bar->buttons()[3]);
    };
    calls.startPing = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->startPing();
    };
    calls.clearDialNumber = [] {
        if (auto dial = DialViewController::share()) dial->clearNumber();
    };
    calls.uploadReport = [] { BugReportController::instance().uploadReport(); };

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
    AppScreens::shared().recharge = [] {
        auto tab = RechargeMoneyListViewController::shareInstance();
        // The purchase handler lives from the tab's creation: it takes the store's unfinished
        // transactions and resends waiting receipts for the whole run.
        RechargePurchase::shared();
        return tab;
    };
    RechargeServices& recharge = RechargeServices::shared();
    recharge.isNeedReloadRechargeData = [] {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        return app && app->isNeedReloadRechargeData();
    };
    recharge.setIsNeedReloadRechargeData = [](bool flag) {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setIsNeedReloadRechargeData(flag);
    };
    recharge.selectTab = calls.selectTab;
    recharge.styleModalNavigation = [](platform::ui::NavigationController& stack) {
        stack.navigationBar()->setBackgroundImage(DalmoClientAppDelegate::transformToSize({320, 44}));
        stack.setTintColor(platform::ui::Color::rgb(58, 58, 58));
    };
    recharge.makePayTypeScreen = [] { return std::make_shared<SelectPayTypeViewController>(); };
    // The earn-credit screens share through the delegate's messaging-app hand-off, invite
    // through the SMS picker and post through the social composer.
    recharge.sendTextContent = [](const std::string& text) {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->sendTextContent(text);
    };
    recharge.sendNewsContent = [] {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->sendNewsContent();
    };
    recharge.makeSendSmsScreen = [] { return std::make_shared<SendSMSViewController>(); };
    recharge.makeShareComposer = [](int shareType, const std::string& title, const std::string& text) {
        auto composer = std::make_shared<KYShareViewController>();
        composer->setTitle(title);
        composer->setShareType(shareType);
        composer->setShareText(text);
        return composer;
    };
    recharge.startPurchase = [](const RechargeListNode& record) { RechargePurchase::shared()->buyProductWithRecord(record); };
    // The contacts tab, the same list in its non-calling style inside the in-call overlay,
    // and in its adding style for the call log's "添加到现有联系人".
    installContactsTab();
    calls.makeContactList = [] { return contactsTabScreens().makeContactList(); };
    calls.makeAddToContactList = [](const std::string& number) {
        return contactsTabScreens().makeAddToContactList(number);
    };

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
    fillMoreTabCallServices();
}

void releaseBuiltScreens() {
    MoreViewController::resetShare();
    RechargeMoneyListViewController::resetShareInstance();
}
