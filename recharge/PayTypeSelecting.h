#pragma once
// The pay-type screen as the recharge tab hands it a selection.
#include "recharge/MoneyInfoNode.h"

class PayTypeSelecting {
public:
    virtual ~PayTypeSelecting() = default;
    virtual void setSelectInfo(const MoneyInfoNode& selection) = 0;
};
