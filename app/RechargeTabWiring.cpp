/*
 * Joins the recharge screens to the application delegate and to each other through small route
 * objects kept in one static that lasts the whole process. Each route either forwards to the
 * delegate when one exists, or makes a screen. makeRechargeTab reuses the tab's shared instance
 * and its purchase model. It makes a new purchase over that model when none exists or the existing
 * one wraps another model, and builds the tab only when none exists. makeWalletScreen gives the
 * wallet the sharing, composer, SMS and bar routes.
 */
#include "app/RechargeTabWiring.h"

#include "app/DalmoClientAppDelegate.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "recharge/KYShareViewController.h"
#include "recharge/MessagingAppSharing.h"
#include "recharge/ModalNavigationStyle.h"
#include "recharge/PurchaseStarting.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargePurchase.h"
#include "recharge/RechargePurchaseModel.h"
#include "recharge/RechargeReloadFlag.h"
#include "recharge/RechargeTabScreens.h"
#include "recharge/SelectPayTypeViewController.h"
#include "recharge/SendSMSViewController.h"
#include "recharge/ShareComposerScreens.h"
#include "recharge/SmsInviteScreens.h"
#include "recharge/WalletViewController.h"

namespace {

// The delegate's flag; without a delegate no reload is pending.
class DelegateReloadFlag : public RechargeReloadFlag {
public:
    bool isNeedReloadRechargeData() override {
        DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
        return app && app->isNeedReloadRechargeData();
    }
    void setIsNeedReloadRechargeData(bool flag) override {
        // Without a delegate the flag is dropped, so a later read gives false.
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setIsNeedReloadRechargeData(flag);
    }
};

class RechargeTabMakers : public RechargeTabScreens {
public:
    std::shared_ptr<platform::ui::ViewController> makePayTypeScreen() override {
        return std::make_shared<SelectPayTypeViewController>();
    }
    // Nothing in this system opens the tab's tariff entry.
    std::shared_ptr<platform::ui::ViewController> makeTariffScreen() override { return nullptr; }
};

// The tab's choice goes to the purchase made with it.
class PurchaseOfTheRun : public PurchaseStarting {
public:
    void startPurchase(const RechargeListNode& record) override {
        // The purchase is held weakly: once it is gone, a chosen record is ignored.
        if (auto made = purchase.lock()) made->buyProductWithRecord(record);
    }
    std::weak_ptr<RechargePurchase> purchase;
};

// The earn-credit screens share through the delegate's messaging-app hand-off.
class DelegateMessagingShare : public MessagingAppSharing {
public:
    void sendTextContent(const std::string& text) override {
        // With no delegate the text is not sent, and the caller is not told.
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->sendTextContent(text);
    }
    void sendNewsContent() override {
        if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->sendNewsContent();
    }
};

class DelegateBarLook : public ModalNavigationStyle {
public:
    void styleModalNavigation(platform::ui::NavigationController& stack) override {
        // Every modal stack of these screens gets the delegate's background image made at 320 × 44
        // and a dark grey tint.
        stack.navigationBar()->setBackgroundImage(DalmoClientAppDelegate::transformToSize({320, 44}));
        stack.setTintColor(platform::ui::Color::rgb(58, 58, 58));
    }
};

class SmsPickerMaker : public SmsInviteScreens {
public:
    std::shared_ptr<platform::ui::ViewController> makeSendSmsScreen() override {
        return std::make_shared<SendSMSViewController>();
    }
};

class SocialComposerMaker : public ShareComposerScreens {
public:
    std::shared_ptr<platform::ui::ViewController> makeShareComposer(int shareType, const std::string& title,
                                                                    const std::string& text) override {
        // A fresh composer is made each time, so no title, type or text carries over from an
        // earlier share.
        auto composer = std::make_shared<KYShareViewController>();
        composer->setTitle(title);
        composer->setShareType(shareType);
        composer->setShareText(text);
        return composer;
    }
};

// The routes live for the run: the screens keep references to them.
struct RechargeRoutes {
    DelegateReloadFlag reloadFlag;
    RechargeTabMakers tabScreens;
    PurchaseOfTheRun purchase;
    DelegateMessagingShare messaging;
    DelegateBarLook barLook;
    SmsPickerMaker smsPicker;
    SocialComposerMaker composers;
};

RechargeRoutes& rechargeRoutes() {
    // A function-local static is built on the first call and stays until exit, so every call
    // returns the same routes.
    static RechargeRoutes routes;
    return routes;
}

}  // namespace

std::shared_ptr<platform::ui::ViewController> makeRechargeTab() {
    RechargeRoutes& routes = rechargeRoutes();
    // Kept for the life of the process: a second shell of the run gets the same tab, and the
    // purchase over its model.
    auto tab = RechargeMoneyListViewController::shareInstance();
    // A new model is made only when no tab exists yet; otherwise the existing tab's model is used.
    auto model = tab ? tab->purchaseModel() : std::make_shared<RechargePurchaseModel>();
    auto purchase = RechargePurchase::shared();
    // A shared purchase over any other model is replaced, so the tab and its purchase always work
    // on one model.
    if (!purchase || &purchase->model() != model.get()) purchase = RechargePurchase::makeShared(model);
    // This is repointed on every call, including when the tab already exists, so the tab's choices
    // reach the current purchase.
    routes.purchase.purchase = purchase;
    if (!tab) {
        // The tab keeps references to the static routes, which is why they must outlive it.
        tab = RechargeMoneyListViewController::makeShareInstance(model, routes.purchase, routes.tabScreens,
                                                                 routes.reloadFlag);
    }
    return tab;
}

std::shared_ptr<WalletViewController> makeWalletScreen() {
    RechargeRoutes& routes = rechargeRoutes();
    // Each call makes a new wallet screen, but every wallet gets the same static route objects.
    return WalletViewController::make({&routes.messaging, &routes.composers, &routes.smsPicker, &routes.barLook});
}
