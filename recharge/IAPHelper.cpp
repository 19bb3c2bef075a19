/*
 * Runs in-app purchasing from product lookup to the operator's acceptance of each receipt. A
 * product request fills products_ once and tells the weakly held delegate. Payments go on the
 * store's default queue; each purchased transaction is stored as a receipt row, finished with the
 * store, then uploaded. Each upload is an Upload object keyed by record id in uploads_, and it
 * passes only iOS-charge answers to the abstract uploadAnswered and uploadFailed, where a subclass
 * calls endUpload. start must run once the helper is owned by a shared_ptr, because it registers
 * shared_from_this with the queue.
 */
#include "recharge/IAPHelper.h"

#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/payment/RsaKeys.h"
#include "recharge/RechargeConfigStore.h"

#include <algorithm>

using namespace platform::storekit;

namespace {

constexpr char kTag[] = "iap";
// The goods id sent when no stored goods record carries the product's store id.
constexpr char kDefaultGoodsID[] = "611";


}  // namespace

// One upload: its own client, answering for its own row.
struct IAPHelper::Upload : NetPhoneServerControllerDelegate {
    Upload(IAPHelper& helper, std::int64_t recordID) : helper_(helper), recordID_(recordID) {}
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string&, int serverType) override {
        // The upload answers only for the iOS-charge request type; answers of any other type are
        // dropped.
        if (serverType != NetPhoneServerTypeIosCharge) return;
        helper_.uploadAnswered(recordID_, reply);
    }
    void requestNetPhoneServerFailed(int serverType) override {
        if (serverType != NetPhoneServerTypeIosCharge) return;
        helper_.uploadFailed(recordID_);
    }

    IAPHelper& helper_;
    std::int64_t recordID_;
    // Owned by the Upload, so the client's lifetime ends with its upload's.
    NetPhoneServerController client;
};

IAPHelper::IAPHelper() = default;

// The queue holds its observers weakly and skips one that is gone, so the helper leaves it
// alone here: the shared helper is released at exit, possibly after the queue itself.
IAPHelper::~IAPHelper() {
    if (timer_) timer_->invalidate();
}

void IAPHelper::start() {
    // The observer is registered before the timer, so deliveries from the store are handled from
    // the start.
    PaymentQueue::defaultQueue().addTransactionObserver(
        std::static_pointer_cast<PaymentTransactionObserver>(shared_from_this()));
    std::weak_ptr<IAPHelper> weak = weak_from_this();
    timer_ = platform::RunLoop::main().schedule(
        kResubmitPeriod,
        [weak] {
            // The timer holds the helper weakly, so after the helper is released a tick does
            // nothing.
            if (auto self = weak.lock()) self->timerSubmitMethod();
        },
        kResubmitPeriod);
}

bool IAPHelper::hasProducts() { return !products_.empty(); }

bool IAPHelper::bGettingProducts() {
    std::lock_guard guard(lock_);
    return gettingProducts_;
}

// --- Products --------------------------------------------------------------------------------

void IAPHelper::requestProducts() {
    {
        std::unique_lock guard(lock_);
        // The flag is checked and set under the lock, so two callers cannot both start a request;
        // a caller that finds one running gets no delegate call.
        if (gettingProducts_) return;
        if (products_.empty()) {
            gettingProducts_ = true;
            // The lock is released before the request is built and started.
            guard.unlock();
            request_ = std::make_shared<ProductsRequest>(
                std::set<std::string>(productIdentifiers_.begin(), productIdentifiers_.end()));
            request_->setDelegate(std::static_pointer_cast<ProductsRequestDelegate>(shared_from_this()));
            request_->start();
            return;
        }
    }
    // Reached when products are already loaded, so the delegate hears success at once without a
    // new request.
    tellDelegate(true, {});
}

void IAPHelper::productsRequestDidReceiveResponse(ProductsRequest&, const std::vector<Product>& products,
                                                  const std::vector<std::string>&) {
    // Appended rather than replaced; a request is only made while the list is empty.
    products_.insert(products_.end(), products.begin(), products.end());
    request_.reset();
    {
        std::lock_guard guard(lock_);
        gettingProducts_ = false;
    }
    tellDelegate(true, {});
}

