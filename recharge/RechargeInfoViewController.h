#pragma once
// The recharge information page ("充值说明"): the bundle text "RechargeInfo" in a read-only
// text view over the page background. No screen opens it.
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class RechargeInfoViewController : public platform::ui::ViewController {
public:
    platform::ui::TextView* textView() const { return textView_; }

protected:
    void viewDidLoad() override;

private:
    platform::ui::TextView* textView_ = nullptr;
};
