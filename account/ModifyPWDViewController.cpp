/*
 * Runs the change-password screen: a grouped table of three secure fields (old, new and
 * confirmation), a confirm bar button and a forgot-password button. OnModify reads the fields,
 * checks them with checkPasswords against the stored password, and sends a change-password
 * request, keeping the new password in sentPassword_ until the answer comes. On success the new
 * password is stored locally, any softphone registration is dropped, and after kSuccessSeconds the
 * shell refetches its configuration and the screen pops. On refusal the server's text shows for 2
 * seconds and the new-password field takes focus again.
 */
#include "account/ModifyPWDViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountFormCells.h"
#include "account/AccountShell.h"
#include "account/FindMyPassWordViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

using namespace platform::ui;

namespace {
// A refusal keeps its prompt up for 2 seconds, and onReSetInput follows when that time is up.
constexpr double kModifyPWDRefusedSeconds = 2.0;
constexpr double kModifyPWDNetErrorSeconds = 1.0;

struct PasswordRow {
    const char* caption;
    const char* placeholder;
    const char* objectName;
};
// The row order must match the field-member array in cellForRowAtIndexPath, so that row n fills
// the member for row n.
const PasswordRow kModifyPWDRows[] = {
    {"原有密码", "请输入旧密码", "modifypwd.old"},
    {"新的密码", "请输入新密码", "modifypwd.new"},
    {"确认密码", "请再输入新密码", "modifypwd.confirm"},
};
}  // namespace

ModifyPWDViewController::ModifyPWDViewController(AccountShell* shell) : shell_(shell) {}

// Returns the text key of the first check that fails, or nothing when all pass. For example, old
// "123456" (matching the stored password) with new and confirmation both "abc" passes the matching
// and differs-from-old checks, then fails on length.
std::optional<std::string> ModifyPWDViewController::checkPasswords(const std::string& oldPassword,
                                                                   const std::string& newPassword,
                                                                   const std::string& confirmation,
                                                                   const std::string& storedPassword) {
    if (oldPassword.empty()) return "old_password_null";
    if (oldPassword != storedPassword) return "old_password_error";
    if (newPassword.empty()) return "new_password_null";
    if (confirmation.empty()) return "input_new_password_again";
    if (confirmation != newPassword) return "passwords_isnot_same";
    if (oldPassword == newPassword) return "same_passwords";
    // The length check uses the confirmation, which by this point equals the new password.
    if (!account_form::passwordLengthFits(confirmation)) return "password_length_error";
    return std::nullopt;
}

void ModifyPWDViewController::viewDidLoad() {
    setTitle("修改密码");
    account_form::paintBackground(view());
    // The button handlers capture only a weak pointer, so they neither keep the screen alive nor
    // call it after it is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("确认", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::dynamic_pointer_cast<ModifyPWDViewController>(weak.lock())) self->OnModify();
    }));
    // The table fills the whole screen: 568 points tall on a 4-inch screen, otherwise 480.
    table_ = account_form::addGroupedTable(view(), Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0},
                                           selfAs<ModifyPWDViewController>());
    table_->setObjectName("modifypwd.table");

    auto* recovery = table_->makeSubview<Button>(Rect{20, 120, 90, 50});
    recovery->setObjectName("modifypwd.recover");
    recovery->setTitle("忘记密码");
    recovery->setTitleFont(Font::systemFontOfSize(16));
    recovery->setTitleColor(Color::rgb(76, 86, 108));
    recovery->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::dynamic_pointer_cast<ModifyPWDViewController>(weak.lock())) self->findPwdAction();
    });
}

