/*
 * Holds the purchase state that the recharge tab and RechargePurchase share. It tells registered
 * observers each time the in-progress flag is set.
 */
#include "recharge/RechargePurchaseModel.h"

#include <algorithm>

// Collects the map's values in key order, that is goods-id order; a product id listed under two
// goods ids appears twice.
std::vector<std::string> RechargePurchaseModel::productIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& [goodsID, productID] : appProductIDArray_) ids.push_back(productID);
    return ids;
}

void RechargePurchaseModel::setPurchaseInProgress(bool inProgress) {
    purchaseInProgress_ = inProgress;
    // An observer may leave while told (a screen released by what it does).
    const std::vector<Observer*> told = observers_;
    for (Observer* observer : told) {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            observer->purchaseInProgressChanged(inProgress);
        }
    }
}

void RechargePurchaseModel::addObserver(Observer& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) observers_.push_back(&observer);
}

void RechargePurchaseModel::removeObserver(Observer& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}
