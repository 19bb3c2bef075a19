/*
 * Builds and runs the login screen inside the base class's scroll view: viewDidLoad lays out a
 * grouped table and a footer of buttons, and cellForRowAtIndexPath makes the account and password
 * fields once and moves them into each new cell. clickLogin checks the form, keeps the account and
 * password it sends, and sends a phone or an e-mail login request depending on whether the account
 * is a China one. The answer reaches requestNetPhoneServerFinish, whose finish helpers set
 * bLoginSuceesFlag_ and show the prompt; when the prompt has gone, onTimer closes the login window
 * only if that flag is set. IsNeedCountryChoose_ must be set before the view loads, because it
 * decides the rows, the buttons and the frames.
 */
#include "account/LoginViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountScreenFactory.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountShell.h"
#include "account/LoginAnswer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

using namespace platform::ui;
using platform::Value;

namespace {

// Shown when a reply has no `result`, or is accepted without opening an account, in place of the
// server's own text.
constexpr char kLoginFailed[] = "登陆失败";
// Compared exactly with the stored country name: only this name gets the phone-number account
// field, and any other name gets the e-mail field.
constexpr char kLoginChina[] = "中国";

// The footer lies under the table at the same x, and grouped rows stand 10 points in from the
// table's sides: in the footer the rows' box spans 10 to 290, and the buttons keep within it.
constexpr double kBoxLeft = 10;
constexpr double kBoxWidth = 280;
// Width of the register-new and forgot-password buttons, which sit at the left and right ends of
// the rows' box.
constexpr double kSmallButtonWidth = 93;
// A field ends as far in from the box's right border as its row's title starts from the left
// one, so its clear button sits inside the box.
const Rect kFieldFrame{80, 0, 190, 40};

}  // namespace

LoginViewController::LoginViewController(AccountShell* shell) : LoginFormViewController(shell) {}

LoginViewController::~LoginViewController() = default;