TableViewCell* ModifyPWDViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // The row index is not bounds-checked, so the table must report at most three rows.
    const PasswordRow& row = kModifyPWDRows[indexPath.row];
    account_form::addCaption(cell->contentView(), Rect{10, 0, 200, 40}, row.caption);
    TextField* field = account_form::addField(cell->contentView(), Rect{90, 10, 190, 28}, row.objectName,
                                              selfAs<ModifyPWDViewController>());
    // The field is taller than its line; like a phone's field that asks for no other place, it
    // writes at its top, level with the caption.
    field->setContentVerticalAlignment(ContentVerticalAlignment::Top);
    field->setSecureTextEntry(true);
    field->setPlaceholder(row.placeholder);
    QPointer<TextField>* members[] = {&pTextFiledOldPwd_, &pTextFiledNewPwd_, &pTextFiledNewPwdConfire_};
    *members[indexPath.row] = field;
    // The first field takes focus unless the user has hidden the keyboard; the flag stops a reload
    // from reopening it.
    if (indexPath.row == 0 && !isHiddenKeyBoard_) account_form::focusSoon(field);
    return cell;
}

void ModifyPWDViewController::hideKeyBoard() {
    // Set before resigning, so cells made later do not take focus again.
    isHiddenKeyBoard_ = true;
    for (TextField* field : {pTextFiledOldPwd_.data(), pTextFiledNewPwd_.data(), pTextFiledNewPwdConfire_.data()}) {
        if (field && field->isFirstResponder()) {
            field->resignFirstResponder();
            return;
        }
    }
}

void ModifyPWDViewController::OnModify() {
    // A field that no longer exists reads as empty, which makes the check report the matching
    // "null" error.
    auto text = [](const QPointer<TextField>& field) { return field ? field->text() : std::string(); };
    const std::string oldPassword = text(pTextFiledOldPwd_);
    const std::string newPassword = text(pTextFiledNewPwd_);
    const std::string confirmation = text(pTextFiledNewPwdConfire_);
    if (auto failed = checkPasswords(oldPassword, newPassword, confirmation, PublicFunc::GetUserPwd()))
        return showInputError(*failed);

    Responder::endEditing(view(), true);
    showProgress("date_puting");
    // Kept only until the answer comes, and stored only when that answer succeeds.
    sentPassword_ = newPassword;
    platform::Value info{platform::Value::Dictionary{}};
    info.set("kModifyPwdAccount", PublicFunc::GetUserID());
    info.set("kModifyPwdOldPwd", oldPassword);
    info.set("kModifyPwdNewPwd", newPassword);
    sendRequest(NetPhoneServerTypeChangePassword, info);
}

void ModifyPWDViewController::requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                                          int) {
    // A refusal shows the server's text, and after 2 seconds onReSetInput puts focus back on the
    // new-password field.
    if (!succeeded(reply)) {
        sentPassword_.clear();
        finishProgress(false, returnString, kModifyPWDRefusedSeconds);
        after(kModifyPWDRefusedSeconds, &ModifyPWDViewController::onReSetInput);
        return;
    }
    // The local password changes only once the server has accepted the change.
    CommonFunc::SetLocalDataString(sentPassword_, setting_key::zqpsw);
    sentPassword_.clear();
    finishProgress(true, returnString, kSuccessSeconds);
    SoftPhoneController& phone = SoftPhoneController::share();
    if (phone.sp_is_registered()) phone.sp_unregister();
    after(kSuccessSeconds, &ModifyPWDViewController::onSaveSuccess);
}

void ModifyPWDViewController::requestNetPhoneServerFailed(int) {
    sentPassword_.clear();
    // A network failure shows its prompt for only 1 second, and focus does not return to the
    // fields.
    finishProgress(false, localized("net_error"), kModifyPWDNetErrorSeconds);
}

void ModifyPWDViewController::onReSetInput() {
    // Clearing the flag lets cells made from now on take focus again.
    isHiddenKeyBoard_ = false;
    if (pTextFiledNewPwd_) pTextFiledNewPwd_->becomeFirstResponder();
}

void ModifyPWDViewController::onSaveSuccess() {
    // With no shell, the refetch is skipped and the screen only pops.
    if (shell_) {
        shell_->getTempletConfigure();
        shell_->getRecharegeListData();
        shell_->getDynamicConfigure();
    }
    popSelf();
}

void ModifyPWDViewController::findPwdAction() { push(std::make_shared<FindMyPassWordViewController>()); }
