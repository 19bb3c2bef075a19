#pragma once
// The older three-entry account menu ("账号管理": account settings, change password, recover
// password). Nothing opens it: the More tab uses AccountManagerViewController instead.
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class TableView;
}

class AccountShell;

class AccountManagementViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    // The password change and the account switch it opens report to `shell`.
    explicit AccountManagementViewController(AccountShell* shell);

    platform::ui::TableView* tableView() const { return table_; }

    // Pushes the account switch; with `focusPassword` its password field takes the keyboard.
    void DisplayAccountSettingWindow(bool focusPassword);

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

private:
    AccountShell* const shell_;

    void push(std::shared_ptr<platform::ui::ViewController> screen);

    platform::ui::TableView* table_ = nullptr;
};
