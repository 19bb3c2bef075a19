/*
 * Collects a prepaid card's number and password toward a chosen package, submitting them as charge
 * orders until the package is paid. setContentInfo copies the selection in before the page shows.
 * viewWillAppear derives the title, captions and amount due from the selection's card kind and
 * price. Each edit trims, regroups and recaptions its field and re-gates "确认". RequestNetStart
 * strips blanks, checks both fields and posts the order. Each accepted card adds the chosen face
 * value to the running total and clears the form; once the total reaches the amount due, both sums
 * reset, the page pops and kPaidNotification is posted.
 */
#include "recharge/UnRechargeInputViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/ChargeOrder.h"
#include "recharge/RechargeCardKinds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace platform::ui;

namespace {


// atoi turns "30" into 30, and turns "" or text without a leading number into 0.
int unRechargeInputIntegerOf(const std::string& text) { return std::atoi(text.c_str()); }

// An empty text and the literal "(null)" both count as not entered.
bool missing(const std::string& text) { return text.empty() || text == "(null)"; }

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Output beyond 511 characters is cut off, and the buffer always ends in a terminator.
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

Label* captionLabel(View& parent, double y, const std::string& text) {
    auto* label = parent.makeSubview<Label>(Rect{10, y, 280, 30}, text);
    label->setFont(Font::systemFontOfSize(14));
    label->setBackgroundColor(Color::clearColor());
    return label;
}

}  // namespace

const std::vector<std::string>& UnRechargeInputViewController::cardValues() {
    // Face values in segment order: index 0 of cardValueControl_ ("100元") maps to "100", 1 to "50"
    // and 2 to "30".
    static const std::vector<std::string> values{"100", "50", "30"};
    return values;
}

UnRechargeInputViewController::UnRechargeInputViewController() = default;

UnRechargeInputViewController::~UnRechargeInputViewController() = default;

const RechargeCardKind* UnRechargeInputViewController::cardKind() const {
    return recharge_card::kindForPayCode(moneyInfoObject_.payCodeStr());
}

void UnRechargeInputViewController::setContentInfo(const MoneyInfoNode& selection) {
    // The amount already paid resets when the package or the payment code differs from the one
    // held; choosing the same card again keeps it.
    if (selection.goodIDStr() != moneyInfoObject_.goodIDStr()) iIntRechargeMoneyCount_ = 0;
    if (selection.payCodeStr() != moneyInfoObject_.payCodeStr()) iIntRechargeMoneyCount_ = 0;
    // Every choice of a card starts an empty form: a card refused on an earlier visit would
    // otherwise still stand there, with the next card typed on after it.
    if (iTextRechargeCardNo_) {
        // Reached only after viewDidLoad has made the fields; the form also scrolls back to the
        // top.
        iTextRechargeCardNo_->setText("");
        iTextRechargeCardNo_->resignFirstResponder();
        iTextRechargeCardPwd_->setText("");
        iTextRechargeCardPwd_->resignFirstResponder();
        scrollView_->setContentOffset(Point{0, 0});
    }
    // Copies field by field into the held node, which cardKind and the amount calculations read
    // from.
    moneyInfoObject_.setPayCodeStr(selection.payCodeStr());
    moneyInfoObject_.setPayKindStr(selection.payKindStr());
    moneyInfoObject_.setPaytypeStr(selection.paytypeStr());
    moneyInfoObject_.setMoneyStr(selection.moneyStr());
    moneyInfoObject_.setGoodTypesStr(selection.goodTypesStr());
    moneyInfoObject_.setGoodTypesDescriptStr(selection.goodTypesDescriptStr());
    moneyInfoObject_.setMoneyBuyNumber(selection.moneyBuyNumber());
    moneyInfoObject_.setGoodIDStr(selection.goodIDStr());
    moneyInfoObject_.setMoneyDescriptStr(selection.moneyDescriptStr());
}

// --- Building ------------------------------------------------------------------------------

