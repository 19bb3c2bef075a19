/*
 * Registers a new account in one of three modes chosen from the stored country name. In China,
 * when the device reports an 11-digit number of its own, a single "快速注册" button sends that number;
 * otherwise a one-row table takes a typed number and the terms box must be ticked. Elsewhere a
 * three-row table takes country, email and password. Every send first waits until the shell's
 * device-id upload has settled. A successful reply stores the new account's data, and onTimer then
 * closes the window after an email registration or opens the login screen after a phone one.
 */
#include "account/RegisterViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountScreenFactory.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountShell.h"
#include "account/LoginViewController.h"
#include "account/LoginWindow.h"
#include "platform/device/DeviceInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <regex>

using namespace platform::ui;
using platform::Value;

namespace {

constexpr char kRegisterChina[] = "中国";

// Exactly eleven digits and nothing else: "13800138000" passes, while "+8613800138000" and a
// ten-digit number fail.
bool registerIsElevenDigits(const std::string& text) {
    static const std::regex kElevenDigits("^\\d{11}$");
    return std::regex_match(text, kElevenDigits);
}

// The device id and the invitation the shell stored: a missing device id is left out, a
// missing invitation goes as an empty text.
void addDeviceAndInvitation(Value& info, const char* macKey, const char* flagKey, const char* wayKey) {
    if (auto mac = CommonFunc::getMacAddress()) info.set(macKey, *mac);
    info.set(flagKey, CommonFunc::GetLocalDataString(account_key::invited_flag).value_or(""));
    info.set(wayKey, CommonFunc::GetLocalDataString(account_key::invited_way).value_or(""));
}

}  // namespace

RegisterViewController::RegisterViewController(AccountShell* shell) : LoginFormViewController(shell) {
    promptAnimatedDismiss_ = false;
}

RegisterViewController::~RegisterViewController() = default;

void RegisterViewController::viewDidLoad() {
    // Every vertical position below is shifted by this offset.
    const double dy = tallOffset();
    request_.reset();
    buildBackground();

    // The yellow headline reads on a dark ribbon across the screen, not on the pale background.
    banner_ = scrollView_->makeSubview<ImageView>(bannerFrame(95 + dy), Image::named("reg_banner.png"));
    banner_->setObjectName("register.banner");
    description_ = scrollView_->makeSubview<Label>(Rect{22, 95 + dy, 276, 40}, kDescription);
    description_->setObjectName("register.description");
    description_->setNumberOfLines(0);
    description_->setTextAlignment(TextAlignment::Center);
    description_->setTextColor(Color::rgb(255, 255, 0));
    description_->setFont(Font::systemFontOfSize(17));
    description_->setBackgroundColor(Color::clearColor());

    auto self = std::static_pointer_cast<RegisterViewController>(shared_from_this());
    // Both tables are built the same way and start hidden; buildMode shows at most one, and since
    // both use this screen as data source, numberOfSections tells them apart.
    for (TableView** table : {&chinaTable_, &otherTable_}) {
        *table = scrollView_->makeSubview<TableView>(Rect{10, 125 + dy, 300, 50}, TableViewStyle::Grouped);
        (*table)->setScrollEnabled(false);
        (*table)->setBackgroundView(nullptr);
        (*table)->setBackgroundColor(Color::clearColor());
        (*table)->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
        (*table)->setVisible(false);
        (*table)->setDataSource(self);
        (*table)->setDelegate(self);
    }
    chinaTable_->setObjectName("register.chinaTable");
    otherTable_->setObjectName("register.otherTable");
    buttonArea_ = scrollView_->makeSubview<View>(Rect{0, 220 + dy, 320, 120});
    buttonArea_->setObjectName("register.buttons");

    loginButton_ = makeButton(buttonArea_, {18, 65, 284, 42}, "直接登录", "go_loginbtn_normal.png",
                              "go_loginbtn_press.png", "register.login");
    loginButton_->setTitleColor(Color::darkGrayColor());
    loginButton_->addTarget(this, &RegisterViewController::clickLogin, TouchUpInside);
    // The fast, phone and email buttons share one frame; each mode shows only one of them.
    fastButton_ = makeButton(buttonArea_, {18, 10, 284, 42}, "快速注册", "button_normal.png",
                             "button_press_down.png", "register.fast");
    fastButton_->addTarget(this, &RegisterViewController::clickFastRegister, TouchUpInside);
    phoneButton_ = makeButton(buttonArea_, {18, 10, 284, 42}, "注册", "button_normal.png",
                              "button_press_down.png", "register.phone");
    phoneButton_->addTarget(this, &RegisterViewController::clickRegister, TouchUpInside);
    emailButton_ = makeButton(buttonArea_, {18, 10, 284, 42}, "注册", "button_normal.png",
                              "button_press_down.png", "register.email");
    emailButton_->addTarget(this, &RegisterViewController::clickEmailRegister, TouchUpInside);
    for (Button* button : {fastButton_, phoneButton_, emailButton_})
        button->setTitleFont(Font::systemFontOfSize(20));

    buildTermsRow(dy);

    // The device's own number is kept only if it is exactly eleven digits after
    // DealWithPhoneNumber; otherwise regPhone_ stays unset and China mode asks for a number.
    const std::string own = PublicFunc::DealWithPhoneNumber(platform::DeviceInfo::shared().ownPhoneNumber());
    if (registerIsElevenDigits(own)) regPhone_ = own;
    // buildMode runs after regPhone_ is known and after every view it shows or hides exists.
    buildMode();
    installTapRecognizer(buttonArea_);
}

