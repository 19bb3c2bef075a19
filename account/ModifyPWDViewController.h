#pragma once
// Password change ("修改密码"): old password, new password and its confirmation, checked on
// the device in a fixed order, then sent as request type 13. On success the new password is
// stored, the soft phone's registration is dropped, and the account's configuration is asked
// for again. "忘记密码" leads on to password recovery.
#include "account/AccountRequestViewController.h"
#include "platform/ui/TextField.h"

#include <QPointer>
#include <optional>
#include <string>

namespace platform::ui {
class TableView;
class TextField;
}  // namespace platform::ui

class AccountShell;

class ModifyPWDViewController : public AccountRequestViewController {
public:
    static constexpr double kSuccessSeconds = 1.5;

    // `shell`: the application shell the screen reports to (none: that part is skipped).
    explicit ModifyPWDViewController(AccountShell* shell);

    // The localisation key of the first check the three texts fail, none when all pass.
    static std::optional<std::string> checkPasswords(const std::string& oldPassword, const std::string& newPassword,
                                                     const std::string& confirmation, const std::string& storedPassword);

    platform::ui::TextField* oldField() const { return pTextFiledOldPwd_.data(); }
    platform::ui::TextField* newField() const { return pTextFiledNewPwd_.data(); }
    platform::ui::TextField* confirmField() const { return pTextFiledNewPwdConfire_.data(); }

    void OnModify();
    void findPwdAction();
    void onReSetInput();
    void onSaveSuccess();
    void hideKeyBoard();

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    void viewDidLoad() override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { hideKeyBoard(); }

private:
    AccountShell* const shell_;
    platform::ui::TableView* table_ = nullptr;
    QPointer<platform::ui::TextField> pTextFiledOldPwd_;
    QPointer<platform::ui::TextField> pTextFiledNewPwd_;
    QPointer<platform::ui::TextField> pTextFiledNewPwdConfire_;
    bool isHiddenKeyBoard_ = false;
    // The new password as sent: stored when the server accepts it.
    std::string sentPassword_;
};
