/*
 * Asks the server to resend a forgotten password: by phone number when the account country is
 * China, by e-mail address otherwise. The form is a two-row table that is rebuilt each time it
 * appears. Row 0 shows the account country and, when the controller was made able to change it,
 * opens the country picker. Row 1 is the input, and its kind follows the current account country.
 * findMyPSW checks the input and sends the request; the answer shows for 2 seconds, after which a
 * failure refocuses the input and a success pops the screen.
 */
#include "account/FindMyPassWordViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountFormCells.h"
#include "account/AccountSettingKeys.h"
#include "account/SelectCountryViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

using namespace platform::ui;

namespace {
constexpr double kFindMyPassWordAnswerSeconds = 2.0;
constexpr double kFindMyPassWordNetErrorSeconds = 1.0;
// Counted in characters, not bytes, so "1234" is refused and "12345" is sent.
constexpr std::size_t kShortestNumber = 5;  // more than 4 characters


}  // namespace

// The country row stays fixed, since m_bNeedChoseCountryCode_ keeps its false default.
FindMyPassWordViewController::FindMyPassWordViewController() = default;

FindMyPassWordViewController::FindMyPassWordViewController(bool needChoseCountryCode)
    : m_bNeedChoseCountryCode_(needChoseCountryCode) {}

std::shared_ptr<FindMyPassWordViewController> FindMyPassWordViewController::make(bool needChoseCountryCode,
                                                                                bool customNavigation) {
    auto recovery = std::make_shared<FindMyPassWordViewController>(needChoseCountryCode);
    recovery->setIsNeedCustomNavigation(customNavigation);
    return recovery;
}

void FindMyPassWordViewController::viewDidLoad() {
    setTitle("找回密码");
    account_form::paintBackground(view());
    double tableTop = 40;
    if (IsNeedCustomNavigation_) {
        // The custom bar replaces the navigation bar, so the table starts 30 points lower.
        auto* bar = account_form::addCustomBar(view(), "忘记密码", "findpwd.back", [this] { back(); });
        account_form::addBarButton(bar, Rect{265, 5, 50, 30}, "确定", "registerNoSelect.png", "registerSelect.png",
                                   "findpwd.confirm", [this] { findMyPSW(); });
        tableTop = 70;
    } else {
        setTitle("忘记密码");
        // The bar button holds only a weak reference, so it never keeps the screen alive, and a
        // tap after the screen is gone does nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("确认", BarButtonItemStyle::Plain, [weak] {
            if (auto self = std::dynamic_pointer_cast<FindMyPassWordViewController>(weak.lock())) self->findMyPSW();
        }));
    }
    table_ = account_form::addGroupedTable(view(), Rect{0, tableTop, 320, 250},
                                           selfAs<FindMyPassWordViewController>());
    table_->setObjectName("findpwd.table");
    // Chosen once: a later country choice changes the form, not the note.
    note_ = account_form::addNote(table_, Rect{20, 90, 280, 50}, PublicFunc::isAccountCHN() ? kChinaNote : kEmailNote);
    note_->setObjectName("findpwd.note");
    // This copy of the account country is what viewWillDisappear writes back when the country can
    // be changed.
    strCountryCode_ = PublicFunc::GetAccountCountryCode();
    strCountryName_ = PublicFunc::GetAccountCountryName();
}

// Reloading rebuilds both rows, so a country chosen in the picker shows in the caption and
// switches the input between a number and an e-mail address.
void FindMyPassWordViewController::viewWillAppear(bool) { table_->reloadData(); }

void FindMyPassWordViewController::viewWillDisappear(bool) {
    // selectedCountry and a successful answer keep this copy in step with the stored country.
    // Leaving, or pushing the picker, therefore writes back the last country chosen here, or else
    // the one read at load.
    if (m_bNeedChoseCountryCode_) PublicFunc::SetAccountCountryCodeAndName(strCountryCode_, strCountryName_);
}

TableViewCell* FindMyPassWordViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Each call makes a new cell, so countryLabel_ and field_ point at the rows built last.
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    if (indexPath.row == 0) {
        countryLabel_ = account_form::addCaption(cell->contentView(), Rect{10, 0, 300, 40}, account_form::accountCountryText());
        countryLabel_->setObjectName("findpwd.country");
        if (m_bNeedChoseCountryCode_) {
            cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }
    buildInputRow(cell);
    return cell;
}

