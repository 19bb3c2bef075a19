/*
 * Drives one in-app purchase from a chosen goods record to its outcome alert. buyProductWithRecord
 * shows a progress alert and marks the model in progress. It then polls the model's balance state
 * every kBalanceWait, or goes straight to trueBuyProductWithMoneyStr. That method asks the store
 * helper for products, at most twice per choice, before realy_buyProductWithMoneyStr matches the
 * record's product id and buys it. The helper answers through getProductsWithResultSuccess and
 * through the notifications that observe registers, and the end paths dismiss the progress alert
 * and clear the model's flag. The one instance lives in a file-local shared_ptr that makeShared
 * fills and resetShared empties.
 */
#include "recharge/RechargePurchase.h"

#include "LogicLayer/source/CommonFunc.h"
#include "recharge/InAppRageIAPHelper.h"

#include <algorithm>
#include <cctype>

using namespace platform::ui;
using platform::storekit::Product;
using platform::storekit::StoreError;

namespace {

constexpr char kGotIt[] = "我知道了！";

// A function-local static, so it is built on first use; returning a reference lets makeShared
// replace the instance and resetShared empty it.
std::shared_ptr<RechargePurchase>& rechargePurchaseSingle() {
    static std::shared_ptr<RechargePurchase> purchase;
    return purchase;
}

// Compares byte by byte, ignoring case, and strings of different length are unequal at once; the
// unsigned char cast keeps std::tolower defined for bytes above 127, as in UTF-8 text.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::shared_ptr<RechargePurchase> RechargePurchase::shared() { return rechargePurchaseSingle(); }

// The constructor is private, so std::make_shared cannot reach it. observe runs only after the
// shared_ptr owns the object, because weak_from_this and shared_from_this need an owner.
std::shared_ptr<RechargePurchase> RechargePurchase::makeShared(std::shared_ptr<RechargePurchaseModel> model) {
    rechargePurchaseSingle() = std::shared_ptr<RechargePurchase>(new RechargePurchase(std::move(model)));
    rechargePurchaseSingle()->observe();
    return rechargePurchaseSingle();
}

RechargePurchase::RechargePurchase(std::shared_ptr<RechargePurchaseModel> model) : model_(std::move(model)) {}

void RechargePurchase::resetShared() { rechargePurchaseSingle().reset(); }

// Stops a pending balance poll and unregisters every notification observer this instance added, so
// no callback reaches a destroyed object.
RechargePurchase::~RechargePurchase() {
    if (waitTimer_) waitTimer_->invalidate();
    for (auto id : observers_) platform::NotificationCenter::defaultCenter().removeObserver(id);
}

void RechargePurchase::observe() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<RechargePurchase> weak = weak_from_this();
    // Each handler holds only a weak pointer, so a notification that arrives after the instance is
    // gone does nothing. The helper lambda captures by reference and is called only inside
    // observe.
    auto on = [&](const char* name, std::function<void(RechargePurchase&, const platform::Value&)> act) {
        observers_.push_back(center.addObserver(name, [weak, act](const std::string&, const platform::Value& info) {
            if (auto self = weak.lock()) act(*self, info);
        }));
    };
    on(IAPHelper::kProductPurchased, [](RechargePurchase& self, const platform::Value&) { self.productPurchased(); });
    on(IAPHelper::kProductPurchaseFailed,
       [](RechargePurchase& self, const platform::Value& info) { self.productPurchaseFailed(info); });
    on(IAPHelper::kSucceedRecharge, [](RechargePurchase& self, const platform::Value&) { self.openGoodsList(); });
    on(IAPHelper::kFailedRecharge, [](RechargePurchase& self, const platform::Value&) {
        self.dismissProgress();
        self.openGoodsList();
    });
    // Registers as the helper's delegate through the IAPHelperProtocal base; product answers come
    // back in getProductsWithResultSuccess.
    InAppRageIAPHelper::sharedHelper()->setIapDelegate(std::static_pointer_cast<IAPHelperProtocal>(shared_from_this()));
}

