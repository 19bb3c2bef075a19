/*
 * A three-row menu that serves as its own table data source and delegate. Selecting a row pushes
 * the account switch, the password change or the password recovery screen onto the navigation
 * stack. The two screens that take one receive shell_, and push does nothing when the menu is not
 * on a navigation stack.
 */
#include "account/AccountManagementViewController.h"

#include "account/AccountFormCells.h"
#include "account/AccountSettingViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/ModifyPWDViewController.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

using namespace platform::ui;

AccountManagementViewController::AccountManagementViewController(AccountShell* shell) : shell_(shell) {}

void AccountManagementViewController::viewDidLoad() {
    account_form::paintBackground(view());
    // The template overload wraps this one pointer as both data source and delegate, so it needs
    // the shared_ptr of the concrete type.
    auto self = std::static_pointer_cast<AccountManagementViewController>(shared_from_this());
    // The table is 456 points high on a tall screen and 368 otherwise.
    table_ = account_form::addGroupedTable(view(), Rect{0, 0, 320, Screen::main().isTall() ? 456.0 : 368.0}, self);
    table_->setObjectName("management.table");
    setTitle("账号管理");
}

TableViewCell* AccountManagementViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    static const char* const kRows[] = {"账户设置", "修改密码", "找回密码"};
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Value1);
    // numberOfRowsInSection returns 3, so the row stays within the three entries of kRows.
    cell->textLabel()->setText(kRows[indexPath.row]);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(17));
    cell->setBackgroundColor(Color::whiteColor());
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void AccountManagementViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.row) {
    case 0: return DisplayAccountSettingWindow(false);
    case 1: return push(std::make_shared<ModifyPWDViewController>(shell_));
    // Row 2, and any other row, lands here; only this entry sends an analytics event.
    default:
        platform::AnalyticsKit::shared().event("ForgetPwdOnMore");
        return push(std::make_shared<FindMyPassWordViewController>(false));
    }
}

void AccountManagementViewController::DisplayAccountSettingWindow(bool focusPassword) {
    auto screen = std::make_shared<AccountSettingViewController>(shell_);
    // The flag is set before the screen is pushed.
    if (focusPassword) screen->SetPwdTextOnFocus();
    push(screen);
}

void AccountManagementViewController::push(std::shared_ptr<ViewController> screen) {
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}
