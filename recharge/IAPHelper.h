#pragma once
// The in-app purchase handler: asks the store for its products, adds payments to the store's
// queue, observes the queue, keeps each purchased receipt in the unconfirmed-order store until
// the operator's order server has accepted it, uploads receipts (request type 34) and every
// 30 s on the main run loop resends the first receipt in line.
//
// A receipt is never lost: its row is committed before the store's transaction is finished,
// so a transaction whose row could not be stored stays with the store and comes back at the
// next start; a row being uploaded is marked handed out, and an upload that is refused or gets
// no answer puts it back at the end of the line, so every waiting receipt has its turn. Each
// upload has a client of its own and acts on its own row.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/storekit/StoreKit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IAPHelperProtocal {
public:
    virtual ~IAPHelperProtocal() = default;
    virtual void getProductsWithResultSuccess(bool success, const platform::storekit::StoreError& error) = 0;
};

class IAPHelper : public platform::storekit::ProductsRequestDelegate,
                  public platform::storekit::PaymentTransactionObserver,
                  public std::enable_shared_from_this<IAPHelper> {
public:
    static constexpr char kProductPurchased[] = "ProductPurchased";
    static constexpr char kProductPurchaseFailed[] = "ProductPurchaseFailed";
    static constexpr char kSucceedRecharge[] = "SucceedRecharge";
    static constexpr char kFailedRecharge[] = "FailedRecharge";
    static constexpr std::chrono::seconds kResubmitPeriod{30};

    IAPHelper();
    ~IAPHelper() override;

    // Registers with the payment queue and starts the resubmission timer.
    void start();

    // The product ids asked for in a product request (the tab's product table).
    void setProductIdentifiers(std::vector<std::string> ids) { productIdentifiers_ = std::move(ids); }
    void requestProducts();
    void buyProduct(const platform::storekit::Product& product);

    const std::vector<platform::storekit::Product>& products() const { return products_; }
    bool hasProducts();
    // The lock over the product request decision; the tab's buy takes it too.
    std::mutex& lock() { return lock_; }
    bool bGettingProducts();
    void setIapDelegate(std::weak_ptr<IAPHelperProtocal> delegate) { iapDelegate_ = std::move(delegate); }
    const std::vector<std::string>& productIDStack() const { return productIDStack_; }
    // Uploads under way, by record id.
    std::size_t uploadsInFlight() const { return uploads_.size(); }

    void timerSubmitMethod();
    // The goods id of a product: the last stored goods section with a record of that store
    // product id wins; "611" without one.
    static std::string goodsIDForProduct(const std::string& productID);
    // The business text of a receipt upload.
    static std::string receiptBizText(const std::string& account, const std::string& goodsID,
                                      const std::string& receiptText, std::int64_t recordID);

    // Store callbacks.
    void productsRequestDidReceiveResponse(platform::storekit::ProductsRequest& request,
                                           const std::vector<platform::storekit::Product>& products,
                                           const std::vector<std::string>& invalid) override;
    void requestDidFailWithError(platform::storekit::ProductsRequest& request,
                                 const platform::storekit::StoreError& error) override;
    void requestDidFinish(platform::storekit::ProductsRequest& request) override;
    void paymentQueueUpdatedTransactions(platform::storekit::PaymentQueue& queue,
                                         const std::vector<platform::storekit::PaymentTransaction>& transactions) override;

protected:
    struct Upload;
    // The order server's answers of an upload.
    virtual void uploadAnswered(std::int64_t recordID, const platform::Value& reply) = 0;
    virtual void uploadFailed(std::int64_t recordID) = 0;
    void endUpload(std::int64_t recordID);

private:
    void completeTransaction(const platform::storekit::PaymentTransaction& transaction);
    void failedTransaction(const platform::storekit::PaymentTransaction& transaction);
    void restoreTransaction(const platform::storekit::PaymentTransaction& transaction);
    // False when the receipt could not be stored (the transaction then stays unfinished).
    bool recordTransaction(const platform::storekit::PaymentTransaction& transaction);
    void provideContent(const std::string& productID);
    void submitRecharg2ServerWithReciep(const std::string& receiptText, const std::string& productID,
                                        const std::string& account, std::int64_t recordID);
    void tellDelegate(bool success, const platform::storekit::StoreError& error);

    std::vector<platform::storekit::Product> products_;
    std::shared_ptr<platform::storekit::ProductsRequest> request_;
    std::mutex lock_;
    bool gettingProducts_ = false;
    std::vector<std::string> productIDStack_;
    std::vector<std::string> productIdentifiers_;
    std::map<std::int64_t, std::unique_ptr<Upload>> uploads_;
    std::weak_ptr<IAPHelperProtocal> iapDelegate_;
    platform::TimerHandle timer_;
};
