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
#include "account/RLSectionNode.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>
#include <string>
#include <vector>

namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

class LoginViewController : public LoginFormViewController,
                            public platform::ui::TableViewDataSource,
                            public platform::ui::TableViewDelegate {
public:
    static constexpr int kDialBannerTag = 22223;
    static constexpr int kRetryLimit = 10;

    LoginViewController();
    ~LoginViewController() override;

    void setIsNeedCountryChoose(bool choose) { IsNeedCountryChoose_ = choose; }
    bool isNeedCountryChoose() const { return IsNeedCountryChoose_; }
    bool loginSucceeded() const { return bLoginSuceesFlag_; }
    const std::vector<RLSectionNode>& loginArray() const { return loginArray_; }

    void clickLogin();
    void clickBackReg();
    void clickForgetPwd();

    void selectedCountry(const std::string& name, const std::string& areaCode) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    void onTimer() override;
    void OnLoginSuccess();
    void initCallTypeStatus();
    void handlePromptAlertView(const std::string& text);
    // Placeholder and keyboard of the account field by the stored country name.
    void applyCountryToAccountField();
    void finishPhoneLogin(const platform::Value& reply, const std::string& returnString);
    void finishEmailLogin(const platform::Value& reply, const std::string& returnString);
    void loginFailed(const std::string& text);

    std::vector<RLSectionNode> loginArray_;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::View* footer_ = nullptr;
    QPointer<platform::ui::TextField> accountField_;
    QPointer<platform::ui::TextField> passwordField_;
    QPointer<platform::ui::Label> countryLabel_;
    // What the request in flight carries, stored when it succeeds.
    std::string sentAccount_;
    std::string sentPassword_;
    bool bLoginSuceesFlag_ = false;
    bool IsNeedCountryChoose_ = false;
};
