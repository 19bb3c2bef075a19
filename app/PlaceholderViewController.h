#pragma once
// Stands in for a screen that is not built yet: shows the screen's name in the middle and,
// as the dial tab's stand-in, records what the tab shell asks of the dial tab (and, as the
// recharge tab's, the reloads the configuration answers ask for).
#include "dial/pad/DialTabControls.h"
#include "recharge/RechargeReloadable.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

class PlaceholderViewController : public platform::ui::ViewController, public DialTabControls, public RechargeReloadable {
public:
    explicit PlaceholderViewController(std::string screenName);

    const std::string& screenName() const { return name_; }
    // "setHiddenSheetView", "dialNumber", "addContact", oldest first.
    const std::vector<std::string>& calls() const { return calls_; }

    void loadView() override;
    void setHiddenSheetView() override { calls_.emplace_back("setHiddenSheetView"); }
    void dialNumber() override { calls_.emplace_back("dialNumber"); }
    void addContact() override { calls_.emplace_back("addContact"); }
    void reloadViewData() override { calls_.emplace_back("reloadViewData"); }

private:
    std::string name_;
    std::vector<std::string> calls_;
};
