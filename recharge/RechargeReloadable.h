#pragma once
// The recharge tab's screen as the configuration answers reach it: a changed goods or pay-type
// list asks it to reload.
class RechargeReloadable {
public:
    virtual ~RechargeReloadable() = default;
    virtual void reloadViewData() = 0;
};
