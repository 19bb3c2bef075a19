#pragma once
// The store's purchase kit as the application uses it: a product request for a set of product
// ids, the default payment queue with its transaction observers, payments, transaction states
// 0-3 with their errors, receipts and store transaction ids. Every callback arrives on the
// main run loop. The store behind it is the app-store simulator.
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::storekit {

struct Product {
    std::string productIdentifier;
    std::string price;  // decimal text
    std::string localizedTitle;
};

// Error codes of the store.
enum StoreErrorCode {
    ErrorUnknown = 0,
    ErrorClientInvalid = 1,
    ErrorPaymentCancelled = 2,
    ErrorPaymentInvalid = 3,
    ErrorPaymentNotAllowed = 4,
};

struct StoreError {
    int code = ErrorUnknown;
    std::string localizedDescription;
};

enum TransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3 };

struct Payment {
    std::string productIdentifier;
    int quantity = 1;
};

struct PaymentTransaction {
    int transactionState = Purchasing;
    std::string transactionIdentifier;
    Payment payment;
    std::string transactionReceipt;  // bytes; only for purchased transactions
    StoreError error;                // for failed transactions
};

class ProductsRequest;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    // Products the store knows, in catalogue order; ids it does not know bring none.
    virtual void productsRequestDidReceiveResponse(ProductsRequest& request, const std::vector<Product>& products,
                                                   const std::vector<std::string>& invalidProductIdentifiers) = 0;
    virtual void requestDidFailWithError(ProductsRequest& request, const StoreError& error) {}
    virtual void requestDidFinish(ProductsRequest& request) {}
};

class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    explicit ProductsRequest(std::set<std::string> productIdentifiers);
    void setDelegate(std::weak_ptr<ProductsRequestDelegate> delegate) { delegate_ = std::move(delegate); }
    // The answer comes on the main run loop; a request released before it hears nothing.
    void start();
    void cancel() { cancelled_ = true; }
    const std::set<std::string>& productIdentifiers() const { return ids_; }

private:
    std::set<std::string> ids_;
    std::weak_ptr<ProductsRequestDelegate> delegate_;
    bool cancelled_ = false;
};

class PaymentQueue;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue,
                                                 const std::vector<PaymentTransaction>& transactions) = 0;
};

class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    static bool canMakePayments();

    // Unfinished transactions of earlier runs reach an observer added for the first time
    // (on the main run loop), as the store delivers them again at each start.
    void addTransactionObserver(std::weak_ptr<PaymentTransactionObserver> observer);
    void removeTransactionObserver(const PaymentTransactionObserver* observer);
    // The payment's transaction goes purchasing, then to the outcome the store gives it.
    void addPayment(const Payment& payment);
    // The store forgets a purchased, failed or restored transaction; until then it is
    // delivered again at each start.
    void finishTransaction(const PaymentTransaction& transaction);

    // Tests: forget the observers (as a new process).
    void reset();

private:
    void deliver(const std::vector<PaymentTransaction>& transactions);

    std::vector<std::weak_ptr<PaymentTransactionObserver>> observers_;
};

}  // namespace platform::storekit
