#pragma once
// Balance query ("余额查询"): one balance request when the view loads; the answer builds the
// account name, the basic and gift balances and the validity, the "我要充值" button (back to
// the recharge tab) and the latest offer. "资费说明" opens the tariff page.
#include "account/AccountRequestViewController.h"

#include <string>

namespace platform::ui {
class Label;
class ScrollView;
class TableView;
}  // namespace platform::ui

class AccountShell;

class QueryTheBalanceViewController : public AccountRequestViewController {
public:
    static constexpr int kRechargeTab = 3;
    static constexpr int kDescriptionTag = 1000;

    // `shell`: the application shell the screen reports to (none: that part is skipped).
    explicit QueryTheBalanceViewController(AccountShell* shell);

    // The name row 0 shows for the account stored now.
    static std::string accountName();
    // A reply value (number or numeric text) as "%0.2f 元"; a missing one is 0.00 元.
    static std::string balanceText(const platform::Value& value);

    void setBNextPageFlag(bool flag) { bNextPageFlag_ = flag; }
    bool bNextPageFlag() const { return bNextPageFlag_; }
    const platform::Value& returnDic() const { return returnDic_; }
    platform::ui::Label* descriptionLabel() const { return descriptionLabel_; }
    platform::ui::TableView* resultTable() const { return table_; }

    void pushTariffView();
    void onCharge();
    void getMoneyAction();
    void refreshBalance();

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 4; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 40; }

private:
    AccountShell* const shell_;
    void leaveForRecharge(bool animated);

    platform::Value returnDic_;
    platform::ui::ScrollView* scroll_ = nullptr;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::Label* descriptionLabel_ = nullptr;
    bool bNextPageFlag_ = false;
};
