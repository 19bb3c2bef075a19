// The More tab, made with what it asks of the shell, the delegate, the dial tab, the call
// entry and the login window, and the screens of other folders its menu opens.
#include "account/AccountManagerViewController.h"
#include "account/AccountSettingViewController.h"
#include "account/LoginWindow.h"
#include "account/ModifyPWDViewController.h"
#include "account/QueryTheBalanceViewController.h"
#include "account/RegisterViewController.h"
#include "app/AppScreens.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/MoreTabWiring.h"
#include "app/RechargeTabWiring.h"
#include "app/TabWiring.h"
#include "contacts/ContactManagerViewController.h"
#include "dial/call/CallWrapper.h"
#include "more/CallEntry.h"
#include "more/LoginWindowOpening.h"
#include "more/MoreScreens.h"
#include "more/NewVersionPrompt.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "recharge/FavourableInfoViewController.h"
#include "recharge/PromoGridViewController.h"
#include "recharge/WalletViewController.h"
#include "screens/TabSwitching.h"

#include <functional>
#include <map>
#include <string>

namespace {

// Maps the class names the More menu asks for to factories. Names it does not know yield nullptr,
// which the caller must handle.
class OtherFoldersScreens : public MoreScreens {
public:
    using Maker = std::function<std::shared_ptr<platform::ui::ViewController>()>;

    OtherFoldersScreens() {
        // Each maker builds a new screen on every call. The account screens receive the shared
        // account shell by pointer.
        makers_["QueryTheBalanceViewController"] = [] { return std::make_shared<QueryTheBalanceViewController>(&appAccountShell()); };
        makers_["AccountManagerViewController"] = [] { return AccountManagerViewController::make(&appAccountShell()); };
        makers_["AccountSettingViewController"] = [] { return std::make_shared<AccountSettingViewController>(&appAccountShell()); };
        makers_["ModifyPWDViewController"] = [] { return std::make_shared<ModifyPWDViewController>(&appAccountShell()); };
        makers_["FavourableInfoViewController"] = [] {
            return std::make_shared<FavourableInfoViewController>(appTabSwitching());
        };
        // The wallet screen comes from the recharge tab's own factory rather than being
        // constructed here.
        makers_["WalletViewController"] = [] { return makeWalletScreen(); };
        makers_["PromoGridViewController"] = [] { return std::make_shared<PromoGridViewController>(); };
        // The More tab's 通讯录备份 opens a new backup screen each time.
        makers_["ContactManagerViewController"] = [] { return std::make_shared<ContactManagerViewController>(); };
    }

    std::shared_ptr<platform::ui::ViewController> makeScreen(const std::string& className) override {
        const auto found = makers_.find(className);
        // Uses find rather than operator[] so that an unknown name does not insert an empty Maker,
        // which would throw std::bad_function_call when called.
        return found == makers_.end() ? nullptr : found->second();
    }

private:
    std::map<std::string, Maker> makers_;
};

class DelegateNewVersionPrompt : public NewVersionPrompt {
public:
    void displayUpdateView() override {
        // When there is no application delegate, the request does nothing.
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->displayUpdateView();
    }
};

// The login window a logout opens: the registration screen has pushed the login form.
class LogoutLoginWindow : public LoginWindowOpening {
public:
    void openLoginWindow() override {
        // The login form is presented with the same account shell the account screens use.
        platform::ui::Window* window = LoginWindow::open(&appAccountShell());
        // If the root is not a navigation controller, the styling is skipped but the switch to the
        // login form is still tried.
        auto* stack = dynamic_cast<platform::ui::NavigationController*>(window->rootViewController());
        if (stack) {
            stack->setTintColor(platform::ui::Color::rgb(58, 58, 58));
            // The bar background is an image sized to the 320 by 44 bar.
            stack->navigationBar()->setBackgroundImage(DalmoClientAppDelegate::transformToSize({320, 44}));
        }
        // When the window has no registration screen, the window stays on whatever it shows first.
        if (auto registration = LoginWindow::registerScreen(window)) registration->clickLogin();
    }
};

class CallWrapperEntry : public CallEntry {
public:
    void startToConnect(const std::string& number, const std::string& name, int callType, int recordId) override {
        // Forwards to the process-wide call wrapper, so the More tab never holds a call object of
        // its own.
        CallWrapper::share().startToConnect(number, name, callType, recordId);
    }
};

}  // namespace

MoreScreens& moreTabScreens() {
    // A function-local static, built on the first call and reused for the rest of the run.
    static OtherFoldersScreens screens;
    return screens;
}

MoreViewController::Collaborators moreTabCollaborators() {
    // These prompt, window and call entries are statics too, so the objects handed to the tab last
    // for the whole run.
    static DelegateNewVersionPrompt newVersion;
    static LogoutLoginWindow loginWindow;
    static CallWrapperEntry callEntry;
    return {appTabSwitching(), appDialNumberReset(), newVersion, loginWindow, callEntry, moreTabScreens()};
}

std::shared_ptr<MoreViewController> moreTab() {
    // Reuses the tab made already, so repeated requests get one instance; only without one is a
    // new tab made.
    if (auto more = MoreViewController::share()) return more;
    return MoreViewController::make(moreTabCollaborators());
}

void installMoreTab() {
    AppScreens::shared().more = [] { return moreTab(); };
    // Page jumps go through moreTab, so a jump creates the tab if none exists yet.
    AppScreens::shared().morePage = [](int page) { moreTab()->jumpPageForPush(page); };
}
