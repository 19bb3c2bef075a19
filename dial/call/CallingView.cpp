/*
 * Runs the in-call screen for the length of one call. The constructor builds the lines and
 * buttons, switches on proximity and no-idle, and watches the home notification. `call` hands the
 * number to the CallSession, and the session then reports back through the listener methods, which
 * rewrite the state line, the message line and the timer line. Every close goes through the quit
 * timer or an alert button and ends in `endCall` or `releaseWindow`. Timers and posted work hold
 * only a weak handle to `self_`, so they do nothing once the screen is destroyed. Alert answers
 * come back through `Alerts` into `alertClicked`, which picks the follow-up by the alert's tag.
 */
#include "dial/call/CallingView.h"

#include "Common/PublicFunc.h"
#include "dial/call/AccountSwitching.h"
#include "dial/call/CallWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "screens/TabSwitching.h"

#include <chrono>
#include <cstdio>

using platform::ui::Rect;

namespace {

constexpr const char* kClickHomeNotification = "Click_Home_Notification";
constexpr const char* kDialSound = "CallDailling";
constexpr const char* kCallBackSound = "CallBackNote";
constexpr const char* kSoundType = "mp3";
constexpr int kCallTypeDirect = CallSession::kCallTypeDirect;
constexpr int kCallTypeCallBack = CallSession::kCallTypeCallBack;
constexpr int kCallTypeUnavailable = CallSession::kCallTypeUnavailable;
constexpr double kNameFontSize = 33;
constexpr double kNameMaxWidth = 120;
constexpr double kCloseAfterFailure = 1.0;
constexpr double kCloseAfterEnd = 0.5;

// Converts seconds to whole milliseconds, truncating; for example 0.5 gives 500 ms and 1.0 gives
// 1000 ms.
std::chrono::milliseconds seconds(double s) {
    return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

// Invalidates a scheduled timer and drops the handle, so `pending` reads false afterwards; an
// empty handle is left as it is.
void stopTimer(platform::TimerHandle& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

// A close or hide is still due only while a handle is held and the run loop still counts its timer
// as valid.
bool pending(const platform::TimerHandle& timer) { return timer && timer->isValid(); }

// Lines of the tall (568-point) screen sit 88 points lower.
double tallY(double y480, double y568) { return platform::ui::Screen::main().isTall() ? y568 : y480; }

// The localisation key of a call failure's message line; nullptr for reasons without one.
const char* failureMessageKey(int reason) {
    // Each listed reason maps to a key that `localized` turns into the message line; any other
    // reason leaves the line unchanged and only the state line reports the failure. Reason 402
    // never gets here, because `callFailed` sends it to the balance alert first.
    switch (reason) {
        case 403: return "call_forbidn";
        case 404: return "check_number";
        case 407: return "call_right_fail";
        case 408: return "call_over";
        case 480:
        case 486: return "call_again";
        case 488: return "call__servers_fail";
        case 502: return "call_accounts_freezed";
        case 503: return "call_accounts_overdue";
        case 530: return "call_servers_busy";
        default: return nullptr;
    }
}

}  // namespace

// The delegate of the screen's alerts, held weakly by them: one answered after the screen is
// gone reaches nobody.
class CallingView::Alerts : public platform::ui::AlertViewDelegate, public platform::AlertDelegate {
public:
    // Holds a plain reference, so it must not outlive the screen; the alerts reach it only through
    // the `alerts_` shared pointer that the screen owns.
    explicit Alerts(CallingView& view) : view_(view) {}
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override {
        // Both alert kinds pass just the tag and the button index to `alertClicked`, which decides
        // by tag.
        view_.alertClicked(alert.tag(), buttonIndex);
    }
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex) override {
        view_.alertClicked(tag, buttonIndex);
    }

private:
    CallingView& view_;
};

// --- Building -------------------------------------------------------------------------------

CallingView::CallingView(const Rect& frame, const std::string& name, int recordID, const CallLinks& links)
    : View(frame),
      self_(std::make_shared<CallingView*>(this)),
      alerts_(std::make_shared<Alerts>(*this)),
      tabs_(links.tabs),
      accounts_(links.accounts),
      session_(std::make_unique<CallSession>(*this, recordID, links.reporting, links.dialNumber)),
      m_strName(name) {
    // The object names give tests and lookups a fixed handle on the screen and on each line and
    // button.
    setObjectName("calling");
    buildViews(name);

    // The function keys live inside `m_callView` and share its 228×190 frame with the DTMF keypad
    // that later replaces them.
    m_FunctionView = m_callView->makeSubview<FunctionKeyboardView>(Rect{0, 0, 228, 190}, links.contacts);
    m_FunctionView->setDelegate(this);

    platform::ui::Application& app = platform::ui::Application::shared();
    // Proximity monitoring and a disabled idle timer are undone in `endCall`, `callBackReturn` and
    // the destructor, so each way out restores them.
    app.setProximityMonitoringEnabled(true);
    app.setIdleTimerDisabled(true);
    m_ClickHomeObserver = platform::ScopedObserver(
        platform::NotificationCenter::defaultCenter(), kClickHomeNotification,
        [weak = std::weak_ptr<CallingView*>(self_)](const std::string&, const platform::Value&) {
            // The handler posts to the main run loop instead of acting at once, so
            // `handleClickHome`, which can end the call and release the window, never runs inside
            // the notification's own dispatch.
            platform::RunLoop::main().post([weak] {
                // If the screen is gone by the time the posted work runs, `self_` has been
                // destroyed, the lock fails and nothing happens.
                if (auto alive = weak.lock()) (*alive)->handleClickHome();
            });
        });
}

CallingView::~CallingView() {
    // Stops the timers first so that no close or hide can fire against a half-destroyed screen.
    stopAllTimers();
    // The session tells this screen nothing more once it is gone.
    session_.reset();
    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(false);
    app.setIdleTimerDisabled(false);
}

void CallingView::buildViews(const std::string& name) {
    using platform::ui::Color;
    using platform::ui::Font;
    using platform::ui::Image;
    using platform::ui::Label;
    using platform::ui::TextAlignment;
    // The background fills the whole frame height, so it covers both screen heights.
    const double height = frame().height();

    makeSubview<platform::ui::ImageView>(Rect{0, 0, 320, height}, Image::named("Calling_Background.jpg"));
    makeSubview<platform::ui::ImageView>(Rect{0, 20, 320, 95}, Image::named("Calling_Top.png"));
    // The bottom strip sits at 384 on the short screen and 472 on the tall one, under the 406/494
    // button row.
    makeSubview<platform::ui::ImageView>(Rect{0, tallY(384, 472), 320, 96}, Image::named("Calling_Bottom.png"));

    m_NickNameLabel = makeSubview<Label>(Rect{100, 32.5, kNameMaxWidth, 35});
    m_NickNameLabel->setObjectName("calling.name");
    m_NickNameLabel->setTextColor(Color::whiteColor());
    m_NickNameLabel->setFont(Font::systemFontOfSize(kNameFontSize));
    m_NickNameLabel->setTextAlignment(TextAlignment::Center);
    m_NickNameLabel->setAdjustsFontSizeToFitWidth(true);
    // Sizes the name line to the name before the attribution line is placed beside it.
    layOutNameLine(name);
    m_NickNameLabel->setText(name);

    const Rect nameFrame = m_NickNameLabel->frame();
    // The attribution line starts one point right of the name line. For example, a name 80 points
    // wide is centred at x 120, so the attribution starts at 120 + 80 + 1 = 201.
    m_PhoneAttributionLabel =
        makeSubview<Label>(Rect{nameFrame.x() + nameFrame.width() + 1, 47.5, 70, 20});
    m_PhoneAttributionLabel->setObjectName("calling.location");
    m_PhoneAttributionLabel->setTextColor(Color::lightGrayColor());
    m_PhoneAttributionLabel->setFont(Font::systemFontOfSize(13));
    m_PhoneAttributionLabel->setTextAlignment(TextAlignment::Left);

    m_CallStateLabel = makeSubview<Label>(Rect{102.5, 81.5, 115, 21});
    m_CallStateLabel->setObjectName("calling.state");
    m_CallStateLabel->setTextColor(Color::rgb(254, 197, 43));
    m_CallStateLabel->setFont(Font::systemFontOfSize(21));
    m_CallStateLabel->setTextAlignment(TextAlignment::Center);

    m_CallTimeLabel = makeSubview<Label>(Rect{235, 81.5, 75, 21});
    m_CallTimeLabel->setObjectName("calling.duration");
    m_CallTimeLabel->setTextColor(Color::whiteColor());
    m_CallTimeLabel->setFont(Font::systemFontOfSize(21));
    m_CallTimeLabel->setTextAlignment(TextAlignment::Right);
    m_CallTimeLabel->setVisible(false);

    m_CallMessageLabel = makeSubview<Label>(Rect{0, tallY(359, 447), 320, 25});
    m_CallMessageLabel->setObjectName("calling.message");
    m_CallMessageLabel->setTextColor(Color::rgb(153, 166, 174));
    m_CallMessageLabel->setBackgroundColor(Color::rgb(32, 35, 27));
    m_CallMessageLabel->setFont(Font::systemFontOfSize(15));
    m_CallMessageLabel->setTextAlignment(TextAlignment::Center);
    m_CallMessageLabel->setVisible(false);

    m_callView = makeSubview<platform::ui::View>(Rect{46, tallY(154.5, 198), 228, 190});
    m_callView->setObjectName("calling.keys");

    // The end button, the hide-keypad button and the call-back button share one row. The
    // hide-keypad button and the call-back button start hidden, and
    // `functionKeyboardViewDidFinish`, `hiddenKeyboard` and `OnCallBack` swap the buttons in and
    // out.
    m_btnEndCall = makeButton(Rect{20, tallY(406, 494), 280, 52}, "Calling_TerminateLong_Normal.png",
                              "Calling_TerminateLong_Down.png", &CallingView::terminateCall);
    m_btnEndCall->setObjectName("calling.end");
    m_btnHiddenKeyboard = makeButton(Rect{174, tallY(406, 494), 132, 52}, "Calling_HideNumberBoard_Normal.png",
                                     "Calling_HideNumberBoard_Down.png", &CallingView::hiddenKeyboard);
    m_btnHiddenKeyboard->setObjectName("calling.hideKeypad");
    m_btnHiddenKeyboard->setVisible(false);
    m_btnCallBackReturn = makeButton(Rect{20, tallY(406, 494), 280, 52}, "Calling_Back_Normal.png",
                                     "Calling_Back_Down.png", &CallingView::callBackReturn);
    m_btnCallBackReturn->setObjectName("calling.back");
    m_btnCallBackReturn->setVisible(false);
}

platform::ui::Button* CallingView::makeButton(const Rect& frame, const std::string& normal,
                                              const std::string& highlighted,
                                              void (CallingView::*action)()) {
    // Gives the button its normal and highlighted images and sends touch-up-inside to a member of
    // this screen.
    auto* button = makeSubview<platform::ui::Button>(frame);
    button->setImage(platform::ui::Image::named(normal));
    button->setImage(platform::ui::Image::named(highlighted), platform::ui::StateHighlighted);
    button->addTarget(this, action, platform::ui::TouchUpInside);
    return button;
}

// The name line is centred over the name's own width, at most 120 points.
void CallingView::layOutNameLine(const std::string& name) {
    // Measures the name in the same 33-point font the label uses.
    const double width = platform::ui::Font::systemFontOfSize(kNameFontSize).measure(name).width;
    if (width < kNameMaxWidth) {
        // A name 80 wide gets the frame {120, 32.5, 80, 35}, centred across the 320-point width.
        m_NickNameLabel->setFrame(Rect{(320 - width) / 2, 32.5, width, 35});
    } else {
        // A name of 120 points or wider gets the fixed 120-point box at x 100, and the label's
        // fit-to-width shrinks its font.
        m_NickNameLabel->setFrame(Rect{100, 32.5, kNameMaxWidth, 35});
    }
}

// --- Starting -------------------------------------------------------------------------------

void CallingView::call(const std::string& number, int callType) {
    // The state line widens to 190 points at x 65 for the longer dialling texts; `callConnected`
    // narrows it back to 115 beside the timer.
    m_CallStateLabel->setFrame(Rect{65, 81.5, 190, 21});
    m_CallTimeLabel->setVisible(false);
    // The attribution is read from the session after `start`, so it reflects the number just
    // started.
    session_->start(number, callType);
    m_PhoneAttributionLabel->setText(session_->attribution());

    switch (callType) {
        case kCallTypeDirect:
            SetCallStatus("网络电话直拨中...");
            break;
        case kCallTypeCallBack:
            OnCallBackCall();
            break;
        case kCallTypeUnavailable: {
            ShowCallingProcessingMsg(platform::localized("call_net_nosupport"));
            SetCallStatus("呼叫失败");
            // Only this alert gets the refused tag; its button falls to the default branch of
            // `alertClicked`, which runs `terminateCall`.
            auto* alert = new platform::ui::AlertView("", platform::localized("call_wifi_nosupport"), alerts_,
                                                      "", {platform::localized("me_know")});
            alert->setTag(kTagRefused);
            alert->show();
            break;
        }
        default:
            break;
    }
}

void CallingView::callDialling() {
    // Starts the dial sound; `stopPlaySound` silences it on ringing, on connection, on failure and
    // on every close.
    PublicFunc::PlayBigResourceSound(kDialSound, kSoundType, -1, false, 1.0f);
    SetCallStatus("网络电话直拨中...");
}

platform::TimerHandle CallingView::scheduleOnScreen(double delay, void (CallingView::*fire)(),
                                                    bool repeats) {
    // The third argument is the repeat interval: the delay again when repeating, otherwise zero.
    return platform::RunLoop::main().schedule(
        seconds(delay),
        [screen = std::weak_ptr<CallingView*>(self_), fire] {
            // A timer that fires after the screen is destroyed finds `self_` gone and does
            // nothing.
            if (auto alive = screen.lock()) ((*alive)->*fire)();
        },
        repeats ? seconds(delay) : std::chrono::milliseconds(0));
}

// --- Soft-phone events ----------------------------------------------------------------------

void CallingView::registrationFailed(int reason) {
    stopPlaySound();
    SetCallStatus("呼叫失败");
    // The screen closes as after the end button, but "通话结束" is not written over the
    // failure: in the same turn it would leave "呼叫失败" never drawn, and for the half second
    // before the close the state and the message line together say why the call did not go.
    if (reason == 503) {
        // After 503 or 408 the close comes 0.5 s later, through `stopAndClose`.
        ShowCallingProcessingMsg(platform::localized("servers_error"));
        stopAndClose();
    } else if (reason == 408) {
        ShowCallingProcessingMsg(platform::localized("register_overtime"));
        stopAndClose();
    } else if (reason == 403) {
        ShowCallingProcessingMsg(platform::localized("account_password_error"));
        // After 403 no close is scheduled; the screen closes when the password alert is answered.
        // Any other reason changes only the state line.
        showPasswordErrorMsg();
    }
}

void CallingView::showPasswordErrorMsg() {
    // The flag keeps repeated 403 failures to a single alert for the life of the screen.
    if (m_bHadShowPwdErr) return;
    m_bHadShowPwdErr = true;
    stopPlaySound();
    // The session is detached from the soft phone before the alert is shown.
    session_->detachSoftPhone();
    auto* alert = new platform::ui::AlertView("", platform::localized("land_again"), alerts_, "",
                                              {platform::localized("me_know")});
    alert->setTag(kTagPasswordError);
    alert->show();
}

void CallingView::callRinging() { stopPlaySound(); }

void CallingView::callConnected() {
    stopPlaySound();
    m_CallStateLabel->setFrame(Rect{102.5, 81.5, 115, 21});
    m_CallTimeLabel->setVisible(true);
    // Only a direct call gets the talking text and a zeroed timer; for a call-back the timer line
    // is shown but its text is left as it was.
    if (session_->teskCallType() == kCallTypeDirect) {
        SetCallStatus("直拨通话中");
        m_CallTimeLabel->setText("00:00");
    }
}

void CallingView::callTimeChanged(int seconds) { m_CallTimeLabel->setText(CallSession::durationText(seconds)); }

void CallingView::callFailed(int reason) {
    m_CallTimeLabel->setText("");
    stopPlaySound();
    // Reason 402 shows the balance alert and schedules no close; answering the alert runs
    // `terminateCall` and selects tab 3.
    if (reason == 402) {
        onShowNoMoney();
        return;
    }
    // For example, 486 shows the "call_again" message and 530 the "call_servers_busy" one, and
    // both close after 1 s.
    if (const char* key = failureMessageKey(reason)) ShowCallingProcessingMsg(platform::localized(key));
    SetCallStatus("呼叫失败");
    startQuitViewTimer(kCloseAfterFailure);
}

void CallingView::onShowNoMoney() {
    auto* alert = new platform::ui::AlertView("", platform::localized("balance_lack"), alerts_, "",
                                              {platform::localized("me_know")});
    alert->setTag(kTagNoBalance);
    alert->show();
}

void CallingView::callEnded() {
    // The end is ignored while the session is still active; when it is not active, the close is
    // due in 1 s unless an earlier one is already pending.
    if (!session_->isActive()) startQuitViewTimer(kCloseAfterFailure);
}

// Calls the same player as the dial sound with an empty name and zero values, to silence it.
void CallingView::stopPlaySound() { PublicFunc::PlayBigResourceSound("", "", 0, false, 0); }

void CallingView::handleClickHome() {
    // The home key ends only direct calls; a call-back screen stays open.
    if (session_->teskCallType() == kCallTypeDirect) endCall();
}

// --- Ending ---------------------------------------------------------------------------------

void CallingView::terminateCall() {
    // A call-back keeps its own state text; any other type shows the call-ended text before
    // closing.
    if (session_->teskCallType() != kCallTypeCallBack) SetCallStatus("通话结束");
    stopAndClose();
}

void CallingView::stopAndClose() {
    session_->stop();
    startQuitViewTimer(kCloseAfterEnd);
}

void CallingView::startQuitViewTimer(double delay) {
    // The first close scheduled wins. For example, after a failure has set a 1 s close, pressing
    // the end button does not shorten it to 0.5 s.
    if (pending(m_QuitTimer)) return;
    m_QuitTimer = scheduleOnScreen(delay, &CallingView::TimerQuitView);
}

void CallingView::TimerQuitView() {
    // The handle is dropped first, so `pending` reads false and `stopAllTimers` in `endCall` has
    // no handle left for this timer.
    m_QuitTimer.reset();
    endCall();
}

void CallingView::stopAllTimers() {
    stopTimer(m_CallProcessMsgTimer);
    stopTimer(m_QuitTimer);
    stopTimer(m_CallBoxDismissTimer);
}

void CallingView::endCall() {
    stopPlaySound();
    stopAllTimers();
    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(false);
    app.setIdleTimerDisabled(false);

    // When the session returns a summary, the window stays until the cost box is answered, and
    // `alertClicked` then releases it. Without a summary the window goes at once.
    if (const auto summary = session_->end()) {
        showCostSummary(*summary);
    } else {
        releaseWindow();
    }
}

void CallingView::showCostSummary(const CallSession::CostSummary& summary) {
    // `snprintf` cuts the text short to fit the 512-byte buffer. For example, 3 minutes, cost 0.3
    // and saving 0.9 print as 3, 0.30 and 0.90.
    char text[512];
    std::snprintf(text, sizeof text,
                  "您共通话约%d分钟,消耗话费约%0.2f元,节省话费约%0.2f元!\n立刻参加充值送话费活动!\n"
                  "享受低至0.05元话费!",
                  summary.minutes, static_cast<double>(summary.cost), static_cast<double>(summary.saving));
    PublicFunc::ShowMessageBox(kTagCostSummary, "", text, "稍后再说", "查看赠送详情", alerts_);
}

void CallingView::releaseWindow() {
    // The screen is the direct child of its call window, which `call_window::releaseAndRestore`
    // releases.
    call_window::releaseAndRestore(dynamic_cast<platform::ui::Window*>(superview()));
}

void CallingView::callBackReturn() {
    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(false);
    app.setIdleTimerDisabled(false);
    // The session is abandoned rather than stopped or ended, and no cost summary is asked for.
    session_->abandon();
    stopAllTimers();
    releaseWindow();
}

void CallingView::alertClicked(int tag, int buttonIndex) {
    switch (tag) {
        case kTagNoBalance:
            terminateCall();
            // The tab shell and the account switch are optional; when either is null, that step is
            // skipped and only the call ends.
            if (tabs_) tabs_->selectTab(3);
            break;
        case kTagPasswordError:
            terminateCall();
            if (tabs_) tabs_->selectTab(4);
            if (accounts_) accounts_->displaySwitchAccountWindow();
            break;
        case kTagCostSummary:
            // The call has already ended when the cost box shows, so only the window is released;
            // button 1 also opens the recharge tab.
            releaseWindow();
            if (buttonIndex == 1 && tabs_) tabs_->selectRechargeTabButton();
            break;
        default:
            // The refused alert, and any other tag, ends the call the same way as the end button.
            terminateCall();
            break;
    }
}

// --- Call-back ------------------------------------------------------------------------------

void CallingView::OnCallBackCall() {
    SetCallStatus("网络电话回拨中...");
    OnCallBack();
}

void CallingView::OnCallBack() {
    // The back button takes the end button's place with the same 280-point frame, and hiding the
    // keypad button keeps it from reappearing in this mode.
    m_btnEndCall->setVisible(false);
    m_btnHiddenKeyboard->setVisible(false);
    m_btnCallBackReturn->setVisible(true);
}

void CallingView::callBackAnswered() { PublicFunc::PlayShortResourceSound(kCallBackSound, kSoundType); }

void CallingView::callBackRefused(const std::string& reason) {
    ShowCallingProcessingMsg(reason);
    SetCallStatus("呼叫失败");
    startQuitViewTimer(kCloseAfterFailure);
}

void CallingView::callBackAccepted() {
    SetCallStatus("回拨请求成功");
    // The box has no delegate, so tapping it reaches no handler here. The screen keeps only a
    // QPointer to it, and that pointer goes null if the box is destroyed first.
    m_CallBox = new platform::ui::AlertView(
        "", "\n\n回拨请求成功，请注意接听系统来电（可能是未知号码，请放心接听）", {}, "");
    m_CallBox->show();
    // A second acceptance cancels the first dismiss timer and starts a fresh 3 s.
    stopTimer(m_CallBoxDismissTimer);
    m_CallBoxDismissTimer = scheduleOnScreen(3.0, &CallingView::DismissCallBox);
}

void CallingView::callBackFailed() {
    SetCallStatus("呼叫失败");
    ShowCallingProcessingMsg(platform::localized("net_link_fail"));
    startQuitViewTimer(kCloseAfterFailure);
}

void CallingView::callBackTimedOut() {
    stopPlaySound();
    SetCallStatus("呼叫结束");
    // The time-out message is added only for call-back calls; any type closes after 0.5 s.
    if (session_->teskCallType() == kCallTypeCallBack)
        ShowCallingProcessingMsg(platform::localized("callback_over_time"));
    startQuitViewTimer(kCloseAfterEnd);
}

void CallingView::DismissCallBox() {
    m_CallBoxDismissTimer.reset();
    // The box is dismissed only if it still exists; the call-back then closes through
    // `terminateCall`, with its state line untouched.
    if (m_CallBox) m_CallBox->dismissWithClickedButtonIndex(0, true);
    terminateCall();
}

// --- Lines ----------------------------------------------------------------------------------

void CallingView::SetCallStatus(const std::string& text) { m_CallStateLabel->setText(text); }

void CallingView::ShowCallingProcessingMsg(const std::string& text) {
    // Empty text is ignored, so a refusal with an empty reason leaves the line as it was.
    if (text.empty()) return;
    m_CallMessageLabel->setText(text);
    m_CallMessageLabel->setVisible(true);
    // A later message replaces the text; the line still goes 5 s after the first.
    if (pending(m_CallProcessMsgTimer)) return;
    m_CallProcessMsgTimer = scheduleOnScreen(5.0, &CallingView::TimerHideCallMsg);
}

void CallingView::TimerHideCallMsg() {
    // Clears the handle so that the next message can start a new 5 s hide.
    m_CallProcessMsgTimer.reset();
    m_CallMessageLabel->setText("");
    m_CallMessageLabel->setVisible(false);
}

// --- Keypads --------------------------------------------------------------------------------

void CallingView::showFunctionView() { m_callView->setVisible(true); }
// Shows or hides the whole key area, which holds the function keys and the DTMF keypad alike.
void CallingView::hideFunctionView() { m_callView->setVisible(false); }

void CallingView::functionKeyboardViewDidFinish(FunctionKeyboardView&) {
    // A call-back has no keypad, so the keys stay as they are.
    if (session_->teskCallType() == kCallTypeCallBack) return;
    m_btnHiddenKeyboard->setVisible(true);
    // The toolkit draws no flip: the keys change over within the flip's time.
    platform::ui::View::animate(0.35, [this] { m_FunctionView->setVisible(false); });
    // The end button shrinks to 132 points at x 14, leaving room for the hide-keypad button at x
    // 174 on the same row.
    m_btnEndCall->setFrame(Rect{14, tallY(406, 494), 132, 52});
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateShort_Normal.png"));
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateShort_Down.png"),
                           platform::ui::StateHighlighted);
    // Each opening adds a new keypad in the key area; `hiddenKeyboard` removes it and clears the
    // pointer.
    m_WaitKeyboard = m_callView->makeSubview<WaitKeyboardView>(Rect{0, 0, 228, 190});
    m_WaitKeyboard->setDelegate(this);
    // Marks the next key as the first one since the keypad opened, so `waitKeyboardViewDidFinish`
    // clears the name line.
    m_isKeyView = true;
}