void RegisterViewController::buildTermsRow(double dy) {
    // The terms start as accepted, matching the select.png image set below.
    bAgree_ = true;
    agreeBox_ = scrollView_->makeSubview<Button>(Rect{10, 186 + dy, 28, 28});
    agreeBox_->setObjectName("register.agree");
    agreeBox_->setImage(Image::named("select.png"));
    agreeBox_->addTarget(this, &RegisterViewController::tapAgreeButton, TouchUpInside);
    auto* agreeText = scrollView_->makeSubview<Label>(Rect{35, 186 + dy, 90, 28}, "我已阅读并同意");
    agreeText->setFont(Font::systemFontOfSize(14));
    agreeText->setAdjustsFontSizeToFitWidth(true);
    agreeText->setMinimumFontSize(11);
    agreeText->setTextColor(Color::grayColor());
    agreeText->setBackgroundColor(Color::clearColor());
    const Color linkColor = Color::rgb(76, 86, 108);
    auto* link = scrollView_->makeSubview<Button>(Rect{125, 186 + dy, 60, 28});
    link->setObjectName("register.terms");
    link->setTitle("服务条款");
    link->setTitleFont(Font::systemFontOfSize(14));
    link->setTitleColor(linkColor);
    link->addTarget(this, &RegisterViewController::service, TouchUpInside);
    auto* underline = scrollView_->makeSubview<Label>(Rect{128, 190 + dy, 60, 28}, "_________");
    underline->setFont(Font::systemFontOfSize(14));
    underline->setTextColor(linkColor);
    underline->setBackgroundColor(Color::clearColor());
    underline->setUserInteractionEnabled(false);
    // Kept together so each mode can show or hide the whole terms row at once.
    termsRow_ = {agreeBox_, agreeText, link, underline};
}

void RegisterViewController::viewWillAppear(bool) {
    if (IsNeedCustomNavigation_ && navigationController()) navigationController()->setNavigationBarHidden(true);
    // Rebuilt on each appearance, so a country chosen on another screen takes effect on return.
    buildMode();
}

void RegisterViewController::buildMode() {
    // Only the exact stored name 中国 picks the China modes; any other value picks the email mode.
    if (storedText(setting_key::countryname) == kRegisterChina) CreateChinaUserData();
    else CreateUnChinaUserData();
}

TextField* RegisterViewController::numberField() {
    // Created once and shared by all modes; each mode resets its placeholder and keyboard.
    if (!numberField_) {
        numberField_ = makeField({20, 0, 250, 40}, "register.number");
        numberField_->setReturnKeyType(ReturnKeyType::Done);
    }
    return numberField_;
}