TextField* UnRechargeInputViewController::makeCardField(double y, const char* name) {
    // Both card fields share this setup; the caller sets the number field's return key and the
    // password field's alignment.
    auto* field = scrollView_->makeSubview<TextField>(Rect{10, y, 290, 30});
    field->setObjectName(name);
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    field->setTextColor(Color::blackColor());
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
        std::static_pointer_cast<UnRechargeInputViewController>(shared_from_this())));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Every edit runs textFieldDidChange; the closure holds the page weakly, so the field does not
    // keep the page alive.
    field->addTarget(EditingChanged, [weak](Control& control) {
        if (auto self = std::static_pointer_cast<UnRechargeInputViewController>(weak.lock())) {
            self->textFieldDidChange(static_cast<TextField&>(control));
        }
    });
    return field;
}

void UnRechargeInputViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    confirmItem_ = std::make_shared<BarButtonItem>("确认", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<UnRechargeInputViewController>(weak.lock())) self->RequestNetStart();
    });
    // "确认" stays disabled until both fields hold text, and updateConfirmButton keeps it in step.
    confirmItem_->setEnabled(false);
    navigationItem().setRightBarButtonItem(confirmItem_);
    // Drops any request controller left over from before, so no earlier request stays owned by the
    // page.
    netPhoneServerController_.reset();

    view()->makeSubview<ImageView>(Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0}, Image::named("background.png"));
    scrollView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0});
    scrollView_->setScrollEnabled(true);
    // A content height of 270 just holds the segmented control, whose bottom edge is at 262.
    scrollView_->setContentSize(Size{320, 270});
    scrollView_->setBackgroundColor(Color::clearColor());

    tipsInfo_ = scrollView_->makeSubview<Label>(Rect{10, 10, 280, 40});
    tipsInfo_->setNumberOfLines(0);
    tipsInfo_->setFont(Font::systemFontOfSize(16));
    tipsInfo_->setTextColor(Color::rgb(254, 92, 28));
    tipsInfo_->setBackgroundColor(Color::clearColor());
    tipsInfo_->setTag(kTipsInfoTag);

    iTipsCardNo_ = captionLabel(*scrollView_, 50, recharge_card::kNumberCaption);
    iTextRechargeCardNo_ = makeCardField(80, "card.number");
    iTextRechargeCardNo_->setReturnKeyType(ReturnKeyType::Next);

    iTipsCardPwd_ = captionLabel(*scrollView_, 110, recharge_card::kPasswordCaption);
    iTextRechargeCardPwd_ = makeCardField(140, "card.password");
    iTextRechargeCardPwd_->setTextAlignment(TextAlignment::Left);
    iTextRechargeCardPwd_->setReturnKeyType(ReturnKeyType::Done);
    // The password is read off the printed card and typed in groups of four: it stays visible so
    // the user can check each group against the card.
    iTextRechargeCardPwd_->setSecureTextEntry(false);

    descriptLable_ = scrollView_->makeSubview<Label>(Rect{10, 170, 280, 60});
    descriptLable_->setNumberOfLines(0);
    descriptLable_->setTextColor(Color::grayColor());
    descriptLable_->setFont(Font::systemFontOfSize(14));
    descriptLable_->setBackgroundColor(Color::clearColor());

    // Which face value the typed card has; it counts toward the amount due.
    cardValueControl_ = scrollView_->makeSubview<SegmentedControl>(
        std::vector<std::string>{"100元", "50元", "30元"}, Rect{10, 232, 290, 30});
    cardValueControl_->setObjectName("card.value");
    cardValueControl_->addTarget(ValueChanged, [weak](Control& control) {
        auto self = std::static_pointer_cast<UnRechargeInputViewController>(weak.lock());
        const int index = static_cast<SegmentedControl&>(control).selectedSegmentIndex();
        // An index outside cardValues, such as a negative one, leaves the face value unchanged.
        if (self && index >= 0 && index < static_cast<int>(cardValues().size())) {
            self->iStringMoney_ = cardValues()[static_cast<std::size_t>(index)];
        }
    });
}

