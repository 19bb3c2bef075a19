/*
 * Builds the bind-number screen inside a scroll view: a three-row table (old number read-only,
 * password, new number), a code field, a get-code button and two confirm controls. Edits to the
 * password and new number fields turn the get-code button on and off, and that button sends the
 * code request. Either confirm control sends the bind request with the code. iRequestType_ tells
 * the reply handler which request it answers, codeNumber_ carries an accepted code's number into
 * the bind, and a successful bind stores the number and closes the screen, either at once or after
 * an alert.
 */
#include "account/BindMobileViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountFormCells.h"
#include "account/AccountSettingKeys.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QString>

#include <regex>

using namespace platform::ui;

namespace {
// Seconds that a code answer, a bind answer or a network failure message stays on screen.
constexpr double kBindMobileAnswerSeconds = 1.0;
const Rect kTopRect{0, 0, 320, 366};
const Rect kCodeRect{0, 40, 320, 416};

// True only for exactly eleven digits. For example, "13800138000" passes, while "1380013800" (ten
// digits) and "+8613800138000" fail.
bool bindMobileIsElevenDigits(const std::string& number) {
    static const std::regex kPattern("^\\d{11}$");
    return std::regex_match(number, kPattern);
}

// Length in UTF-16 code units rather than bytes: "密" is 3 bytes in UTF-8 but counts as 1 here.
int utf16Length(const std::string& text) { return static_cast<int>(QString::fromStdString(text).size()); }
}  // namespace

BindMobileViewController::BindMobileViewController() = default;

void BindMobileViewController::viewDidLoad() {
    account_form::paintBackground(view());
    setTitle("绑定手机号");
    const bool tall = Screen::main().isTall();
    // A tall screen makes the scroll view and its content 88 points taller. The content is always
    // 48 points taller than the view, so the form can scroll.
    usv_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, tall ? 456.0 : 368.0});
    usv_->setObjectName("bind.scroll");
    usv_->setTag(kScrollTag);
    usv_->setScrollEnabled(true);
    usv_->setShowsVerticalScrollIndicator(false);
    auto self = selfAs<BindMobileViewController>();
    usv_->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(std::static_pointer_cast<TableViewDelegate>(self)));
    usv_->setContentSize(Size{320, tall ? 504.0 : 416.0});

    table_ = account_form::addGroupedTable(usv_, Rect{0, 10, 320, 200}, self);
    table_->setObjectName("bind.table");
    table_->setTag(kTableTag);

    auto* codeLabel = usv_->makeSubview<Label>(Rect{10, 148, 80, 40}, "验证码:");
    codeLabel->setBackgroundColor(Color::clearColor());
    codeLabel->setNumberOfLines(0);
    verifyNO_ = usv_->makeSubview<TextField>(Rect{80, 150, 110, 35});
    verifyNO_->setObjectName("bind.code");
    verifyNO_->setReturnKeyType(ReturnKeyType::Done);
    verifyNO_->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    verifyNO_->setBackgroundColor(Color::whiteColor());
    verifyNO_->setBorderStyle(TextBorderStyle::RoundedRect);
    verifyNO_->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    // textFieldShouldBeginEditing uses this tag to tell the code field apart from the table's
    // fields.
    verifyNO_->setTag(kCodeFieldTag);
    verifyNO_->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));

    auto* note = usv_->makeSubview<Label>(Rect{10, 200, 300, 80}, kNote);
    note->setFont(Font::systemFontOfSize(15));
    note->setNumberOfLines(0);
    note->setBackgroundColor(Color::clearColor());

    ub_ = usv_->makeSubview<Button>(Rect{210, 150, 90, 33});
    ub_->setObjectName("bind.getcode");
    ub_->setTitle("获取验证码");
    ub_->setTitleFont(Font::systemFontOfSize(14));
    ub_->setBackgroundImage(Image::named("friend_bg_nor.png"));
    ub_->setBackgroundImage(Image::named("friend_bg_press.png"), StateHighlighted);
    // Both button handlers hold a weak reference and do nothing once the screen is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    ub_->addTarget(TouchUpInside, [weak](Control&) {
        if (auto screen = std::dynamic_pointer_cast<BindMobileViewController>(weak.lock())) screen->getVerifyAction();
    });
    // Starts disabled; shouldChangeCharactersInRange turns it on and off as the password and new
    // number fields are edited.
    ub_->setEnabled(false);

    auto* confirm = usv_->makeSubview<Button>(Rect{60, 280, 200, 44});
    confirm->setObjectName("bind.confirm");
    confirm->setTitle("确认");
    confirm->setTitleColor(Color::whiteColor());
    confirm->setBackgroundImage(Image::named("friend_bg_nor.png").stretchableImage(22, 22));
    confirm->setBackgroundImage(Image::named("friend_bg_press.png").stretchableImage(22, 22), StateHighlighted);
    // The button and the right bar item both run bindNewNO, so either one confirms.
    confirm->addTarget(TouchUpInside, [weak](Control&) {
        if (auto screen = std::dynamic_pointer_cast<BindMobileViewController>(weak.lock())) screen->bindNewNO();
    });

    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("确认", BarButtonItemStyle::Plain, [weak] {
        if (auto screen = std::dynamic_pointer_cast<BindMobileViewController>(weak.lock())) screen->bindNewNO();
    }));
    usv_->setContentOffset(Point{0, 0});
}