void LoginViewController::viewDidLoad() {
    const double dy = tallOffset();
    // Drops any request left from an earlier load so that its answer no longer reaches this
    // screen.
    request_.reset();
    buildBackground();

    // Frames are for the two-row variant; on a 4-inch screen dy is 60, so the table starts at y
    // 170 instead of 110.
    table_ = scrollView_->makeSubview<TableView>(Rect{10, 110 + dy, 300, 95}, TableViewStyle::Grouped);
    table_->setObjectName("login.table");
    table_->setBackgroundView(nullptr);
    table_->setBackgroundColor(Color::clearColor());
    table_->setScrollEnabled(false);
    table_->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    table_->setSeparatorColor(Color::lightGrayColor());
    footer_ = scrollView_->makeSubview<View>(Rect{10, 220 + dy, 300, 120});
    footer_->setObjectName("login.footer");

    // x = 10 + 280 - 93 = 197, so the button's right edge is at 290, level with the right border
    // of the rows' box.
    auto* forget = makeButton(footer_, {kBoxLeft + kBoxWidth - kSmallButtonWidth, 6, kSmallButtonWidth, 24}, "",
                              "forget_normal.png", "forget_press.png", "login.forgetPassword");
    forget->setVisible(false);
    forget->addTarget(this, &LoginViewController::clickForgetPwd, TouchUpInside);

    Button* back = nullptr;
    Button* login = nullptr;
    RLSectionNode section;
    // The country variant is 30 points taller: the table grows from 95 to 150 to fit a third row,
    // and the footer moves from 220 to 250.
    if (IsNeedCountryChoose_) {
        footer_->setFrame({10, 250 + dy, 300, 120});
        table_->setFrame({10, 110 + dy, 300, 150});
        forget->setVisible(true);
        back = makeButton(footer_, {kBoxLeft, 6, kSmallButtonWidth, 24}, "", "reg_new_normal.png",
                          "reg_new_press.png", "login.registerNew");
        login = makeButton(footer_, {kBoxLeft, 55, kBoxWidth, 42}, "登录", "button_normal.png", "button_press_down.png",
                           "login.login");
        // The country row comes first, with the same "name (code)" text that takeCountry writes,
        // so cellForRowAtIndexPath can treat row 0 as the country row.
        section.children.push_back({PublicFunc::GetAccountCountryName() + " (" +
                                    PublicFunc::GetAccountCountryCode() + ")"});
    } else {
        // Without the country row, login sits at the top of the footer (y 10) and this button sits
        // below it (y 65).
        back = makeButton(footer_, {kBoxLeft, 65, kBoxWidth, 42}, "重新注册", "go_loginbtn_normal.png",
                          "go_loginbtn_press.png", "login.registerAgain");
        back->setTitleColor(Color::darkGrayColor());
        login = makeButton(footer_, {kBoxLeft, 10, kBoxWidth, 42}, "登录", "button_normal.png", "button_press_down.png",
                           "login.login");
    }
    // In both variants this button calls clickBackReg, which pops back to the screen that pushed
    // this one.
    back->addTarget(this, &LoginViewController::clickBackReg, TouchUpInside);
    login->addTarget(this, &LoginViewController::clickLogin, TouchUpInside);

    section.children.push_back({"账号"});
    section.children.push_back({"密码"});
    // Clearing first means a second load of the view does not stack a second section onto the
    // table.
    formSections_.clear();
    formSections_.push_back(std::move(section));
    // shared_from_this needs this controller to be owned by a shared_ptr before its view loads.
    table_->setDataSource(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    table_->setDelegate(std::static_pointer_cast<LoginViewController>(shared_from_this()));
    table_->reloadData();
    // Taps on the footer, as well as taps on the background, hide the keyboard.
    installTapRecognizer(footer_);
}

void LoginViewController::viewWillAppear(bool) {
    // Refreshes the country row from the stored settings each time the screen shows, but only
    // while the row's label still exists.
    if (countryLabel_)
        countryLabel_->setText(storedText(setting_key::countryname) + storedText(setting_key::countrycode));
    if (IsNeedCountryChoose_) applyCountryToAccountField();
}

void LoginViewController::applyCountryToAccountField() {
    // Before the first cell is made there is no field yet; cellForRowAtIndexPath calls this again
    // once it creates the field.
    if (!accountField_) return;
    if (storedText(setting_key::countryname) == kLoginChina) {
        accountField_->setPlaceholder("输入手机号/Tuvo号");
        accountField_->setKeyboardType(KeyboardType::NumberPad);
    } else {
        accountField_->setPlaceholder("输入真实邮箱地址");
        accountField_->setKeyboardType(KeyboardType::EmailAddress);
    }
}

TableViewCell* LoginViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const std::string text = formSections_.at(indexPath.section).children.at(indexPath.row).rowName.value_or("");
    // Turns the table row into a form row: with country choice, rows 0, 1 and 2 become -1
    // (country), 0 (account) and 1 (password); without it, rows 0 and 1 stay account and password.
    const int row = indexPath.row - (IsNeedCountryChoose_ ? 1 : 0);

    if (row < 0) {
        cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        auto* label = cell->contentView()->makeSubview<Label>(Rect{10, 0, 300, 40}, text);
        label->setObjectName("login.country");
        label->setFont(Font::systemFontOfSize(16));
        label->setBackgroundColor(Color::clearColor());
        // Always points to the newest country label, and clears itself when that label's cell is
        // destroyed.
        countryLabel_ = label;
        return cell;
    }
    auto* label = cell->contentView()->makeSubview<Label>(Rect{10, 0, 100, 40}, text);
    label->setFont(Font::systemFontOfSize(16));
    label->setBackgroundColor(Color::clearColor());

    if (row == 0) {
        // Each field is created only once, so text typed into it survives a reload; each new cell
        // only takes the existing field over.
        if (!accountField_) {
            accountField_ = makeField(kFieldFrame, "login.account");
            accountField_->setReturnKeyType(ReturnKeyType::Done);
            if (IsNeedCountryChoose_) {
                applyCountryToAccountField();
            } else {
                accountField_->setPlaceholder("请输入真实手机号");
                accountField_->setKeyboardType(KeyboardType::NumberPad);
            }
            const std::string phone = storedText(account_key::phone);
            // Fills in the stored phone number, if there is one, as the account.
            if (!phone.empty()) accountField_->setText(phone);
        }
        placeInCell(cell->contentView(), accountField_);
    } else {
        if (!passwordField_) {
            passwordField_ = makeField(kFieldFrame, "login.password");
            passwordField_->setSecureTextEntry(true);
            passwordField_->setKeyboardType(KeyboardType::NumbersAndPunctuation);
            passwordField_->setReturnKeyType(ReturnKeyType::Done);
            passwordField_->setPlaceholder(IsNeedCountryChoose_ ? "输入6-16位密码" : "请输入6-16位密码");
        }
        placeInCell(cell->contentView(), passwordField_);
    }
    return cell;
}

void LoginViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the country row responds to a tap; the field rows have no selection style.
    if (IsNeedCountryChoose_ && indexPath.row == 0) openCountryPicker();
}

void LoginViewController::countryDidChange() {
    // Called by the base class after the user picks a country, so the account field's placeholder
    // and keyboard follow the new country.
    if (IsNeedCountryChoose_) applyCountryToAccountField();
}