// Clearing the flag lets the tab's goods list take touches again; the model tells its observers
// even when the flag was already false.
void RechargePurchase::openGoodsList() { model_->setPurchaseInProgress(false); }

void RechargePurchase::dismissProgress() {
    // allert_ is a QPointer, so it reads null if the alert has already been destroyed; index 0
    // closes the button-less progress alert.
    if (allert_) allert_->dismissWithClickedButtonIndex(0, true);
    allert_ = nullptr;
}

void RechargePurchase::showAlert(const std::string& title, const std::string& message, const std::string& button) {
    (new AlertView(title, message, {}, button))->show();
}

// --- Start and wait --------------------------------------------------------------------------

void RechargePurchase::buyProductWithRecord(const RechargeListNode& record) {
    // The record is kept for the product-id lookup and for the restart after products arrive.
    record_ = record;
    transactionStatePurchasing();
    // A non-empty money text marks a choice that still waits for products;
    // getProductsWithResultSuccess restarts the purchase only while it is set.
    appBuyMoney_ = record.moneyStr();
    // Cancels a poll left from an earlier choice, so it does not run alongside the new one.
    if (waitTimer_) waitTimer_->invalidate();
    if (model_->nowStateType() != RechargePurchaseModel::kAnswered) {
        waitServetState();
        return;
    }
    trueBuyProductWithMoneyStr();
}

void RechargePurchase::transactionStatePurchasing() {
    dismissProgress();
    auto* alert = new AlertView("购买", "链接中...", weak_from_this(), "");
    allert_ = alert;
    alert->show();
    model_->setPurchaseInProgress(true);
}

// kFailed ends with a network alert and kAnswered proceeds. Any other state, such as kWaiting,
// schedules this method again after kBalanceWait (2 s). The timer holds only a weak pointer, so a
// destroyed purchase stops polling.
void RechargePurchase::waitServetState() {
    const int state = model_->nowStateType();
    if (state == RechargePurchaseModel::kFailed) {
        serverStateFailTip();
        return;
    }
    if (state == RechargePurchaseModel::kAnswered) {
        trueBuyProductWithMoneyStr();
        return;
    }
    std::weak_ptr<RechargePurchase> weak = weak_from_this();
    waitTimer_ = platform::RunLoop::main().schedule(kBalanceWait, [weak] {
        if (auto self = weak.lock()) self->waitServetState();
    });
}

void RechargePurchase::serverStateFailTip() {
    dismissProgress();
    showAlert("请检查您的网络后重试", "", kGotIt);
    openGoodsList();
}

// --- Products ----------------------------------------------------------------------------------

void RechargePurchase::trueBuyProductWithMoneyStr() {
    // Fast path without the lock when products are already loaded.
    auto helper = InAppRageIAPHelper::sharedHelper();
    if (helper->hasProducts()) {
        realy_buyProductWithMoneyStr();
        return;
    }
    bool request = false;
    {
        // Rechecks under the helper's lock, because products may have arrived meanwhile. The count
        // rises before the comparison: the first choice gives 1 and the second 2, both under 3, so
        // both request. The third gives 3 and ends with the alert, so there are at most two
        // requests until a failed answer resets the count to 0.
        std::lock_guard guard(helper->lock());
        if (helper->hasProducts()) {
            request = false;
        } else {
            model_->setProdoctRequestCount(model_->prodoctRequestCount() + 1);
            if (model_->prodoctRequestCount() < 3) {
                request = true;
            } else {
                appBuyMoney_.clear();
                dismissProgress();
                showAlert("无法链接到Itunes", "", kGotIt);
                openGoodsList();
                return;
            }
        }
    }
    if (!request) {
        realy_buyProductWithMoneyStr();
        return;
    }
    // The request goes out after the lock is released; its answer comes back through
    // getProductsWithResultSuccess.
    helper->setProductIdentifiers(model_->productIdentifiers());
    helper->requestProducts();
}

