#pragma once
// The shell's reload flag as the recharge tab asks it: a goods answer that came while a
// purchase held the list is remembered here and drawn once the purchase ends.

class RechargeReloadFlag {
public:
    virtual ~RechargeReloadFlag() = default;
    virtual bool isNeedReloadRechargeData() = 0;
    virtual void setIsNeedReloadRechargeData(bool flag) = 0;
};
