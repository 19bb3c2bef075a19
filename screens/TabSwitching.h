#pragma once
// The tab shell as a screen asks it to change tabs. The application's tab bar controller
// implements it; a screen that moves the user to another tab takes one in its constructor.

class TabSwitching {
public:
    virtual ~TabSwitching() = default;
    // Selects a tab: 0 dial, 1 call log, 2 contacts, 3 recharge, 4 More.
    virtual void selectTab(int tab) = 0;
    // The tab bar's own fourth button (recharge) shown selected, as after a tap on it.
    virtual void selectRechargeTabButton() = 0;
};