void IAPHelper::requestDidFailWithError(ProductsRequest&, const StoreError& error) {
    request_.reset();
    {
        std::lock_guard guard(lock_);
        gettingProducts_ = false;
    }
    tellDelegate(false, error);
}

void IAPHelper::requestDidFinish(ProductsRequest&) {
    std::lock_guard guard(lock_);
    // Also clears the flag, in case the finish arrives without a response.
    gettingProducts_ = false;
}

void IAPHelper::tellDelegate(bool success, const StoreError& error) {
    if (auto delegate = iapDelegate_.lock()) delegate->getProductsWithResultSuccess(success, error);
}

void IAPHelper::buyProduct(const Product& product) {
    // The quantity is always 1, and the product id is pushed after the payment is queued.
    PaymentQueue::defaultQueue().addPayment(Payment{product.productIdentifier, 1});
    productIDStack_.push_back(product.productIdentifier);
}

// --- Transactions ------------------------------------------------------------------------------

void IAPHelper::paymentQueueUpdatedTransactions(PaymentQueue&, const std::vector<PaymentTransaction>& transactions) {
    for (const PaymentTransaction& transaction : transactions) {
        switch (transaction.transactionState) {
            case Purchased: completeTransaction(transaction); break;
            case Failed: failedTransaction(transaction); break;
            case Restored: restoreTransaction(transaction); break;
            // Other states, such as a purchase still in progress, are left in the queue until a
            // later update.
            default: break;
        }
    }
}

void IAPHelper::completeTransaction(const PaymentTransaction& transaction) {
    platform::Logger::shared().info(kTag, "transaction " + transaction.transactionIdentifier + " purchased: " +
                                              transaction.payment.productIdentifier);
    if (!recordTransaction(transaction)) {
        // The transaction is not finished here, so the store delivers it again and no content is
        // given now.
        platform::NotificationCenter::defaultCenter().post(kFailedRecharge);
        return;
    }
    provideContent(transaction.payment.productIdentifier);
}

void IAPHelper::failedTransaction(const PaymentTransaction& transaction) {
    // Finishing the failed transaction stops the queue from delivering it again; the listener gets
    // the error code and text as a dictionary.
    PaymentQueue::defaultQueue().finishTransaction(transaction);
    if (!productIDStack_.empty()) productIDStack_.pop_back();
    platform::NotificationCenter::defaultCenter().post(
        kProductPurchaseFailed,
        platform::Value{platform::Value::Dictionary{
            {"code", platform::Value(static_cast<std::int64_t>(transaction.error.code))},
            {"localizedDescription", platform::Value(transaction.error.localizedDescription)}}});
}

void IAPHelper::restoreTransaction(const PaymentTransaction& transaction) {
    if (!productIDStack_.empty()) productIDStack_.pop_back();
    PaymentQueue::defaultQueue().finishTransaction(transaction);
}

bool IAPHelper::recordTransaction(const PaymentTransaction& transaction) {
    // The base64 text is both the stored receipt and the uploaded one.
    const std::string receiptText = platform::payment::base64Encode(transaction.transactionReceipt);
    // The product bought is the transaction's own, whatever else is under way.
    const std::string& productID = transaction.payment.productIdentifier;
    if (!productIDStack_.empty()) productIDStack_.pop_back();

    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    // A stored row for this transaction id means the purchase was already recorded.
    if (store.recordIDForTransaction(transaction.transactionIdentifier)) {
        // Delivered again after its row was committed: the row is already in line.
        PaymentQueue::defaultQueue().finishTransaction(transaction);
        return true;
    }
    const std::string account = CommonFunc::GetLocalDataText(setting_key::zqid);
    const std::int64_t recordID =
        store.insertReceip(DB_UnComfirmIAPOrderForm::Bytes(receiptText.begin(), receiptText.end()),
                           CommonFunc::GetLocalDataText(setting_key::kBrandid), productID, 1, transaction.transactionIdentifier, account);
    // A negative id means the insert failed.
    if (recordID < 0) {
        platform::Logger::shared().error(kTag, "receipt not stored; the store keeps the transaction");
        return false;
    }
    // Handed out while this upload runs, so the timer does not send it a second time.
    store.updateRecharge_resultWithRecordID(recordID, DB_UnComfirmIAPOrderForm::kSubmitting);
    platform::Logger::shared().info(kTag, "transaction " + transaction.transactionIdentifier + " kept as receipt " +
                                              std::to_string(recordID));
    // The store transaction is finished only after the row and its mark are written, and the
    // upload starts last.
    PaymentQueue::defaultQueue().finishTransaction(transaction);
    submitRecharg2ServerWithReciep(receiptText, productID, account, recordID);
    return true;
}

