#pragma once
// Password recovery: the server sends a forgotten password by SMS to the registered phone of a
// China account (request type 11) or to the registered e-mail address of any other account
// (type 12). From the login screen it has its own bar ("确定") and a country row that can be
// changed; from the account manager and the password change screen the navigation bar's
// "确认" and a fixed country row.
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

class FindMyPassWordViewController : public AccountRequestViewController,
                                     public SelectCountryViewDelegate {
public:
    static constexpr const char* kChinaNote = "请输入注册的手机号，系统将会把密码通过短信下发到此号上，请妥善保管。";
    static constexpr const char* kEmailNote = "请输入注册使用的邮箱地址，系统会把密码发送到您的邮箱，请妥善保管。";
    static constexpr const char* kSampleEmail = "example@mail.com";

    // Plain `init`: fixed country row.
    FindMyPassWordViewController();
    // `initWithNeedChoseCountryCode:`.
    explicit FindMyPassWordViewController(bool needChoseCountryCode);

    // What the login screen's forgot-password button opens (AccountScreenFactory's maker).
    static std::shared_ptr<FindMyPassWordViewController> make(bool needChoseCountryCode, bool customNavigation);

    void setIsNeedCustomNavigation(bool custom) { IsNeedCustomNavigation_ = custom; }
    bool needChoseCountryCode() const { return m_bNeedChoseCountryCode_; }
    platform::ui::TextField* inputField() const { return field_.data(); }
    platform::ui::Label* note() const { return note_; }

    void findMyPSW();
    void back();
    void onReSetInput();
    void onSuccess();
    void hideKeyBoard();

    void selectedCountry(const std::string& name, const std::string& areaCode) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 2; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { hideKeyBoard(); }

private:
    void buildInputRow(platform::ui::TableViewCell* cell);

    bool m_bNeedChoseCountryCode_ = false;
    bool IsNeedCustomNavigation_ = false;
    bool isHiddenKeyBoard_ = false;
    std::string strCountryCode_;
    std::string strCountryName_;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::Label* note_ = nullptr;
    QPointer<platform::ui::Label> countryLabel_;
    QPointer<platform::ui::TextField> field_;
};
