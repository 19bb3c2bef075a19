/*
 * Runs the product request and the payment queue against the shared app-store simulator, which
 * decides each outcome at once. The answers then reach delegates and observers only through posts
 * to the main run loop, never from inside start, addPayment or addTransactionObserver. The queue
 * keeps observers as weak pointers, so a destroyed observer is skipped, and finishing a
 * transaction only asks the simulator to drop it.
 */
#include "platform/kits/storekit/StoreKit.h"

#include "platform/foundation/RunLoop.h"
#include "platform/kits/storekit/AppStoreSimulator.h"

#include <algorithm>

namespace platform::storekit {

ProductsRequest::ProductsRequest(std::set<std::string> productIdentifiers) : ids_(std::move(productIdentifiers)) {}

void ProductsRequest::start() {
    auto& store = AppStoreSimulator::shared();
    // The outcome and the products are computed now, before the post, so the answer reflects the
    // store as it stood when start was called.
    const AppStoreSimulator::RequestOutcome outcome = store.takeRequestOutcome();
    std::vector<std::string> invalid;
    std::vector<Product> products;
    if (!outcome.fails && !outcome.noProducts) products = store.productsFor(ids_, invalid);
    // An answer without products lists every requested id as invalid: for {"a","b"} it gives no
    // products and the invalid ids a and b.
    if (outcome.noProducts) invalid.assign(ids_.begin(), ids_.end());
    // Held weakly, so a request released before the post runs hears nothing; cancel sets
    // cancelled_, which the post also checks.
    std::weak_ptr<ProductsRequest> weak = weak_from_this();
    RunLoop::main().post([weak, outcome, products, invalid] {
        auto self = weak.lock();
        if (!self || self->cancelled_) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        if (outcome.fails) {
            delegate->requestDidFailWithError(*self, outcome.error);
        } else {
            delegate->productsRequestDidReceiveResponse(*self, products, invalid);
            delegate->requestDidFinish(*self);
        }
    });
}

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue queue;
    return queue;
}

bool PaymentQueue::canMakePayments() { return true; }

void PaymentQueue::addTransactionObserver(std::weak_ptr<PaymentTransactionObserver> observer) {
    observers_.push_back(observer);
    const auto waiting = AppStoreSimulator::shared().unfinishedTransactions();
    if (waiting.empty()) return;
    // Only the newly added observer hears the waiting transactions; observers already on the queue
    // are not told again.
    RunLoop::main().post([this, observer, waiting] {
        if (auto living = observer.lock()) living->paymentQueueUpdatedTransactions(*this, waiting);
    });
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver* observer) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const auto& weak) {
                                        auto living = weak.lock();
                                        return !living || living.get() == observer;
                                    }),
                     observers_.end());
}

void PaymentQueue::addPayment(const Payment& payment) {
    PaymentTransaction purchasing;
    purchasing.transactionState = Purchasing;
    purchasing.payment = payment;
    // The outcome is decided (and, for a purchase, kept by the store) before anyone hears of it.
    const PaymentTransaction outcome = AppStoreSimulator::shared().completePayment(payment);
    // Two separate posts run in order, so observers see Purchasing first and then the outcome
    // decided above.
    RunLoop::main().post([this, purchasing] { deliver({purchasing}); });
    RunLoop::main().post([this, outcome] { deliver({outcome}); });
}

void PaymentQueue::finishTransaction(const PaymentTransaction& transaction) {
    AppStoreSimulator::shared().finish(transaction.transactionIdentifier);
}

void PaymentQueue::reset() { observers_.clear(); }

void PaymentQueue::deliver(const std::vector<PaymentTransaction>& transactions) {
    // Iterates a copy, so an observer that adds or removes observers during its callback does not
    // disturb the loop.
    const auto observers = observers_;
    for (const auto& weak : observers)
        if (auto observer = weak.lock()) observer->paymentQueueUpdatedTransactions(*this, transactions);
}

}  // namespace platform::storekit
