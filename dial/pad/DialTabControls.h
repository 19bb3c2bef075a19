#pragma once
// What the tab shell asks of the dial tab's top screen: toggle the dial pad (a second tap on
// tab 0) and act on the shell's call and add-contact buttons, which cover tabs 1 to 4 while
// a number is typed. The dial tab's screen implements it; the shell knows nothing else of it.
class DialTabControls {
public:
    virtual ~DialTabControls() = default;
    virtual void setHiddenSheetView() = 0;
    virtual void dialNumber() = 0;
    virtual void addContact() = 0;
};
