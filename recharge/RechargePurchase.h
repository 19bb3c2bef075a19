#pragma once
// The recharge tab's side of an in-app purchase of an "apple" goods entry: the button-less
// progress alert, the wait for the tab's balance answer (a 2 s timer on the main run loop),
// at most two product requests per choice, the match of the store's product, and the
// outcome alerts of the handler's notifications. It reads the offered products and the
// balance state from the purchase model and marks the purchase in progress there from its
// start to its outcome; the tab shows the model. One instance for the run (shared, the one the
// application made).
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "recharge/IAPHelper.h"
#include "recharge/RechargePurchaseModel.h"
#include "recharge/RechargeRecords.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RechargePurchase : public IAPHelperProtocal,
                         public platform::ui::AlertViewDelegate,
                         public std::enable_shared_from_this<RechargePurchase> {
public:
    static constexpr int kRetryAlertTag = 111;
    static constexpr std::chrono::seconds kBalanceWait{2};
    static constexpr char kPurchasedMessage[] = "充值提交成功，请稍后查询余额(可能会有几分钟的延迟)。";

    // The purchase the application made for the run (nullptr before).
    static std::shared_ptr<RechargePurchase> shared();
    // Makes the run's purchase over the model the tab shows; shared returns it from then on.
    // It takes the store handler's answers and the purchase notifications from its creation.
    static std::shared_ptr<RechargePurchase> makeShared(std::shared_ptr<RechargePurchaseModel> model);
    static void resetShared();
    ~RechargePurchase() override;

    // A goods entry of kind "apple" was chosen.
    void buyProductWithRecord(const RechargeListNode& record);

    void transactionStatePurchasing();
    void waitServetState();
    void trueBuyProductWithMoneyStr();
    void realy_buyProductWithMoneyStr();
    void serverStateFailTip();
    void productsRequestFailedWithErro(const platform::storekit::StoreError& error);

    platform::ui::AlertView* allert() const { return allert_.data(); }
    const std::string& appBuyMoney() const { return appBuyMoney_; }
    const RechargePurchaseModel& model() const { return *model_; }

    void getProductsWithResultSuccess(bool success, const platform::storekit::StoreError& error) override;
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

private:
    explicit RechargePurchase(std::shared_ptr<RechargePurchaseModel> model);
    void observe();
    void productPurchased();
    void productPurchaseFailed(const platform::Value& info);
    void dismissProgress();
    void showAlert(const std::string& title, const std::string& message, const std::string& button);
    void openGoodsList();

    std::shared_ptr<RechargePurchaseModel> model_;
    QPointer<platform::ui::AlertView> allert_;
    std::string appBuyMoney_;
    std::optional<RechargeListNode> record_;
    platform::TimerHandle waitTimer_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;
};