TextField* RegisterViewController::passwordField() {
    if (!passwordField_) {
        passwordField_ = makeField({20, 0, 250, 40}, "register.password");
        passwordField_->setPlaceholder("请设置密码");
        passwordField_->setSecureTextEntry(true);
        passwordField_->setKeyboardType(KeyboardType::NumbersAndPunctuation);
        passwordField_->setTextColor(Color::blackColor());
        passwordField_->setReturnKeyType(ReturnKeyType::Done);
    }
    return passwordField_;
}

void RegisterViewController::CreateChinaUserData() {
    const double dy = tallOffset();
    // Own-number mode needs a stored, non-empty regPhone_; the table then gets no section at all
    // and stays hidden.
    const bool ownNumber = regPhone_ && !regPhone_->empty();
    mode_ = ownNumber ? Mode::ChinaOwnNumber : Mode::China;
    formSections_.clear();
    if (!ownNumber) formSections_.push_back({{{std::string("请输入真实手机号注册")}}});
    numberField()->setPlaceholder("请输入真实手机号注册");
    numberField()->setKeyboardType(KeyboardType::PhonePad);

    otherTable_->setVisible(false);
    chinaTable_->setFrame({10, 125 + dy, 300, 50});
    chinaTable_->setVisible(!ownNumber);
    fastButton_->setVisible(ownNumber);
    phoneButton_->setVisible(!ownNumber);
    emailButton_->setVisible(false);
    // In own-number mode the terms row is hidden, and the fast button sends without looking at
    // bAgree_.
    for (View* view : termsRow_) view->setVisible(!ownNumber);
    // Layout with dy 0 and no own number: description at 95, table at 125, buttons at 220; with an
    // own number, description at 105 and buttons at 170.
    showDescription((ownNumber ? 105 : 95) + dy);
    buttonArea_->setFrame({0, (ownNumber ? 170 : 220) + dy, 320, 120});
    // Both tables reload so the hidden one drops to zero sections.
    chinaTable_->reloadData();
    otherTable_->reloadData();
}

void RegisterViewController::CreateUnChinaUserData() {
    const double dy = tallOffset();
    mode_ = Mode::OtherCountry;
    formSections_.clear();
    // One section of three rows: the account's country as "name (code)", then email, then
    // password.
    formSections_.push_back({{{PublicFunc::GetAccountCountryName() + " (" + PublicFunc::GetAccountCountryCode() + ")"},
                          {std::string("请输入真实邮箱地址注册")},
                          {std::string("请设置密码")}}});
    numberField()->setPlaceholder("请输入真实邮箱地址注册");
    numberField()->setKeyboardType(KeyboardType::EmailAddress);

    chinaTable_->setVisible(false);
    otherTable_->setFrame({10, 100 + dy, 300, 135});
    otherTable_->setVisible(true);
    fastButton_->setVisible(false);
    phoneButton_->setVisible(false);
    emailButton_->setVisible(true);
    for (View* view : termsRow_) view->setVisible(false);
    description_->setVisible(false);
    banner_->setVisible(false);
    buttonArea_->setFrame({0, 245 + dy, 320, 120});
    chinaTable_->reloadData();
    otherTable_->reloadData();
}

Rect RegisterViewController::bannerFrame(double y) { return {0, y, 320, 40}; }

// The description and its dark banner move and show together.
void RegisterViewController::showDescription(double y) {
    description_->setVisible(true);
    description_->setFrame({22, y, 276, 40});
    banner_->setVisible(true);
    banner_->setFrame(bannerFrame(y));
}

int RegisterViewController::numberOfSections(TableView& tableView) {
    // Only the table that matches the mode reports sections; the other reports none, so its cells
    // are never requested.
    const bool visibleTable = &tableView == (mode_ == Mode::OtherCountry ? otherTable_ : chinaTable_);
    return visibleTable ? static_cast<int>(formSections_.size()) : 0;
}