TableViewCell* BindMobileViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(Font::systemFontOfSize(14));
    // Cells for any other table come back blank; only table_ gets the captioned rows.
    if (&tableView != table_) return cell;

    static const char* const kCaptions[] = {"原手机号:", nullptr, "新手机号:"};
    // Row 1's caption is built from the localized app name, which is why kCaptions has no entry
    // for it. Rows run from 0 to 2 because numberOfRowsInSection gives three.
    const std::string caption = indexPath.row == 1 ? localized("app_name") + "密码:" : kCaptions[indexPath.row];
    auto* label = cell->contentView()->makeSubview<Label>(Rect{10, 0, 300, 40}, caption);
    label->setFont(Font::systemFontOfSize(14));
    label->setBackgroundColor(Color::clearColor());
    label->setNumberOfLines(indexPath.row == 2 ? 2 : 1);

    static const char* const kNames[] = {"bind.old", "bind.password", "bind.new"};
    auto* field = cell->contentView()->makeSubview<TextField>(Rect{85, 10, 190, 20});
    field->setObjectName(kNames[indexPath.row]);
    field->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    field->setReturnKeyType(ReturnKeyType::Done);
    switch (indexPath.row) {
    case 0:
        oldNumber_ = field;
        // Filled from the stored phone, or left empty when none is stored, and not editable. Its
        // text is only compared against in getVerifyAction and bindNewNO.
        field->setText(CommonFunc::GetLocalDataString(account_key::phone).value_or(""));
        field->setUserInteractionEnabled(false);
        break;
    case 1:
        zqPSW_ = field;
        field->setSecureTextEntry(true);
        field->setClearButtonMode(TextFieldViewMode::WhileEditing);
        // Of the row fields, only the password and new number fields get this delegate, so
        // shouldChangeCharactersInRange sees edits to them.
        field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(selfAs<BindMobileViewController>()));
        // The password field takes the keyboard when its row is built.
        account_form::focusSoon(field);
        break;
    default:
        phoneNumber_ = field;
        field->setClearButtonMode(TextFieldViewMode::WhileEditing);
        field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(selfAs<BindMobileViewController>()));
        break;
    }
    return cell;
}

bool BindMobileViewController::shouldChangeCharactersInRange(TextField& field, TextRange, const std::string& replacement) {
    TextField* other = nullptr;
    // Each watched field is paired with the other one; any other field, such as the code field,
    // passes through untouched.
    if (&field == zqPSW_.data()) other = phoneNumber_.data();
    else if (&field == phoneNumber_.data()) other = zqPSW_.data();
    if (!other) return true;
    // An edit counts as clearing the field when the field holds one UTF-16 unit and the
    // replacement is empty. For example, deleting the last character of "1" disables the button
    // even though the other field has text.
    const bool deletesLast = utf16Length(field.text()) == 1 && replacement.empty();
    const bool otherEmpty = other->text().empty();
    ub_->setEnabled(!(deletesLast || otherEmpty));
    // The edit itself is always allowed; only the button state changes.
    return true;
}

bool BindMobileViewController::textFieldShouldBeginEditing(TextField& field) {
    // Only the code field scrolls its region into view.
    if (field.tag() == kCodeFieldTag) usv_->scrollRectToVisible(kCodeRect, true);
    return true;
}

bool BindMobileViewController::textFieldShouldReturn(TextField& field) {
    // Return scrolls back to the top and turns scrolling off, as scrollToTop does.
    usv_->scrollRectToVisible(kTopRect, true);
    usv_->setScrollEnabled(false);
    field.resignFirstResponder();
    return true;
}

void BindMobileViewController::scrollViewDidScroll(ScrollView&) {
    // Any scroll takes the keyboard from the table's fields; the code field is not in the list.
    for (TextField* field : {oldNumber_.data(), phoneNumber_.data(), zqPSW_.data()}) {
        if (field && field->isFirstResponder()) field->resignFirstResponder();
    }
}

