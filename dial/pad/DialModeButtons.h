#pragma once
// The tab shell's dial mode as the dial tab drives it: while a number is typed the call and
// add-contact buttons stand in place of tabs 1-4, and the dial tab's own button shows whether
// the pad is hidden. The application's tab bar implements it.

class DialModeButtons {
public:
    virtual ~DialModeButtons() = default;
    virtual void hideTabButtons() = 0;
    virtual void showTabButtons() = 0;
    virtual void showDailButton() = 0;
    virtual void hideDailButton() = 0;
    // The dial tab's button image: `selected` while the pad is hidden.
    virtual void changeButtonImage(bool selected) = 0;
};