void LoginViewController::clickLogin() {
    recordEvent("ClickLoginOnLogin");
    // A pressed login button logs the stored account out, even when the form is refused.
    login_answer::clearStoredAccount();

    const std::string account = accountField_ ? accountField_->text() : std::string();
    const std::string password = passwordField_ ? passwordField_->text() : std::string();
    const bool china = PublicFunc::isAccountCHN();
    // The checks run in order and the first failure stops the login. For example, a non-China
    // account "bob" fails on the missing '@'; "a@b" with the password "12345" fails on length.
    if (account.empty()) return LoginAlerts::showFormError("input_dalmo_accounts");
    if (password.empty()) return LoginAlerts::showFormError("input_password");
    if (!china && account.find('@') == std::string::npos) return LoginAlerts::showFormError("email_error");
    if (!passwordLengthFits(password)) return LoginAlerts::showFormError("password_length_error");

    hideKeyboard();
    alerts_->showProgress(LoginAlerts::localized("logining"));
    // Kept so the finish helpers can store the account and password that were actually sent, even
    // if the fields change while the request runs.
    sentAccount_ = account;
    sentPassword_ = password;
    Value info{Value::Dictionary{}};
    // China accounts send the phone-login keys and request type; all other accounts send the
    // e-mail-login ones.
    if (china) {
        info.set("kLoginAccount", account);
        info.set("kLoginPwd", password);
        sendRequest(NetPhoneServerTypeLogin, info);
    } else {
        info.set("kEmailLoginEmail", account);
        info.set("kEmailLoginPwd", password);
        sendRequest(NetPhoneServerTypeEmailLogin, info);
    }
}

void LoginViewController::requestNetPhoneServerFinish(const Value& reply, const std::string& returnString,
                                                      int serverType) {
    alerts_->dismissProgress();
    if (serverType == NetPhoneServerTypeEmailLogin) finishEmailLogin(reply, returnString);
    else if (serverType == NetPhoneServerTypeLogin) finishPhoneLogin(reply, returnString);
    // Cleared after every answer, whatever its type; sentAccount_ is kept until the next login.
    sentPassword_.clear();
}

void LoginViewController::loginFailed(const std::string& text) {
    // Clearing the flag means that when the prompt has gone, onTimer leaves the login window open.
    bLoginSuceesFlag_ = false;
    handlePromptAlertView(text);
}

void LoginViewController::finishEmailLogin(const Value& reply, const std::string& returnString) {
    // A reply without `result`, or a success without a user id, is no login: nothing stored.
    // Without `result` it is a refusal like any other and shows the server's text.
    if (!server_answer::accepted(reply)) return loginFailed(returnString);
    // Accepted but with no account opened: the generic failure text is shown instead of the
    // server's text.
    if (!opensAccount(reply)) return loginFailed(kLoginFailed);
    bLoginSuceesFlag_ = true;
    login_answer::storeEmailLogin(reply, sentAccount_, sentPassword_);
    handlePromptAlertView(returnString);
}

void LoginViewController::finishPhoneLogin(const Value& reply, const std::string& returnString) {
    // Unlike the e-mail path, an empty reply or one without `result` shows the generic text, not
    // the server's text.
    if (reply.size() == 0 || !reply.contains("result")) return loginFailed(kLoginFailed);
    if (!server_answer::accepted(reply)) return loginFailed(returnString);
    if (!opensAccount(reply)) return loginFailed(kLoginFailed);
    login_answer::storePhoneLogin(reply, sentPassword_);
    bLoginSuceesFlag_ = true;
    handlePromptAlertView(returnString);
    // Account services start only when there is a shell, and only after the login has been stored
    // and the prompt shown.
    if (shell_) login_answer::startPhoneAccountServices(*shell_);
}

bool LoginViewController::answersTo(int serverType) const {
    // Only the phone and e-mail login types count as this screen's own requests.
    return serverType == NetPhoneServerTypeLogin || serverType == NetPhoneServerTypeEmailLogin;
}

void LoginViewController::onTimer() {
    // Runs when the 2-second prompt has gone, so the window closes only after the user has seen
    // the server's text.
    if (bLoginSuceesFlag_) OnLoginSuccess();
}

void LoginViewController::OnLoginSuccess() {
    closeLoginWindowForNewAccount();
    // The shell switches to the dial banner view only after the login window has closed.
    if (shell_) shell_->displayView(kDialBannerTag);
}

void LoginViewController::clickBackReg() {
    // Hides the keyboard before popping, so it is not left open over the screen that comes back.
    hideKeyboard();
    if (navigationController()) navigationController()->popViewController(true);
}

void LoginViewController::clickForgetPwd() {
    recordEvent("ForgetPwdOnLogin");
    auto recovery = AccountScreenFactory::makeFindPassword(true, true);
    // Pushes the recovery screen only if the factory returns one and this screen is in a
    // navigation stack.
    if (recovery && navigationController()) navigationController()->pushViewController(recovery, true);
}
