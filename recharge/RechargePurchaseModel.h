#pragma once
// The in-app purchase as the recharge tab shows it and the purchase moves it on: the store
// products the goods offer, the state of the tab's balance query (which gates a purchase),
// whether a purchase is in progress and how many product requests it has made. The tab writes
// the offer and the balance state; the purchase reads them and writes the rest; the tab
// observes the purchase in progress (its goods list takes no touches meanwhile). Main loop.
#include <map>
#include <string>
#include <vector>

class RechargePurchaseModel {
public:
    // Balance-query states.
    enum StateType { kAnswered = 0, kFailed = 1, kWaiting = 2 };

    class Observer {
    public:
        virtual ~Observer() = default;
        // Told at every set, changed or not: the end of a purchase is also when a redraw held
        // back during it is made.
        virtual void purchaseInProgressChanged(bool inProgress) = 0;
    };

    int nowStateType() const { return nowStateType_; }
    void setNowStateType(int state) { nowStateType_ = state; }

    // The store product ids of the "apple" goods, by goods id.
    const std::map<std::string, std::string>& appProductIDArray() const { return appProductIDArray_; }
    void setAppProductIDArray(std::map<std::string, std::string> products) { appProductIDArray_ = std::move(products); }
    // The offered product ids, in goods-id order.
    std::vector<std::string> productIdentifiers() const;

    bool purchaseInProgress() const { return purchaseInProgress_; }
    void setPurchaseInProgress(bool inProgress);

    int prodoctRequestCount() const { return prodoctRequestCount_; }
    void setProdoctRequestCount(int count) { prodoctRequestCount_ = count; }

    // The observer stays registered until removed; it must not outlive its registration.
    void addObserver(Observer& observer);
    void removeObserver(Observer& observer);

private:
    int nowStateType_ = kWaiting;
    std::map<std::string, std::string> appProductIDArray_;
    bool purchaseInProgress_ = false;
    int prodoctRequestCount_ = 0;
    std::vector<Observer*> observers_;
};
