#pragma once
// The account menu of the More tab ("账号管理"): the current account id with "切换", the
// bound phone with "修改", and the two password entries (change, recover). Showing it
// clears "show_tip_modify_password", which drops the More tab's password hint.
#include "LogicLayer/source/SectionNode.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

class AccountShell;

class AccountManagerViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
public:
    static constexpr int kArrowTagBase = 55;
    static constexpr const char* kNote = "Tuvo为所有用户免费提供来电显示和夜间通话免费业务。";

    // What the More tab pushes; the password change and the account switch it opens report
    // to `shell`.
    static std::shared_ptr<AccountManagerViewController> make(AccountShell* shell);
    explicit AccountManagerViewController(AccountShell* shell);

    const std::vector<SectionNode>& arrayDataModel() const { return arrayDataModel_; }
    platform::ui::TableView* utv() const { return utv_; }

    void buildDataModel();
    // 0 switch account, 1 bind a new number, 2 change the password, 3 recover it.
    void selectCellAtIndex(int index);
    void AccountSetAction();
    void BindNewPhoneAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 41; }
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

private:
    AccountShell* const shell_;
    void push(std::shared_ptr<platform::ui::ViewController> screen);
    // The value and button of a row of the first section.
    void addAccountValue(platform::ui::TableViewCell* cell, int index);

    std::vector<SectionNode> arrayDataModel_;
    platform::ui::TableView* utv_ = nullptr;
};
