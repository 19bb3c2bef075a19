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
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/RechargeTabWiring.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactsShell.h"
#include "contacts/ContactManagerViewController.h"
#include "dial/call/CallServices.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListViewContoller.h"
#include "more/CityCodeContactView.h"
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

// The area-code overlay tells the call entry through this once a code is saved.
class SaveBackToCallEntry : public CityCodeContactViewControllerDelegate {
public:
    void saveBackAction() override {
        if (saved) saved();
    }
    std::function<void()> saved;
};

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
    more.clearDialNumber = [] {
        if (const auto& clear = CallServices::shared().clearDialNumber) clear();
    };
    more.openLoginWindow = openLoginWindowAfterLogout;
    more.restoreMainWindow = [] {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        if (app && app->window()) app->window()->makeKeyAndVisible();
    };
    more.startToConnect = [](const std::string& number, const std::string& name, int callType, int recordId) {
        CallWrapper::share().startToConnect(number, name, callType, recordId);
    };

    CallServices& calls = CallServices::shared();
    calls.displaySwitchAccountWindow = [] { MoreViewController::share()->DisplaySwitchAccountWindow(); };
    calls.makeCityCodeView = [](const platform::ui::Rect& frame, std::function<void()> saved) -> platform::ui::View* {
        static SaveBackToCallEntry callEntry;
        callEntry.saved = std::move(saved);
        auto* overlay = new CityCodeContactView(frame);
        overlay->setDelegate(&callEntry);
        return overlay;
    };
}

}  // namespace

namespace {

// The contacts list as the add-to-existing picker: a row opens the person with `number` added.
std::shared_ptr<AddresslistViewController> makeAddToContactPicker(const std::string& number) {
    auto picker = std::make_shared<AddresslistViewController>(0);
    picker->view()->setBackgroundColor(platform::ui::Color::whiteColor());
    picker->setAllowsAddingToAddressBook(true);
    picker->setAddNumber(number);
    return picker;
}

// Tells the dial tab that its picker closed. The picker holds its delegate weakly and only one
// picker is open at a time, so the last one made is kept here.
class PickerClosed : public AddresslistViewControllerProtocal {
public:
    explicit PickerClosed(std::function<void()> closed) : closed_(std::move(closed)) {}
    void dismissWithAddSuccessFlag(bool, AddresslistViewController& picker) override {
        picker.setDelegate({});
        if (closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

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
    dial.makeContactDetail = [](int recordId) -> std::shared_ptr<platform::ui::ViewController> {
        auto detail = std::make_shared<ContactDetailViewController>(recordId, std::nullopt, 0);
        detail->setViewType(0);
        return detail;
    };
    dial.makeContactPicker = [](const std::string& number,
                                std::function<void()> finished) -> std::shared_ptr<platform::ui::ViewController> {
        static std::shared_ptr<PickerClosed> lastPickerClosed;
        lastPickerClosed = std::make_shared<PickerClosed>(std::move(finished));
        auto picker = makeAddToContactPicker(number);
        picker->setDelegate(lastPickerClosed);
        return picker;
    };
}

}  // namespace

void installBuiltScreens() {
    static AppAccountShell accountShell;
    AccountShell::setShared(&accountShell);
    AppScreens::shared().openRegistrationWindow = [] { return LoginWindow::open(); };

    AppScreens::shared().dial = [] { return DialViewController::make(); };
    fillDialTabServices();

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
    AppScreens::shared().dealWithAutoBackup = [] { ContactManagerViewController::dealWithAutoBackup(); };

    // The recharge tab with its purchase; what the recharge screens ask of the shell is wired
    // where they are made (RechargeTabWiring).
    AppScreens::shared().recharge = [] { return makeRechargeTab(); };
    // The contacts tab, the same list in its non-calling style inside the in-call overlay,
    // and in its adding style for the call log's "添加到现有联系人".
    AppScreens::shared().contacts = [] { return std::make_shared<AddresslistViewController>(0); };
    calls.makeContactList = [] { return std::make_shared<AddresslistViewController>(1); };
    // The call log detail is not told the outcome: the picker closes itself.
    calls.makeAddToContactList = [](const std::string& number) -> std::shared_ptr<platform::ui::ViewController> {
        return makeAddToContactPicker(number);
    };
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
