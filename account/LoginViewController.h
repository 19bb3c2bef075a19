#pragma once
// The login screen of the login window. China accounts ("+86") log in with a phone or
// account number and a password (request type 5), every other account with an e-mail
// address (type 6). On success the account is stored, the server's text shows for 2 seconds,
// and then the login window closes onto the main window.
//
// Two variants, chosen before the view is built: with country choice (country, account and
// password rows; register-new, forgot-password and "登录" buttons), pushed by the
// registration screen's "直接登录"; and without (account and password; "登录" and
// "重新注册"), pushed after a phone registration.
#include "account/LoginFormViewController.h"

#include <QPointer>
#include <string>
#include <vector>

namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

class LoginViewController : public LoginFormViewController {
public:
    static constexpr int kDialBannerTag = 22223;
    static constexpr int kRetryLimit = 10;

    explicit LoginViewController(AccountShell* shell);
    ~LoginViewController() override;

    void setIsNeedCountryChoose(bool choose) { IsNeedCountryChoose_ = choose; }
    bool isNeedCountryChoose() const { return IsNeedCountryChoose_; }
    bool loginSucceeded() const { return bLoginSuceesFlag_; }
    const std::vector<RLSectionNode>& loginArray() const { return formSections_; }

    void clickLogin();
    void clickBackReg();
    void clickForgetPwd();

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    bool answersTo(int serverType) const override;
    void requestFailed(const std::string& text) override { loginFailed(text); }
    void countryDidChange() override;
    void onTimer() override;
    void OnLoginSuccess();
    // Placeholder and keyboard of the account field by the stored country name.
    void applyCountryToAccountField();
    void finishPhoneLogin(const platform::Value& reply, const std::string& returnString);
    void finishEmailLogin(const platform::Value& reply, const std::string& returnString);
    void loginFailed(const std::string& text);

    platform::ui::TableView* table_ = nullptr;
    platform::ui::View* footer_ = nullptr;
    QPointer<platform::ui::TextField> accountField_;
    // The account the request in flight carries, stored when it succeeds.
    std::string sentAccount_;
    bool bLoginSuceesFlag_ = false;
    bool IsNeedCountryChoose_ = false;
};
