/*
 * Drives the account switch screen, a three-row grouped table of country, account and password
 * whose cells are built row by row. The Save button checks the fields and sends a login request
 * whose type follows the account's region. The reply callbacks either show the failure or store
 * the new account, drop the soft phone's registration, ask the shell for the new account's data
 * and close the screen. The country is read into members when the view loads and after each
 * accepted login, and written back to the shared settings whenever the screen disappears.
 */
#include "account/AccountSettingViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountFormCells.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountShell.h"
#include "account/SelectCountryViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

using namespace platform::ui;

namespace {
// Seconds the failure message stays up, both for a refused reply and for a network failure.
constexpr double kAccountSettingRefusedSeconds = 1.0;



}  // namespace

AccountSettingViewController::AccountSettingViewController(AccountShell* shell) : shell_(shell) {}

void AccountSettingViewController::viewDidLoad() {
    setTitle("账号设置");
    account_form::paintBackground(view());
    // The table height follows the screen: 568 points on a tall screen, 480 otherwise.
    table_ = account_form::addGroupedTable(view(), Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0},
                                           selfAs<AccountSettingViewController>());
    table_->setObjectName("switch.table");
    table_->setScrollEnabled(true);
    auto* note = account_form::addNote(table_, Rect{20, 130, 280, 30}, kNote);
    note->setObjectName("switch.note");
    // The Save button holds only a weak reference, so a button that outlives the screen does
    // nothing instead of keeping the screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("保存", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::dynamic_pointer_cast<AccountSettingViewController>(weak.lock())) self->grabURLInBackground();
    }));
    // Taken once the view loads, so viewWillDisappear has a pair to write back even if no login
    // ever succeeds.
    rememberCountry();
}

void AccountSettingViewController::rememberCountry() {
    m_strCountryCode_ = PublicFunc::GetAccountCountryCode();
    m_strCountryName_ = PublicFunc::GetAccountCountryName();
}

void AccountSettingViewController::viewWillDisappear(bool) {
    // Writes back the remembered pair, not the picker's. selectedCountry writes straight to the
    // shared settings, so without this a country chosen for a login that failed would stay.
    PublicFunc::SetAccountCountryCodeAndName(m_strCountryCode_, m_strCountryName_);
}

TableViewCell* AccountSettingViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    // Read again for each cell, so reloadData after a country pick rebuilds both fields for
    // whatever region the settings then give.
    const bool china = PublicFunc::isAccountCHN();
    switch (indexPath.row) {
    case 0:
        cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        // The label is kept so that selectedCountry can update it in place. Row 0 is the only row
        // with a selection style other than None.
        countryLabel_ = account_form::addCaption(cell->contentView(), Rect{10, 0, 300, 40}, account_form::accountCountryText());
        countryLabel_->setObjectName("switch.country");
        break;
    case 1: buildAccountRow(cell, china); break;
    default: buildPasswordRow(cell, china); break;
    }
    return cell;
}

void AccountSettingViewController::buildAccountRow(TableViewCell* cell, bool china) {
    account_form::addCaption(cell->contentView(), Rect{10, 0, 70, 40}, "账号 ");
    // China accounts get a 20-point-high field; other accounts get one that is 40 points high and
    // 20 points wider.
    const Rect frame = china ? Rect{80, 10, 190, 20} : Rect{80, 10, 210, 40};
    accountField_ = account_form::addField(cell->contentView(), frame, "switch.account",
                                           selfAs<AccountSettingViewController>());
    if (china) {
        accountField_->setPlaceholder("请输入手机号码");
        accountField_->setKeyboardType(KeyboardType::NumberPad);
        accountField_->setText(account_form::withoutCountryPrefix(CommonFunc::GetLocalDataText(account_key::phone)));
    } else {
        accountField_->setPlaceholder(kSampleEmail);
        accountField_->setKeyboardType(KeyboardType::EmailAddress);
        accountField_->setText(CommonFunc::GetLocalDataText(account_key::email));
    }
    // The account field takes the keyboard unless the keyboard was hidden or SetPwdTextOnFocus
    // asked for the password row; buildPasswordRow handles that other case.
    if (!isHiddenKeyBoard_ && !m_bNeedSetFocusPwd_) account_form::focusSoon(accountField_);
}

void AccountSettingViewController::buildPasswordRow(TableViewCell* cell, bool china) {
    account_form::addCaption(cell->contentView(), Rect{10, 0, 70, 40}, "密码 ");
    const Rect frame = china ? Rect{80, 10, 190, 20} : Rect{80, 10, 210, 40};
    passwordField_ = account_form::addField(cell->contentView(), frame, "switch.password",
                                            selfAs<AccountSettingViewController>());
    passwordField_->setSecureTextEntry(true);
    passwordField_->setPlaceholder("请输入密码");
    const std::string password = PublicFunc::GetUserPwd();
    const char* accountKey = china ? account_key::phone : account_key::email;
    // The saved password is filled in only when the current region's account key also has a stored
    // value. For example, a password saved with a phone account stays hidden once the region is
    // email and no email is stored.
    if (!password.empty() && !CommonFunc::GetLocalDataText(accountKey).empty()) passwordField_->setText(password);
    if (!isHiddenKeyBoard_ && m_bNeedSetFocusPwd_) account_form::focusSoon(passwordField_);
}

void AccountSettingViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the country row opens the picker; taps on the other rows are just deselected.
    if (indexPath.row != 0) return;
    auto picker = std::make_shared<SelectCountryViewController>();
    picker->setIsNeedCustomNavigation(false);
    // The controller is its own picker delegate, so the choice comes back through selectedCountry.
    picker->setDelegate(std::static_pointer_cast<SelectCountryViewDelegate>(selfAs<AccountSettingViewController>()));
    push(picker);
}