void UnRechargeInputViewController::viewWillAppear(bool) {
    // Each appearance starts from the first face value, keeping the control and iStringMoney_ in
    // step.
    iStringMoney_ = cardValues().front();
    cardValueControl_->setSelectedSegmentIndex(0);
    if (const RechargeCardKind* kind = cardKind()) {
        setTitle(kind->title);
        descriptLable_->setText(kind->description);
    }
    const RechargeCardKind* kind = cardKind();
    // A kind with hidesNumber hides the number row and fills it with kOwnCardNumber, so both the
    // confirm check and the empty check in RequestNetStart pass without typing.
    const bool hidesNumber = kind && kind->hidesNumber;
    iTipsCardNo_->setVisible(!hidesNumber);
    iTextRechargeCardNo_->setVisible(!hidesNumber);
    if (hidesNumber) {
        iTextRechargeCardNo_->setText(recharge_card::kOwnCardNumber);
    } else {
        writeCaptions();
    }

    const int price = unRechargeInputIntegerOf(moneyInfoObject_.moneyStr());
    // For a direct recharge only the price is due, and the amount paid restarts at 0 on each
    // appearance.
    if (isDirectRecharge()) {
        iIntRechargeMoney_ = price;
        iIntRechargeMoneyCount_ = 0;
        tipsInfo_->setText(format("您已选择充值%i元套餐,需支付%i元,已支付%i元 还需充值%i元", iIntRechargeMoney_,
                                  iIntRechargeMoney_, iIntRechargeMoneyCount_,
                                  iIntRechargeMoney_ - iIntRechargeMoneyCount_));
    } else {
        // A selection without a quantity buys one.
        const int quantity = unRechargeInputIntegerOf(moneyInfoObject_.moneyBuyNumber());
        // A price of "30" with quantity "2" makes 60 due, while an empty or non-numeric quantity
        // counts as 1, making 30 due. With nothing paid yet, the tip then reads 需支付60元,已支付0元
        // 还需充值60元.
        iIntRechargeMoney_ = price * (quantity > 0 ? quantity : 1);
        tipsInfo_->setText(format("您已选择%s,需支付%d元,已支付%d元 还需充值%d元",
                                  moneyInfoObject_.moneyDescriptStr().c_str(), iIntRechargeMoney_,
                                  iIntRechargeMoneyCount_, iIntRechargeMoney_ - iIntRechargeMoneyCount_));
    }
    updateConfirmButton();
}

void UnRechargeInputViewController::writeCaptions() {
    // The captions show how many characters each field holds, not counting blanks; the number
    // caption is left alone for a kind that hides the number.
    const RechargeCardKind* kind = cardKind();
    using recharge_card::characterCount;
    using recharge_card::withoutBlanks;
    if (!(kind && kind->hidesNumber)) {
        iTipsCardNo_->setText(
            recharge_card::numberCaption(kind, characterCount(withoutBlanks(iTextRechargeCardNo_->text()))));
    }
    iTipsCardPwd_->setText(
        recharge_card::passwordCaption(kind, characterCount(withoutBlanks(iTextRechargeCardPwd_->text()))));
}

void UnRechargeInputViewController::updateConfirmButton() {
    confirmItem_->setEnabled(!iTextRechargeCardNo_->text().empty() && !iTextRechargeCardPwd_->text().empty());
    // The bar shows an item's state as it was set: setting it again redraws it.
    navigationItem().setRightBarButtonItem(confirmItem_);
}

// --- Typing --------------------------------------------------------------------------------

void UnRechargeInputViewController::textFieldDidChange(TextField& field) {
    const RechargeCardKind* kind = cardKind();
    const bool number = &field == iTextRechargeCardNo_;
    // Without a card kind, the length passed to heldToLength is 0.
    const int length = kind ? (number ? kind->numberLength : kind->passwordLength) : 0;
    const std::string held = recharge_card::heldToLength(field.text(), length);
    // The caption counts the held text with its blanks removed, so blanks in the field do not add
    // to the count.
    const int typed = recharge_card::characterCount(recharge_card::withoutBlanks(held));
    if (number) {
        iTipsCardNo_->setText(recharge_card::numberCaption(kind, typed));
    } else {
        iTipsCardPwd_->setText(recharge_card::passwordCaption(kind, typed));
    }
    // The field is rewritten in grouped form after the caption is set, and only then is "确认"
    // re-gated on the new text.
    field.setText(recharge_card::groupedCardText(held));
    updateConfirmButton();
}

bool UnRechargeInputViewController::textFieldShouldReturn(TextField& field) {
    // Return on the number field moves to the password field. Return on the password field submits
    // only when a number is present, then closes the keyboard.
    if (&field == iTextRechargeCardNo_) {
        iTextRechargeCardPwd_->becomeFirstResponder();
        return true;
    }
    if (!iTextRechargeCardNo_->text().empty()) RequestNetStart();
    field.resignFirstResponder();
    return true;
}

