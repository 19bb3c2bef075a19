#pragma once
// A view that the application delegate's displayView(tag) refreshes (the dial pad's
// free-trial banner, tag 22223).
class SwitchDisplayable {
public:
    virtual ~SwitchDisplayable() = default;
    virtual void displaySwitchView() = 0;
};
