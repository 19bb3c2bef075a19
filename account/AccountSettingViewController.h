#pragma once
// Account switch ("账号设置"): a logged-in subscriber logs in as another account (or again)
// without leaving the main window. On success the stored account is replaced, the soft
// phone's registration is dropped, the shell fetches the new account's configuration, and the
// screen closes one second later. A country chosen here lasts only when a login with it
// succeeds.
#include "account/AccountRequestViewController.h"
#include "account/SelectCountryViewDelegate.h"
#include "platform/ui/TextField.h"

#include <QPointer>
#include <string>

namespace platform::ui {
class Label;
class TableView;
class TextField;
}  // namespace platform::ui

class AccountShell;

class AccountSettingViewController : public AccountRequestViewController,
                                     public SelectCountryViewDelegate {
public:
    static constexpr const char* kNote = "请输入您要登录的账号和密码";
    static constexpr const char* kSampleEmail = "example@mail.com";
    static constexpr double kCloseSeconds = 1.0;

    // `shell`: the application shell the screen reports to (none: that part is skipped).
    explicit AccountSettingViewController(AccountShell* shell);

    // The password field takes the keyboard instead of the account field.
    void SetPwdTextOnFocus() { m_bNeedSetFocusPwd_ = true; }
    platform::ui::TextField* accountField() const { return accountField_.data(); }
    platform::ui::TextField* passwordField() const { return passwordField_.data(); }
    const std::string& rememberedCountryCode() const { return m_strCountryCode_; }

    void grabURLInBackground();
    void onSaveSuccess();

    void selectedCountry(const std::string& name, const std::string& areaCode) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { hideKeyboard(); }
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    AccountShell* const shell_;
    void buildAccountRow(platform::ui::TableViewCell* cell, bool china);
    void buildPasswordRow(platform::ui::TableViewCell* cell, bool china);
    void hideKeyboard();
    void storeAccount(const platform::Value& reply);
    void rememberCountry();

    std::string m_strCountryCode_;
    std::string m_strCountryName_;
    bool m_bNeedSetFocusPwd_ = false;
    bool isHiddenKeyBoard_ = false;
    platform::ui::TableView* table_ = nullptr;
    QPointer<platform::ui::Label> countryLabel_;
    QPointer<platform::ui::TextField> accountField_;
    QPointer<platform::ui::TextField> passwordField_;
    // What the request in flight carries: the answer is read by the type that was sent and
    // stores what was sent, not what the fields hold by then.
    int sentType_ = 0;
    std::string sentAccount_;
    std::string sentPassword_;
};