void CallingView::waitKeyboardViewDidFinish(const std::string& key) {
    // The first key replaces the name with the digits on a centred 190-point line and hides the
    // attribution; later keys append. For example, keys 1 then 2 show "12".
    if (m_isKeyView) {
        m_NickNameLabel->setText("");
        m_isKeyView = false;
        m_PhoneAttributionLabel->setVisible(false);
        m_NickNameLabel->setFrame(Rect{65, 32.5, 190, 35});
    }
    m_NickNameLabel->setText(m_NickNameLabel->text() + key);
}

void CallingView::hiddenKeyboard() {
    m_btnHiddenKeyboard->setVisible(false);
    m_PhoneAttributionLabel->setVisible(true);
    // Puts the name back at its measured width, undoing the 190-point digits line.
    layOutNameLine(m_strName);
    platform::ui::View::animate(0.35, [this] {
        // The keypad is cut off from its delegate before removal, so no key press reaches the
        // screen afterwards.
        if (!m_WaitKeyboard) return;
        m_WaitKeyboard->setDelegate(nullptr);
        (void)m_WaitKeyboard->removeFromSuperview();
        m_WaitKeyboard = nullptr;
    });
    m_btnEndCall->setFrame(Rect{20, tallY(406, 494), 280, 52});
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateLong_Normal.png"));
    m_btnEndCall->setImage(platform::ui::Image::named("btn_off_long_Long.png"),
                           platform::ui::StateHighlighted);
    // Shows the function keys again and restores the saved name in place of the digits. Clearing
    // the flag means a later keypad opening starts from a fresh first key.
    m_FunctionView->setVisible(true);
    m_NickNameLabel->setText(m_strName);
    m_isKeyView = false;
}
