#pragma once
// The account switch a call opens when the soft phone refuses the stored password: the More
// tab's switch-account window.

class AccountSwitching {
public:
    virtual ~AccountSwitching() = default;
    virtual void displaySwitchAccountWindow() = 0;
};
