#pragma once
// The screens the recharge tab pushes that are made outside it: the pay-type screen (it
// implements PayTypeSelecting; the tab makes it once and keeps it) and the tariff screen of the
// information entry. A maker that makes nothing returns nullptr, and the tab opens nothing.
#include <memory>

namespace platform::ui {
class ViewController;
}

class RechargeTabScreens {
public:
    virtual ~RechargeTabScreens() = default;
    virtual std::shared_ptr<platform::ui::ViewController> makePayTypeScreen() = 0;
    virtual std::shared_ptr<platform::ui::ViewController> makeTariffScreen() = 0;
};
