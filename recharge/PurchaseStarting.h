#pragma once
// The in-app purchase as the recharge tab starts it for a chosen "apple" goods record.
#include "recharge/RechargeRecords.h"

class PurchaseStarting {
public:
    virtual ~PurchaseStarting() = default;
    virtual void startPurchase(const RechargeListNode& record) = 0;
};