// Maps the record's goods id to a store product id through the model's table, then finds the
// helper product with that id, ignoring case. An empty id matches nothing, so a goods id missing
// from the table ends in the alert below.
void RechargePurchase::realy_buyProductWithMoneyStr() {
    auto helper = InAppRageIAPHelper::sharedHelper();
    std::string productID;
    if (record_) {
        const auto& table = model_->appProductIDArray();
        if (auto found = table.find(record_->goodIDStr()); found != table.end()) productID = found->second;
    }
    const auto& products = helper->products();
    const auto match = std::find_if(products.begin(), products.end(), [&](const Product& product) {
        return !productID.empty() && sameIgnoringCase(product.productIdentifier, productID);
    });
    if (match != products.end()) {
        helper->buyProduct(*match);
        return;
    }
    dismissProgress();
    showAlert(CommonFunc::GetCurrentPhoneNetType() == 0 ? "无法链接到Itunes" : "异常", "", kGotIt);
    openGoodsList();
}

// Success restarts the whole choice from buyProductWithRecord, with the progress alert and the
// balance check, now with products loaded. The answer is ignored when appBuyMoney_ was cleared
// (request limit reached or retry cancelled) or no record is held.
void RechargePurchase::getProductsWithResultSuccess(bool success, const StoreError& error) {
    if (success) {
        if (appBuyMoney_.empty() || !record_) return;
        buyProductWithRecord(*record_);
        return;
    }
    // A failed request resets the count, so a later choice gets two requests again.
    model_->setProdoctRequestCount(0);
    productsRequestFailedWithErro(error);
}

void RechargePurchase::productsRequestFailedWithErro(const StoreError& error) {
    // Alerts queue one at a time: behind the button-less progress alert the retry alert would never show.
    dismissProgress();
    // The tag lets clickedButtonAtIndex recognise this alert; button 0 is the cancel button and 1
    // the retry button.
    auto* alert = new AlertView("异常", error.localizedDescription, weak_from_this(), "取消", {"重试"});
    alert->setTag(kRetryAlertTag);
    alert->show();
    openGoodsList();
}

// Button 0 on any alert other than the tracked progress alert also dismisses the progress alert.
// Only the retry alert goes further: retry shows progress again and requests products, and that
// answer restarts the purchase. Cancel clears appBuyMoney_, so a late product answer starts
// nothing.
void RechargePurchase::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    if (buttonIndex == 0 && &alert != allert_.data()) dismissProgress();
    if (alert.tag() != kRetryAlertTag) return;
    if (buttonIndex == 1) {
        // Asking again is a purchase under way again.
        transactionStatePurchasing();
        // This request does not pass through the counter in trueBuyProductWithMoneyStr.
        InAppRageIAPHelper::sharedHelper()->requestProducts();
    } else {
        appBuyMoney_.clear();
    }
}

// --- Outcomes ----------------------------------------------------------------------------------

void RechargePurchase::productPurchased() {
    dismissProgress();
    showAlert("恭喜你", kPurchasedMessage, "确定");
    openGoodsList();
}

// The progress alert and the in-progress flag are cleared before the error is read, so every code,
// including the one that shows nothing, releases the list.
void RechargePurchase::productPurchaseFailed(const platform::Value& info) {
    dismissProgress();
    openGoodsList();
    const std::int64_t code = info["code"].asInt();
    const std::string description = info["localizedDescription"].asText();
    if (code == -5000) return;
    if (code == platform::storekit::ErrorPaymentCancelled) {
        showAlert("购买", "用户取消购买。", "OK");
    } else if (code == platform::storekit::ErrorPaymentNotAllowed) {
        showAlert("购买", "此设备不允许应用程序内购买。", "OK");
    } else {
        showAlert("购买错误!", description, "OK");
    }
}