// --- Sending -----------------------------------------------------------------------------

View* UnRechargeInputViewController::overlayHost() {
    // The overlay goes on the navigation controller's view when there is one, and both showing it
    // and finding it later use this same host.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void UnRechargeInputViewController::RequestNetStart() {
    // The kind's analytics event is sent on every press, before the fields are checked, so refused
    // attempts are counted too.
    if (const RechargeCardKind* kind = cardKind(); kind && !kind->confirmEvent.empty()) {
        platform::AnalyticsKit::shared().event(kind->confirmEvent);
    }
    iTextRechargeCardNo_->resignFirstResponder();
    iTextRechargeCardPwd_->resignFirstResponder();

    charge_order::Card card;
    // Both values are sent through withoutBlanks, the same form the captions count.
    card.number = recharge_card::withoutBlanks(iTextRechargeCardNo_->text());
    card.password = recharge_card::withoutBlanks(iTextRechargeCardPwd_->text());
    card.syncflag = "y";
    // An empty or "(null)" value stops here with a message box, and nothing is sent.
    if (missing(card.number)) {
        PublicFunc::ShowMessageBox(1, "", "请输入充值卡号", "我知道了");
        return;
    }
    if (missing(card.password)) {
        PublicFunc::ShowMessageBox(1, "", "请输入充值卡密码", "我知道了");
        return;
    }
    const std::string biz =
        charge_order::bizText(moneyInfoObject_.payCodeStr(), moneyInfoObject_.goodIDStr(), card);
    // A new request controller replaces any earlier one; its reply comes to
    // requestNetPhoneServerFinish or to requestNetPhoneServerFailed.
    netPhoneServerController_ = std::make_unique<NetPhoneServerController>();
    netPhoneServerController_->setDelegate(this);
    netPhoneServerController_->requestHttpServerType(NetPhoneHttpTypePost, NetPhoneServerTypeOrderCharge,
                                                     charge_order::requestInfo(biz));
    // The overlay is shown after the request is made, and it is found again on the same host when
    // the reply arrives.
    ProgressOverlay::showInView(overlayHost(), "数据提交中，请稍候");
}

void UnRechargeInputViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                                const std::string& returnString, int) {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    if (!server_answer::accepted(reply)) {
        // A refused card leaves the form filled so it can be corrected, with the server's text
        // shown as the error.
        if (overlay) overlay->showError(returnString, 2.0);
        return;
    }
    // What counts as paid is the face value chosen on the control, not any value from the reply.
    iIntRechargeMoneyCount_ += recharge_card::cardValue(iStringMoney_);
    const int due = iIntRechargeMoney_;
    const int paid = iIntRechargeMoneyCount_;
    if (tipsInfo_) {
        tipsInfo_->setText(isDirectRecharge()
                               ? format("您已选择充值%i元套餐,已充值%i元 还需充值%i元", due, paid, due - paid)
                               : format("您已选择%s,已充值%i元 还需充值%i元",
                                        moneyInfoObject_.moneyDescriptStr().c_str(), paid, due - paid));
    }
    const RechargeCardKind* kind = cardKind();
    // A kind that hides the number keeps its own card number; every other form is cleared for the
    // next card.
    if (!(kind && kind->hidesNumber)) iTextRechargeCardNo_->setText("");
    iTextRechargeCardPwd_->setText("");
    scrollView_->setContentOffset(Point{0, 0});
    updateConfirmButton();
    if (overlay) overlay->showSuccess(returnString, 2.0);

    // With 100 due and two cards of 50, the second card makes paid 100, so both sums reset, the
    // page pops and kPaidNotification is posted.
    if (paid >= due) {
        iIntRechargeMoney_ = 0;
        iIntRechargeMoneyCount_ = 0;
        // keepAlive holds this page while the pop may release the navigation stack's reference, so
        // the notification is still posted from a live object.
        auto keepAlive = shared_from_this();
        if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
        platform::NotificationCenter::defaultCenter().post(kPaidNotification);
    }
}

void UnRechargeInputViewController::requestNetPhoneServerFailed(int) {
    // An error shows only on an overlay that is already present; when there is none, a failure
    // shows nothing.
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost())) {
        overlay->showError("请检查您的网络后重试", 1.0);
    }
}
