/*
 * Shows the feedback-for-reward form and sends its text. A grey placeholder label and a clear text
 * view share one frame, and the label is added first so it sits under the text view. Keyboard
 * notifications shrink and restore the scroll view. confirmAction sends the text through a fresh
 * NetPhoneServerController. The two server callbacks find the progress overlay on the same host
 * view that confirmAction showed it on, so a success can pop the form.
 */
#include "recharge/FeedbackPrizesViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SuggestionRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DataDetectorTypes.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Responder.h"

#include <QString>

using namespace platform::ui;

namespace {

// Both the placeholder label and the text view take this frame; the text view's clear background
// lets the label's white rounded box show through as its backdrop.
const Rect kTextFrame{10, 50, 300, 140};
constexpr double kErrorSeconds = 2;


// trimmed() strips spaces and newlines too, so a text of only blanks or returns counts as empty
// and confirmAction returns before showing any overlay.
bool isBlank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

}  // namespace

FeedbackPrizesViewController::~FeedbackPrizesViewController() {
    // Stops a pending pop; the timer's callback holds only a weak pointer, so it would find no
    // controller anyway.
    if (popTimer_) popTimer_->invalidate();
}

std::string FeedbackPrizesViewController::placeholderText() {
    // Two visible lines, each led by two spaces, then six empty lines of padding.
    return "  请反馈您的意见，如果您的意见被我们采纳，\n  我们将会给您赠送网络电话通话时长。" + std::string(6, '\n');
}

void FeedbackPrizesViewController::viewDidLoad() {
    setTitle("有奖反馈");
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // The scroll view starts kScrollHeight (436) tall; the keyboard handlers shrink it and then
    // restore this same height.
    contentView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, kScrollHeight});
    contentView_->setContentSize(Size{320, 297});
    contentView_->setShowsVerticalScrollIndicator(false);
    contentView_->setBackgroundColor(Color::clearColor());

    auto* caption = contentView_->makeSubview<Label>(Rect{10, 10, 300, 40}, "问题描述");
    caption->setNumberOfLines(1);
    caption->setFont(Font::boldSystemFontOfSize(16));
    caption->setShadow(Color::whiteColor(), Point{0, 1});
    caption->setBackgroundColor(Color::clearColor());

    placeholderLabel_ = contentView_->makeSubview<Label>(kTextFrame, placeholderText());
    placeholderLabel_->setBackgroundColor(Color::whiteColor());
    placeholderLabel_->setNumberOfLines(0);
    placeholderLabel_->setTextColor(Color::lightGrayColor());
    placeholderLabel_->setFont(Font::systemFontOfSize(14));
    placeholderLabel_->setCornerRadius(10);

    textView_ = contentView_->makeSubview<TextView>(kTextFrame);
    textView_->setBackgroundColor(Color::clearColor());
    textView_->setFont(Font::systemFontOfSize(14));
    textView_->setTextColor(Color::blackColor());
    textView_->setEditable(true);
    textView_->setDataDetectorTypes(DataDetectorTypeAll);
    textView_->setReturnKeyType(ReturnKeyType::Done);
    textView_->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    textView_->setBorder(1, Color::rgb(194, 194, 194));
    textView_->setCornerRadius(10);
    textView_->setObjectName("feedbackPrizes.text");
    // shared_from_this needs the controller to be owned by a shared_ptr before viewDidLoad runs;
    // the cast goes through the derived type to reach the TextViewDelegate base.
    textView_->setDelegate(std::static_pointer_cast<TextViewDelegate>(
        std::static_pointer_cast<FeedbackPrizesViewController>(shared_from_this())));

    std::weak_ptr<ViewController> weak = weak_from_this();
    // Holds the controller weakly, so the bar button does not keep a dismissed form alive.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("提交", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<FeedbackPrizesViewController>(weak.lock())) self->confirmAction();
    }));

    keyboardObservers_ = KeyboardWillObservers([this](const platform::Value& info) { keyboardWillShow(info); },
                                                [this](const platform::Value& info) { keyboardWillHide(info); });
}

void FeedbackPrizesViewController::resizeContent(double height, const platform::Value& userInfo) {
    // Takes the keyboard's own animation duration, else the Keyboard default, so the scroll view
    // resizes in step with the keyboard.
    const double duration = userInfo[Keyboard::kAnimationDurationUserInfoKey].asDouble(Keyboard::kAnimationDuration);
    Rect frame = contentView_->frame();
    frame.size.height = height;
    View::animate(duration, [this, frame] { contentView_->setFrame(frame); });
}

void FeedbackPrizesViewController::keyboardWillShow(const platform::Value& userInfo) {
    keyboardShowing_ = true;
    const Rect keyboard = Keyboard::frameFromUserInfo(userInfo);
    // Example: a keyboard 216 points tall leaves the scroll view 436 − 216 = 220 points high.
    resizeContent(kScrollHeight - keyboard.size.height, userInfo);
}

void FeedbackPrizesViewController::keyboardWillHide(const platform::Value& userInfo) {
    keyboardShowing_ = false;
    resizeContent(kScrollHeight, userInfo);
    // Puts the placeholder back if the user leaves the field empty.
    if (textView_->text().empty()) placeholderLabel_->setText(placeholderText());
}

bool FeedbackPrizesViewController::shouldChangeTextInRange(TextView& view, TextRange, const std::string& text) {
    // The return key submits instead of adding a line.
    if (text == "\n") {
        view.resignFirstResponder();
        confirmAction();
        return false;
    }
    return true;
}

void FeedbackPrizesViewController::textViewDidChange(TextView& view) {
    // Typing clears the placeholder; an emptied text brings it back.
    placeholderLabel_->setText(view.text().empty() ? placeholderText() : std::string());
}

View* FeedbackPrizesViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void FeedbackPrizesViewController::confirmAction() {
    // Ends editing first, so even a blank submit hides the keyboard.
    Responder::endEditing(view(), true);
    const std::string text = textView_->text();
    if (isBlank(text)) return;
    // overlayHost prefers the navigation controller's view, and the answer callbacks look the
    // overlay up on that same host.
    ProgressOverlay::showInView(overlayHost(), platform::localized("date_puting"));
    // Each submit makes a new client and drops the previous one.
    connection_ = std::make_unique<NetPhoneServerController>();
    connection_->setDelegate(this);
    connection_->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSubmitSuggestion,
                                       suggestion_request::info(PublicFunc::GetUserID(), PublicFunc::GetUserPwd(), text));
}

void FeedbackPrizesViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                               const std::string& returnString, int) {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    if (!server_answer::accepted(reply)) {
        // The server's own reply text is shown and the typed text stays for another try.
        if (overlay) overlay->showError(returnString, kErrorSeconds);
        return;
    }
    if (overlay) overlay->showSuccess(platform::localized("put_successed"), kSuccessSeconds);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // 1500 ms matches kSuccessSeconds, so the form pops as the success message ends; nothing pops
    // if the controller is gone or has no navigation controller.
    popTimer_ = platform::RunLoop::main().schedule(std::chrono::milliseconds(1500), [weak] {
        auto self = weak.lock();
        if (NavigationController* navigation = self ? self->navigationController() : nullptr) {
            navigation->popViewController(true);
        }
    });
}

void FeedbackPrizesViewController::requestNetPhoneServerFailed(int) {
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost())) {
        // A transport failure shows the localised network error and keeps the text.
        overlay->showError(platform::localized("net_error"), kErrorSeconds);
    }
}