void FindMyPassWordViewController::buildInputRow(TableViewCell* cell) {
    const bool china = PublicFunc::isAccountCHN();
    View* content = cell->contentView();
    auto self = selfAs<FindMyPassWordViewController>();
    if (china) {
        account_form::addCaption(content, Rect{10, 0, 120, 40}, "请输入手机号:");
        field_ = account_form::addField(content, Rect{125, 10, 170, 20}, "findpwd.input", self);
        field_->setKeyboardType(KeyboardType::NumberPad);
        field_->setText(CommonFunc::GetLocalDataText(account_key::phone));
    } else {
        account_form::addCaption(content, Rect{10, 0, 90, 40}, "邮箱地址:");
        field_ = account_form::addField(content, Rect{90, 10, 190, 20}, "findpwd.input", self);
        field_->setKeyboardType(KeyboardType::EmailAddress);
        field_->setPlaceholder(kSampleEmail);
        field_->setText(CommonFunc::GetLocalDataText(account_key::email));
    }
    // A keyboard the user dismissed by dragging stays down across reloads until onReSetInput
    // clears the flag.
    if (!isHiddenKeyBoard_) account_form::focusSoon(field_);
}

void FindMyPassWordViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the country row opens the picker, and only on a screen allowed to change country; the
    // picker takes this screen's navigation style.
    if (indexPath.row != 0 || !m_bNeedChoseCountryCode_) return;
    auto picker = std::make_shared<SelectCountryViewController>();
    picker->setIsNeedCustomNavigation(IsNeedCustomNavigation_);
    picker->setDelegate(std::static_pointer_cast<SelectCountryViewDelegate>(selfAs<FindMyPassWordViewController>()));
    push(picker);
}

void FindMyPassWordViewController::selectedCountry(const std::string& name, const std::string& areaCode) {
    // Stored at once so that the reload on return rebuilds row 1 through PublicFunc::isAccountCHN
    // with the right input kind. The caption then reads like "name (86)".
    PublicFunc::SetAccountCountryCodeAndName(areaCode, name);
    strCountryCode_ = areaCode;
    strCountryName_ = name;
    if (countryLabel_) countryLabel_->setText(name + " (" + areaCode + ")");
}

void FindMyPassWordViewController::hideKeyBoard() {
    isHiddenKeyBoard_ = true;
    if (field_) field_->resignFirstResponder();
}

void FindMyPassWordViewController::findMyPSW() {
    // With no input row yet, the text is empty, and empty text fails either check below.
    const std::string text = field_ ? field_->text() : std::string();
    const bool china = PublicFunc::isAccountCHN();
    if (china && account_form::characterCount(text) < kShortestNumber) return showInputError("number_error");
    // An address is only required to contain an '@'.
    if (!china && text.find('@') == std::string::npos) return showInputError("email_error");

    Responder::endEditing(view(), true);
    showProgress("date_puting");
    platform::Value info{platform::Value::Dictionary{}};
    if (china) {
        info.set("kFindPwdAccount", text);
        sendRequest(NetPhoneServerTypeFindPassword, info);
    } else {
        info.set("kEmailFindPwdEmail", text);
        sendRequest(NetPhoneServerTypeEmailFindPassword, info);
    }
}

void FindMyPassWordViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                               const std::string& returnString, int) {
    // A refusal shows the server's text and, once the 2 seconds are up, puts the cursor back in
    // the input for another try.
    if (!succeeded(reply)) {
        finishProgress(false, returnString, kFindMyPassWordAnswerSeconds);
        after(kFindMyPassWordAnswerSeconds, &FindMyPassWordViewController::onReSetInput);
        return;
    }
    // After a success, the stored country, which the picker may have changed, becomes the one
    // viewWillDisappear restores.
    if (m_bNeedChoseCountryCode_) {
        strCountryCode_ = PublicFunc::GetAccountCountryCode();
        strCountryName_ = PublicFunc::GetAccountCountryName();
    }
    finishProgress(true, returnString, kFindMyPassWordAnswerSeconds);
    after(kFindMyPassWordAnswerSeconds, &FindMyPassWordViewController::onSuccess);
}

void FindMyPassWordViewController::requestNetPhoneServerFailed(int) {
    // No follow-up is scheduled here, so the input is not refocused after a network failure.
    finishProgress(false, localized("net_error"), kFindMyPassWordNetErrorSeconds);
}

void FindMyPassWordViewController::onReSetInput() {
    isHiddenKeyBoard_ = false;
    if (field_) field_->becomeFirstResponder();
}

void FindMyPassWordViewController::onSuccess() { popSelf(); }

void FindMyPassWordViewController::back() { popSelf(); }