void AccountSettingViewController::selectedCountry(const std::string& name, const std::string& areaCode) {
    PublicFunc::SetAccountCountryCodeAndName(areaCode, name);
    // The guarded pointer is null if the country cell's label has been destroyed, and then only
    // the table reload happens.
    if (countryLabel_) countryLabel_->setText(name + " (" + areaCode + ")");
    table_->reloadData();
}

bool AccountSettingViewController::textFieldShouldReturn(TextField& field) {
    // Marks the keyboard as hidden so later cell rebuilds do not take focus again, then lets the
    // base class handle the return key.
    isHiddenKeyBoard_ = true;
    return AccountRequestViewController::textFieldShouldReturn(field);
}

void AccountSettingViewController::hideKeyboard() {
    isHiddenKeyBoard_ = true;
    Responder::endEditing(view(), true);
}

void AccountSettingViewController::grabURLInBackground() {
    // A field that is gone reads as an empty string and so fails the checks below.
    const std::string account = accountField_ ? accountField_->text() : std::string();
    const std::string password = passwordField_ ? passwordField_->text() : std::string();
    const bool china = PublicFunc::isAccountCHN();
    // Checks stop at the first failure: empty account, then empty password, then, outside China
    // only, an address with no '@'. For example, "user.mail.com" fails and "a@b" passes.
    if (account.empty()) return showInputError("input_Dalmo_number");
    if (password.empty()) return showInputError("input_password");
    if (!china && account.find('@') == std::string::npos) return showInputError("email_error");

    Responder::endEditing(view(), true);
    showProgress("date_puting");
    sentAccount_ = account;
    sentPassword_ = password;
    // The keys differ by request type: a phone login sends the kLogin pair and an email login
    // sends the kEmailLogin pair.
    platform::Value info{platform::Value::Dictionary{}};
    if (china) {
        sentType_ = NetPhoneServerTypeLogin;
        info.set("kLoginAccount", account);
        info.set("kLoginPwd", password);
    } else {
        sentType_ = NetPhoneServerTypeEmailLogin;
        info.set("kEmailLoginEmail", account);
        info.set("kEmailLoginPwd", password);
    }
    sendRequest(sentType_, info);
}

void AccountSettingViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                               const std::string& returnString, int) {
    // A reply without `result`, or a success without a user id, switches nothing.
    if (!succeeded(reply) || reply["uid"].asText().empty()) {
        // The sent password copy is cleared on every ending path: here, in storeAccount, and in
        // requestNetPhoneServerFailed.
        sentPassword_.clear();
        finishProgress(false, returnString, kAccountSettingRefusedSeconds);
        return;
    }
    // The account is stored first, so the shell calls below fetch data for the new account.
    // rememberCountry then makes the chosen country survive viewWillDisappear.
    storeAccount(reply);
    rememberCountry();
    SoftPhoneController& phone = SoftPhoneController::share();
    // Only a registered soft phone is told to unregister.
    if (phone.sp_is_registered()) phone.sp_unregister();
    // The success message and the delayed close below use the same kCloseSeconds.
    finishProgress(true, localized("save_successed"), kCloseSeconds);
    if (shell_) {
        shell_->getTempletConfigure();
        shell_->getRecharegeListData();
        shell_->getDynamicConfigure();
    }
    after(kCloseSeconds, &AccountSettingViewController::onSaveSuccess);
    // Only a phone login asks the shell for the caller-number display search (operation 0); an
    // email login leaves it alone.
    if (sentType_ == NetPhoneServerTypeLogin) {
        if (shell_) shell_->setDisplayPhoneServer(0);
    }
}

void AccountSettingViewController::storeAccount(const platform::Value& reply) {
    // The user id and the sent password go into the core service keys whatever the login type.
    CommonFunc::SetLocalDataString(reply["uid"].asText(), setting_key::zqid);
    CommonFunc::SetLocalDataString(sentPassword_, setting_key::zqpsw);
    if (sentType_ == NetPhoneServerTypeLogin) {
        CommonFunc::SetLocalDataString(reply["mobile"].asText(), account_key::phone);
        // Each type overwrites the other type's account key, so a stored phone or email from the
        // previous account does not linger.
        CommonFunc::SetLocalDataString(std::nullopt, account_key::email);
        CommonFunc::SetLocalDataString(reply["invite_template"].asText(), setting_key::sms_info);
        CommonFunc::SetLocalDataString(reply["first"].asText(), account_key::first);
    } else {
        CommonFunc::SetLocalDataString(std::nullopt, account_key::phone);
        CommonFunc::SetLocalDataString(sentAccount_, account_key::email);
        // The old account's invitation template must not invite on the new account's behalf.
        CommonFunc::SetLocalDataString(std::nullopt, setting_key::sms_info);
        // An email login stores fixed values, first as "0" and callType as "1". A phone login
        // takes first from the reply and leaves callType unchanged.
        CommonFunc::SetLocalDataString(std::string("0"), account_key::first);
        CommonFunc::SetLocalDataString(std::string("1"), account_key::callType);
    }
    sentPassword_.clear();
    // The call log follows the stored user id; its screen shows the new account's records.
    platform::NotificationCenter::defaultCenter().post(DB_CallContacts::kReloadNotification);
}

void AccountSettingViewController::requestNetPhoneServerFailed(int) {
    sentPassword_.clear();
    // A network failure shows the localized net_error text instead of a server message.
    finishProgress(false, localized("net_error"), kAccountSettingRefusedSeconds);
}

// Runs kCloseSeconds after a successful save, as requestNetPhoneServerFinish schedules.
void AccountSettingViewController::onSaveSuccess() { popSelf(); }
