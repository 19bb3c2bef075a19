/*
 * Declares the bind-number controller. It takes table, text field, scroll view and alert callbacks
 * from its bases and keeps the state of the two-step flow in iRequestType_, codeNumber_ and
 * sentNumber_.
 */
#pragma once
// Bind a new number ("绑定手机号"): the server first sends a verification code to the new
// number (request type 8), then binds it with the code the user received (type 9). On
// success the new number becomes the stored phone.
#include "account/AccountRequestViewController.h"
#include "account/SelectCountryViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/AlertView.h"

#include <QPointer>
#include <string>

namespace platform::ui {
class Button;
class ScrollView;
class TableView;
class TextField;
}  // namespace platform::ui

class BindMobileViewController : public AccountRequestViewController,
                                 public platform::ui::AlertViewDelegate,
                                 public SelectCountryViewDelegate {
public:
    // Tags set on the scroll view, the table and the code field. textFieldShouldBeginEditing reads
    // kCodeFieldTag to tell the code field apart.
    static constexpr int kScrollTag = 1000;
    static constexpr int kTableTag = 3;
    static constexpr int kCodeFieldTag = 100;
    // Marks the alert shown for kBoundText, so that willDismissWithButtonIndex closes the screen
    // only for that alert.
    static constexpr int kBoundAlertTag = 1003;
    // Compared for an exact match with the server's return text after an accepted bind; a match
    // shows kBoundMessage in an alert.
    static constexpr const char* kBoundText = "改绑成功";
    static constexpr const char* kBoundMessage =
        "您已成功绑定新手机号！\n原号码已与本账户解绑，下次登录请使用新手机号作为用户名。";
    static constexpr const char* kNote =
        "您可以在此为账号绑定新手机号，绑定成功后，您可以使用新手机号登录，拨号时对方手机会显示您新绑定的手机号。";

    BindMobileViewController();

    // The guarded fields read as null once their views are destroyed, because QPointer clears
    // itself.
    platform::ui::TextField* oldNumber() const { return oldNumber_.data(); }
    platform::ui::TextField* zqPSW() const { return zqPSW_.data(); }
    platform::ui::TextField* phoneNumber() const { return phoneNumber_.data(); }
    platform::ui::TextField* verifyNO() const { return verifyNO_; }
    platform::ui::Button* ub() const { return ub_; }
    int iRequestType() const { return iRequestType_; }

    void getVerifyAction();
    void bindNewNO();

    void selectedCountry(const std::string& name, const std::string& areaCode) override;
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;
    void willDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::ui::TableView&, int) override { return 1; }
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

    bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    bool shouldChangeCharactersInRange(platform::ui::TextField& field, platform::ui::TextRange range,
                                       const std::string& replacement) override;

private:
    void scrollToTop();
    platform::ui::Button* addWideButton(const platform::ui::Rect& frame, const std::string& title, const char* name);

    // Set in viewDidLoad and null until it has run.
    platform::ui::ScrollView* usv_ = nullptr;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::TextField* verifyNO_ = nullptr;
    platform::ui::Button* ub_ = nullptr;
    QPointer<platform::ui::TextField> oldNumber_;
    QPointer<platform::ui::TextField> zqPSW_;
    QPointer<platform::ui::TextField> phoneNumber_;
    // 0 before any request, 1 after getVerifyAction and 2 after bindNewNO; the reply handler
    // branches on this value.
    int iRequestType_ = 0;
    // The number the last code was requested for on this screen; the number that gets bound.
    std::string codeNumber_;
    // The number sent with the latest request: the typed number for a code request, and
    // codeNumber_ or else the typed number for a bind.
    std::string sentNumber_;
};