TableViewCell* RegisterViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // The China modes have a single row, and it always gets the number field.
    if (mode_ != Mode::OtherCountry) {
        placeInCell(cell->contentView(), numberField());
        return cell;
    }
    if (indexPath.row == 0) {
        cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        const std::string text = formSections_.at(indexPath.section).children.at(0).rowName.value_or("");
        auto* label = cell->contentView()->makeSubview<Label>(Rect{10, 0, 260, 40}, text);
        label->setObjectName("register.country");
        label->setFont(Font::systemFontOfSize(16));
        label->setBackgroundColor(Color::clearColor());
        // Keeps the latest country label made for row 0.
        countryLabel_ = label;
    } else {
        // Row 1 holds the email, typed into the shared number field; row 2 holds the password.
        placeInCell(cell->contentView(), indexPath.row == 1 ? numberField() : passwordField());
    }
    return cell;
}

void RegisterViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only row 0 of the email table opens the picker, and not while the stored country is 中国.
    if (&tableView != otherTable_ || indexPath.row != 0 || storedText(setting_key::countryname) == kRegisterChina) return;
    openCountryPicker();
}

void RegisterViewController::countryDidChange() {
    // Before the first build there is no number field and nothing to rebuild.
    if (numberField_) buildMode();
}

void RegisterViewController::clickRegister() {
    recordEvent("ClickNormalSmgOnRegisterView");
    // The number format is checked before the terms box, so a bad number reports the format error
    // even when the box is unticked.
    if (!registerIsElevenDigits(numberField()->text()))
        return LoginAlerts::showMessage("", kNumberFormatError, "我知道了");
    if (!bAgree_)
        return LoginAlerts::showMessage(LoginAlerts::localized("register"), LoginAlerts::localized("read_items"),
                                        LoginAlerts::localized("que_ding"));
    alerts_->showProgress(kProgressText);
    whenDeviceIdSettled(&RegisterViewController::handleRegister);
}

void RegisterViewController::clickFastRegister() {
    // No checks here: the number sent is regPhone_, which was accepted only as eleven digits.
    recordEvent("RegFastOnReg");
    alerts_->showProgress(kProgressText);
    whenDeviceIdSettled(&RegisterViewController::handleRegister);
}

void RegisterViewController::clickEmailRegister() {
    recordEvent("ClickEmailOnRegisterView");
    // An email needs only an @; both failures return before any progress box or request.
    if (numberField()->text().find('@') == std::string::npos) return LoginAlerts::showFormError("email_error");
    if (!passwordLengthFits(passwordField()->text())) return LoginAlerts::showFormError("password_length_error");
    alerts_->showProgress(kProgressText);
    whenDeviceIdSettled(&RegisterViewController::handleEmailRegister);
}

void RegisterViewController::whenDeviceIdSettled(void (RegisterViewController::*send)()) {
    // Without a shell, or once its device-id upload has settled, the send runs at once; otherwise
    // it waits for the shell's callback.
    if (!shell_ || shell_->bUploadMacFlag()) return (this->*send)();
    std::weak_ptr<ViewController> screen = shared_from_this();
    // The deferred send holds a weak pointer, so a screen closed while waiting sends nothing.
    shell_->whenUploadMacSettled([screen, send] {
        if (auto alive = std::static_pointer_cast<RegisterViewController>(screen.lock())) ((*alive).*send)();
    });
}

void RegisterViewController::handleRegister() {
    hideKeyboard();
    request_.reset();
    // Own-number mode sends regPhone_ and the other modes send the typed text; the number is kept
    // so the reply stores what was sent even if the field changes meanwhile.
    sentNumber_ = regPhone_ && mode_ == Mode::ChinaOwnNumber ? *regPhone_ : numberField()->text();
    Value info{Value::Dictionary{}};
    info.set("kRegPhone", sentNumber_);
    // The device id and invitation go under the phone request's own keys.
    addDeviceAndInvitation(info, "kRegMacAddress", "kRegInvitedFlag", "kRegInvitedWay");
    sendRequest(NetPhoneServerTypeRegister, info);
}

