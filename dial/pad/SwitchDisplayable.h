#pragma once
// A view that the application delegate's displayView(tag) refreshes (the dial pad's
// free-trial banner, tag 22223).
class SwitchDisplayable {
public:
    static constexpr int kFreeTrialBannerTag = 22223;

    virtual ~SwitchDisplayable() = default;
    virtual void displaySwitchView() = 0;
};
