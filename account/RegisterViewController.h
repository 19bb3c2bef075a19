#pragma once
// The registration screen, root of the login window. China ("中国"): phone registration with
// an 11-digit number and the service terms, or one-button fast registration when the device
// knows its own 11-digit number; the server then sends the account by SMS and the subscriber
// logs in. Every other country: e-mail registration, logged in at once. "直接登录" pushes the
// login screen with country choice.
#include "account/LoginFormViewController.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class Label;
class TableView;
}  // namespace platform::ui

class LoginViewController;

class RegisterViewController : public LoginFormViewController {
public:
    enum class Mode { ChinaOwnNumber, China, OtherCountry };

    static constexpr const char* kDescription = "注册即送超过30分钟免费通话！";
    static constexpr const char* kProgressText = "正在为您注册，请稍候...";
    static constexpr const char* kNumberFormatError = "手机号格式错误，请重新输入";
    static constexpr const char* kPhoneThanks =
        "\nTuvo感谢您的注册！系统已下发Tuvo号及密码短信，请登录后尽快修改密码";

    explicit RegisterViewController(AccountShell* shell);
    ~RegisterViewController() override;

    void setIsNeedCustomNavigation(bool custom) { IsNeedCustomNavigation_ = custom; }

    Mode mode() const { return mode_; }
    const std::optional<std::string>& regPhone() const { return regPhone_; }
    bool agreed() const { return bAgree_; }
    const std::vector<RLSectionNode>& regArray() const { return formSections_; }
    std::shared_ptr<LoginViewController> loginView() const { return loginView_; }

    void clickRegister();
    void clickFastRegister();
    void clickEmailRegister();
    void clickLogin();
    void tapAgreeButton();
    void service();
    void CreateChinaUserData();
    void CreateUnChinaUserData();

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Only the table of the mode shown has rows.
    int numberOfSections(platform::ui::TableView& tableView) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    void buildTermsRow(double dy);
    // The headline and the ribbon behind it, at that y.
    void showDescription(double y);
    static platform::ui::Rect bannerFrame(double y);
    void buildMode();
    // Sends once the shell's device-id upload has settled (at once when it has).
    void whenDeviceIdSettled(void (RegisterViewController::*send)());
    void handleRegister();
    void handleEmailRegister();
    bool answersTo(int serverType) const override;
    void requestFailed(const std::string& text) override { registrationFailed(text); }
    void countryDidChange() override;
    void onTimer() override;
    void OnLoginSuccess();
    void registrationFailed(const std::string& text);
    platform::ui::TextField* numberField();
    platform::ui::TextField* passwordField();

    std::optional<std::string> regPhone_;
    Mode mode_ = Mode::China;
    platform::ui::ImageView* banner_ = nullptr;
    platform::ui::Label* description_ = nullptr;
    platform::ui::TableView* chinaTable_ = nullptr;
    platform::ui::TableView* otherTable_ = nullptr;
    platform::ui::View* buttonArea_ = nullptr;
    platform::ui::Button* loginButton_ = nullptr;
    platform::ui::Button* fastButton_ = nullptr;
    platform::ui::Button* phoneButton_ = nullptr;
    platform::ui::Button* emailButton_ = nullptr;
    platform::ui::Button* agreeBox_ = nullptr;
    std::vector<platform::ui::View*> termsRow_;
    QPointer<platform::ui::TextField> numberField_;
    std::shared_ptr<LoginViewController> loginView_;
    // What the request in flight carries.
    std::string sentNumber_;
    std::string sentEmail_;
    bool bRegFlag_ = false;
    bool emailRegistered_ = false;
    bool bAgree_ = false;
    bool IsNeedCustomNavigation_ = false;
};