void RegisterViewController::handleEmailRegister() {
    request_.reset();
    sentEmail_ = numberField()->text();
    // Held until the reply: stored as the account password on success, cleared either way.
    sentPassword_ = passwordField()->text();
    Value info{Value::Dictionary{}};
    info.set("kEmailRegEmail", sentEmail_);
    info.set("kEmailRegPwd", sentPassword_);
    addDeviceAndInvitation(info, "kEmailRegMacAddress", "kEmailRegInvitedFlag", "kEmailRegInvitedWay");
    sendRequest(NetPhoneServerTypeEmailRegister, info);
}

void RegisterViewController::registrationFailed(const std::string& text) {
    // Clearing both flags makes onTimer do nothing after the failure prompt.
    bRegFlag_ = false;
    emailRegistered_ = false;
    handlePromptAlertView(text);
}

void RegisterViewController::requestNetPhoneServerFinish(const Value& reply, const std::string& returnString,
                                                         int serverType) {
    // The progress box closes for every reply before its type is looked at.
    alerts_->dismissProgress();
    if (serverType == NetPhoneServerTypeEmailRegister) {
        if (!opensAccount(reply)) {
            sentPassword_.clear();
            return registrationFailed(returnString);
        }
        bRegFlag_ = true;
        emailRegistered_ = true;
        // A new email account stores its uid, email, password and a callType of "1"; the password
        // copy is then cleared.
        CommonFunc::SetLocalDataString(reply["uid"].asText(), setting_key::zqid);
        CommonFunc::SetLocalDataString(sentEmail_, account_key::email);
        CommonFunc::SetLocalDataString(sentPassword_, setting_key::zqpsw);
        CommonFunc::SetLocalDataString(std::string("1"), account_key::callType);
        sentPassword_.clear();
        handlePromptAlertView(LoginAlerts::localized("register_success"));
    } else if (serverType == NetPhoneServerTypeRegister) {
        // A reply without `result` (an error page) registered nothing: no thanks, no SMS.
        if (!server_answer::accepted(reply)) return registrationFailed("\n" + returnString);
        bRegFlag_ = true;
        emailRegistered_ = false;
        // A phone registration stores only the number that was sent.
        CommonFunc::SetLocalDataString(sentNumber_, account_key::phone);
        handlePromptAlertView(kPhoneThanks);
    }
}

bool RegisterViewController::answersTo(int serverType) const {
    // The screen takes replies only for its two request types.
    return serverType == NetPhoneServerTypeRegister || serverType == NetPhoneServerTypeEmailRegister;
}

void RegisterViewController::onTimer() {
    if (!bRegFlag_) return;
    // After an email registration the account data are already stored, so the window closes; after
    // a phone registration the login screen opens without its country chooser.
    if (emailRegistered_) return OnLoginSuccess();
    loginView_ = std::make_shared<LoginViewController>(shell_);
    loginView_->setIsNeedCountryChoose(false);
    if (navigationController()) navigationController()->pushViewController(loginView_, true);
}

// The new account's configuration comes with the next activation; the window just closes.
void RegisterViewController::OnLoginSuccess() { LoginWindow::close(*this, shell_); }

void RegisterViewController::clickLogin() {
    hideKeyboard();
    // Unlike the screen opened after a phone registration, this login screen offers the country
    // chooser.
    loginView_ = std::make_shared<LoginViewController>(shell_);
    loginView_->setIsNeedCountryChoose(true);
    if (navigationController()) navigationController()->pushViewController(loginView_, true);
}

void RegisterViewController::tapAgreeButton() {
    bAgree_ = !bAgree_;
    // The box's image follows the flag that clickRegister checks.
    agreeBox_->setImage(Image::named(bAgree_ ? "select.png" : "noselect.png"));
}

void RegisterViewController::service() {
    auto terms = AccountScreenFactory::makeServiceTerms(true);
    // Pushed only when the factory builds a screen and this one sits in a navigation stack.
    if (terms && navigationController()) navigationController()->pushViewController(terms, true);
}