void IAPHelper::provideContent(const std::string& productID) {
    // The product id is the key of a local true flag, and listeners get it with kProductPurchased.
    CommonFunc::SetLocalDataBoolen(true, productID.c_str());
    platform::NotificationCenter::defaultCenter().post(kProductPurchased, platform::Value(productID));
}

// --- Uploads -----------------------------------------------------------------------------------

std::string IAPHelper::goodsIDForProduct(const std::string& productID) {
    std::string goodsID = kDefaultGoodsID;
    const auto sections = recharge_config::storedGoodsSections();
    // The goods list is kept as two sections (the featured entry, then the others): only those hold goods.
    for (std::size_t index = 0; index < std::min<std::size_t>(sections.size(), 2); ++index) {
        for (const platform::Value& cell : sections[index].getAllCell()) {
            auto record = RechargeListNode::unarchive(cell);
            // A record with an empty store id never matches, even an empty productID.
            if (record && !record->apple_rechargeID().empty() && record->apple_rechargeID() == productID) {
                goodsID = record->goodIDStr();
                break;
            }
        }
    }
    return goodsID;
}

std::string IAPHelper::receiptBizText(const std::string& account, const std::string& goodsID,
                                      const std::string& receiptText, std::int64_t recordID) {
    // transacton_id carries the local record id rather than the store's transaction id; ordersn
    // and sign go empty and paytype is fixed.
    return BizJsonWriter{{"brandid", CommonFunc::GetLocalDataText(setting_key::kBrandid)},
                         {"account", account},
                         {"paytype", "217"},
                         {"goodsid", goodsID},
                         {"ordersn", ""},
                         {"sign", ""},
                         {"src", CommonFunc::GetLocalDataText(setting_key::pay_source)},
                         {"pv", CommonFunc::GetLocalDataText(setting_key::kPhoneType)},
                         {"v", CommonFunc::GetLocalDataText(setting_key::kVersion)},
                         {"receipt", receiptText},
                         {"transacton_id", std::to_string(recordID)}}
        .text();
}

void IAPHelper::submitRecharg2ServerWithReciep(const std::string& receiptText, const std::string& productID,
                                               const std::string& account, std::int64_t recordID) {
    const std::string biz = receiptBizText(account, goodsIDForProduct(productID), receiptText, recordID);
    auto upload = std::make_unique<Upload>(*this, recordID);
    upload->client.setDelegate(upload.get());
    upload->client.requestHttpServerType(
        NetPhoneHttpTypePost, NetPhoneServerTypeIosCharge,
        platform::Value{platform::Value::Dictionary{
            {"bid", "order"}, {"fid", "ios_charge"}, {"ver", "1.0"}, {"biz_str", biz}}});
    // Kept under its record id, replacing any upload already held for that id.
    uploads_[recordID] = std::move(upload);
}

void IAPHelper::endUpload(std::int64_t recordID) {
    auto found = uploads_.find(recordID);
    if (found == uploads_.end()) return;
    // The client is inside its own callback: it goes on the run loop.
    std::shared_ptr<Upload> ending(found->second.release());
    uploads_.erase(found);
    platform::RunLoop::main().post([ending] {});
}

void IAPHelper::timerSubmitMethod() {
    IAPReceiptRecord record;
    if (!DB_UnComfirmIAPOrderForm::shareInstance().getRecord(record)) return;
    // The record id is stored as text and parsed in base 10.
    const std::int64_t recordID = std::strtoll(record.record_id.c_str(), nullptr, 10);
    const std::string receiptText(record.receip.begin(), record.receip.end());
    // Each tick sends at most one stored receipt.
    submitRecharg2ServerWithReciep(receiptText, record.productID, record.account_id, recordID);
}
