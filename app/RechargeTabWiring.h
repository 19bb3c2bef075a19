#pragma once
// Where the recharge screens are made with what they ask of the shell and of each other: the
// tab with its purchase and the purchase model they share, and the earn-credit screen with the
// shares it routes to the messaging app, the social composer and the SMS picker.
#include <memory>

namespace platform::ui {
class ViewController;
}
class WalletViewController;

// The recharge tab (tab 3) and the run's purchase over one model; shareInstance and shared
// return them from then on. The purchase is made with the tab: from then on it takes the
// store's unfinished transactions and resends waiting receipts for the whole run.
std::shared_ptr<platform::ui::ViewController> makeRechargeTab();
// The earn-credit screen ("赚话费"), remembered for WalletViewController::share.
std::shared_ptr<WalletViewController> makeWalletScreen();
