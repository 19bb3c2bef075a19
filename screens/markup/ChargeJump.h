#pragma once
// The way out of the screens that show the operator's offers (the message centre, the
// recharge-bonus notice) to the recharge tab: their "充值" bar button, and the jump itself,
// which pops the screen's stack to its root and then selects the tab.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace markup {

inline constexpr int kRechargeTabIndex = 3;

// 48 by 30, "uiBarButtonItem.png", "充值" in white system 13; a new button each call.
std::shared_ptr<platform::ui::BarButtonItem> makeChargeBarButtonItem(const std::string& objectName,
                                                                     std::function<void()> action);
// Pops the screen's stack to its root without animation, then selects the recharge tab
// through the shell's selection. The screen may go with the pop.
void jumpToRechargeTab(platform::ui::ViewController& screen, const std::function<void(int)>& selectTab);

}  // namespace markup