void BindMobileViewController::scrollToTop() {
    usv_->scrollRectToVisible(kTopRect, true);
    usv_->setScrollEnabled(false);
}

void BindMobileViewController::getVerifyAction() {
    const std::string number = phoneNumber_ ? phoneNumber_->text() : std::string();
    const std::string password = zqPSW_ ? zqPSW_->text() : std::string();
    // Checks stop at the first failure: the new number must be eleven digits, the password must
    // not be empty, and the number must differ from the old one.
    if (!bindMobileIsElevenDigits(number)) return showInputError("new_number_error");
    if (password.empty()) return showInputError("input_password");
    if (oldNumber_ && number == oldNumber_->text()) return showInputError("already_bind_number");

    Responder::endEditing(view(), true);
    scrollToTop();
    // Marks the next reply as the code answer. sentNumber_ keeps the number so that an accepted
    // reply can record it in codeNumber_.
    iRequestType_ = 1;
    sentNumber_ = number;
    platform::Value info{platform::Value::Dictionary{}};
    // The account is sent as the stored user id, not as the old number shown.
    info.set("kChangePhoneAccount", PublicFunc::GetUserID());
    info.set("kChangePhonePwd", password);
    info.set("kChangePhoneNewPhone", number);
    sendRequest(NetPhoneServerTypeChangePhone, info);
    showProgress("date_puting");
}

void BindMobileViewController::bindNewNO() {
    const std::string number = phoneNumber_ ? phoneNumber_->text() : std::string();
    const std::string password = zqPSW_ ? zqPSW_->text() : std::string();
    const std::string code = verifyNO_->text();
    // Here the new number only has to be non-empty; the eleven-digit check applies to the code
    // request alone.
    if (number.empty()) return showInputError("input_new_number");
    if (password.empty()) return showInputError("input_password");
    if (code.empty()) return showInputError("input_validate_number");
    if (oldNumber_ && number == oldNumber_->text()) return showInputError("already_bind_number");

    scrollToTop();
    Responder::endEditing(view(), true);
    iRequestType_ = 2;
    // The code went to the number it was asked for: that number is the one bound.
    sentNumber_ = codeNumber_.empty() ? number : codeNumber_;
    platform::Value info{platform::Value::Dictionary{}};
    info.set("kBindNewPhoneAccount", PublicFunc::GetUserID());
    info.set("kBindNewPhonePwd", password);
    info.set("kBindNewPhoneCode", code);
    // The bind request carries the account, password and code, but not the number.
    sendRequest(NetPhoneServerTypeBindNewPhone, info);
    showProgress("date_puting");
}

void BindMobileViewController::requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                                           int) {
    const bool accepted = succeeded(reply);
    // An accepted code answer records its number for the bind. Either way the answer text is shown
    // and the screen stays open.
    if (iRequestType_ == 1) {
        if (accepted) codeNumber_ = sentNumber_;
        finishProgress(accepted, returnString, kBindMobileAnswerSeconds);
        return;
    }
    // A reply with no request marked (type 0) is ignored.
    if (iRequestType_ != 2) return;
    if (!accepted) {
        finishProgress(false, returnString, kBindMobileAnswerSeconds);
        return;
    }
    // The bound number becomes the stored phone before either success path closes the screen.
    CommonFunc::SetLocalDataString(sentNumber_, account_key::phone);
    // Only an exact match of the return text with kBoundText shows the alert. The screen then
    // closes only when willDismissWithButtonIndex sees that alert dismissed.
    if (returnString == kBoundText) {
        hideProgress();
        auto* alert = new AlertView("", kBoundMessage, std::static_pointer_cast<AlertViewDelegate>(
                                                           selfAs<BindMobileViewController>()),
                                    localized("me_know"));
        alert->setTag(kBoundAlertTag);
        alert->show();
        return;
    }
    // Bound all the same: the server's other text goes with the success mark.
    finishProgress(true, returnString, kBindMobileAnswerSeconds);
    // Pops right after the success message is shown, without waiting for it to end.
    popSelf();
}

void BindMobileViewController::requestNetPhoneServerFailed(int) {
    finishProgress(false, localized("net_error"), kBindMobileAnswerSeconds);
}

void BindMobileViewController::willDismissWithButtonIndex(AlertView& alert, int) {
    // The tag check means only the bound alert closes the screen.
    if (alert.tag() == kBoundAlertTag) popSelf();
}

// Leaving the screen calls the request base's cancelRequest.
void BindMobileViewController::viewWillDisappear(bool) { cancelRequest(); }

void BindMobileViewController::selectedCountry(const std::string& name, const std::string& areaCode) {
    // Stores the picked country only; nothing on this screen shows it.
    PublicFunc::SetAccountCountryCodeAndName(areaCode, name);
}
