#include "dial/call/CallingView.h"

#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/vaso_md5.h"
#include "dial/call/CallServices.h"
#include "dial/call/CallWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <atomic>
#include <chrono>
#include <cstdio>

using platform::ui::Rect;

namespace {

constexpr const char* kClickHomeNotification = "Click_Home_Notification";
constexpr const char* kDialSound = "CallDailling";
constexpr const char* kCallBackSound = "CallBackNote";
constexpr const char* kSoundType = "mp3";
constexpr int kCallTypeDirect = 3;
constexpr int kCallTypeCallBack = 4;
constexpr int kCallTypeUnavailable = 6;
constexpr double kNameFontSize = 33;
constexpr double kNameMaxWidth = 120;
constexpr double kCloseAfterFailure = 1.0;
constexpr double kCloseAfterEnd = 0.5;


std::chrono::milliseconds seconds(double s) {
    return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

void stopTimer(platform::TimerHandle& timer) {
    if (timer) timer->invalidate();
    timer.reset();
}

bool pending(const platform::TimerHandle& timer) { return timer && timer->isValid(); }

// Lines of the tall (568-point) screen sit 88 points lower.
double tallY(double y480, double y568) { return platform::ui::Screen::main().isTall() ? y568 : y480; }

// The localisation key of a call failure's message line; nullptr for reasons without one.
const char* failureMessageKey(int reason) {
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

bool isHandledCallFailure(int reason) {
    switch (reason) {
        case 402: case 403: case 404: case 405: case 407: case 408:
        case 480: case 486: case 487: case 488: case 501: case 502: case 503:
            return true;
        default:
            return false;
    }
}

std::string twoDigits(int value) {
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// The call-back reply's result, when it is a number (or a text holding one).
std::optional<long long> numericResult(const platform::Value& reply) {
    const platform::Value& result = reply["result"];
    if (result.isInteger() || result.isDouble()) return result.asInt();
    if (result.isText() && CommonFunc::IsNSStringPureInt(result.asText())) {
        try {
            return std::stoll(result.asText());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// Hears the soft phone on its event thread and hands each handled event to the main run
// loop without waiting for it: the main thread may be hanging up at that moment. After the
// screen detaches (or is gone) nothing more is passed on.
class CallingView::PhoneEvents : public SoftPhoneControllerDelegate {
public:
    explicit PhoneEvents(std::weak_ptr<CallingView*> screen) : screen_(std::move(screen)) {}

    void detach() { attached_ = false; }
    bool attached() const { return attached_; }

    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override {
        if (!attached_) return;
        switch (event) {
            case 1: registration(reason); break;
            case 3: call(reason); break;
            case 5:
                if (reason >= 1 && reason <= 3) post(&CallingView::OnCallEnded);
                break;
            default: break;
        }
    }

private:
    void registration(int reason) {
        if (reason == 503) {
            post([](CallingView& view) { view.OnRegisterFailed(503); });
            startPing();
        } else if (reason == 403 || reason == 408) {
            post([reason](CallingView& view) { view.OnRegisterFailed(reason); });
        }
    }

    void call(int reason) {
        if (reason == 180) {
            post(&CallingView::stopPlaySound);
        } else if (reason == 200) {
            post(&CallingView::OnCallConnected);
        } else if (reason == 530) {
            SoftPhoneController& phone = SoftPhoneController::share();
            if (phone.sp_is_registered()) phone.sp_unregister();
            startPing();
            post([](CallingView& view) { view.OnCallFailed(530); });
        } else if (isHandledCallFailure(reason)) {
            post([reason](CallingView& view) { view.OnCallFailed(reason); });
        }
    }

    static void startPing() {
        if (const auto& ping = CallServices::shared().startPing) ping();
    }

    void post(void (CallingView::*handler)()) {
        post([handler](CallingView& view) { (view.*handler)(); });
    }
    void post(std::function<void(CallingView&)> handler) {
        platform::RunLoop::main().post([screen = screen_, handler = std::move(handler)] {
            if (auto alive = screen.lock()) handler(**alive);
        });
    }

    std::weak_ptr<CallingView*> screen_;
    std::atomic<bool> attached_{true};
};

// The delegate of the screen's alerts, held weakly by them: one answered after the screen is
// gone reaches nobody.
class CallingView::Alerts : public platform::ui::AlertViewDelegate, public platform::AlertDelegate {
public:
    explicit Alerts(CallingView& view) : view_(view) {}
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override {
        view_.alertClicked(alert.tag(), buttonIndex);
    }
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex) override {
        view_.alertClicked(tag, buttonIndex);
    }

private:
    CallingView& view_;
};

// --- Building -------------------------------------------------------------------------------

CallingView::CallingView(const Rect& frame, const std::string& name, int recordID)
    : View(frame),
      self_(std::make_shared<CallingView*>(this)),
      phoneEvents_(std::make_shared<PhoneEvents>(self_)),
      alerts_(std::make_shared<Alerts>(*this)),
      m_strName(name),
      m_nRecordID(recordID) {
    setObjectName("calling");
    buildViews(name);

    m_FunctionView = m_callView->makeSubview<FunctionKeyboardView>(Rect{0, 0, 228, 190});
    m_FunctionView->setDelegate(this);

    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(true);
    app.setIdleTimerDisabled(true);
    m_ClickHomeObserver = platform::ScopedObserver(
        platform::NotificationCenter::defaultCenter(), kClickHomeNotification,
        [weak = std::weak_ptr<CallingView*>(self_)](const std::string&, const platform::Value&) {
            platform::RunLoop::main().post([weak] {
                if (auto alive = weak.lock()) (*alive)->handleClickHome();
            });
        });
}

CallingView::~CallingView() {
    stopAllTimers();
    stopCallBackRequest();
    detachSoftPhone();
    if (directCallThread_.joinable()) directCallThread_.join();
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
    const double height = frame().height();

    makeSubview<platform::ui::ImageView>(Rect{0, 0, 320, height}, Image::named("Calling_Background.jpg"));
    makeSubview<platform::ui::ImageView>(Rect{0, 20, 320, 95}, Image::named("Calling_Top.png"));
    makeSubview<platform::ui::ImageView>(Rect{0, tallY(384, 472), 320, 96}, Image::named("Calling_Bottom.png"));

    m_NickNameLabel = makeSubview<Label>(Rect{100, 32.5, kNameMaxWidth, 35});
    m_NickNameLabel->setObjectName("calling.name");
    m_NickNameLabel->setTextColor(Color::whiteColor());
    m_NickNameLabel->setFont(Font::systemFontOfSize(kNameFontSize));
    m_NickNameLabel->setTextAlignment(TextAlignment::Center);
    m_NickNameLabel->setAdjustsFontSizeToFitWidth(true);
    layOutNameLine(name);
    m_NickNameLabel->setText(name);

    const Rect nameFrame = m_NickNameLabel->frame();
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
    auto* button = makeSubview<platform::ui::Button>(frame);
    button->setImage(platform::ui::Image::named(normal));
    button->setImage(platform::ui::Image::named(highlighted), platform::ui::StateHighlighted);
    button->addTarget(this, action, platform::ui::TouchUpInside);
    return button;
}

// The name line is centred over the name's own width, at most 120 points.
void CallingView::layOutNameLine(const std::string& name) {
    const double width = platform::ui::Font::systemFontOfSize(kNameFontSize).measure(name).width;
    if (width < kNameMaxWidth) {
        m_NickNameLabel->setFrame(Rect{(320 - width) / 2, 32.5, width, 35});
    } else {
        m_NickNameLabel->setFrame(Rect{100, 32.5, kNameMaxWidth, 35});
    }
}

// --- Starting -------------------------------------------------------------------------------

void CallingView::call(const std::string& number, int callType) {
    m_strPhoneNumber = number;
    SetPhoneAttibution(number);
    m_TeskCallType = callType;
    m_CallStateLabel->setFrame(Rect{65, 81.5, 190, 21});
    m_CallTimeLabel->setVisible(false);
    m_bCalling = false;

    switch (callType) {
        case kCallTypeDirect:
            SetCallStatus("网络电话直拨中...");
            directCallThread_ = std::thread(
                [events = phoneEvents_, screen = std::weak_ptr<CallingView*>(self_)] {
                    SoftPhoneController& phone = SoftPhoneController::share();
                    // A screen already ended by the user takes no events.
                    if (events->attached()) phone.setDelegate(events);
                    if (events->attached() && !phone.sp_is_registered()) {
                        phone.setServer_addr(CommonFunc::GetLocalDataString("voip").value_or("") + ":" +
                                             CommonFunc::GetLocalDataString("voipPort").value_or(""));
                        phone.setUserId(PublicFunc::GetUserID());
                        phone.setUserPwd(vaso_md5::shareUtility().md5(PublicFunc::GetUserPwd()));
                        phone.setUserDisplay("");
                        phone.setBRegisterFlag(1);
                        phone.sp_register_login();
                    }
                    platform::RunLoop::main().post([screen] {
                        if (auto alive = screen.lock()) (*alive)->onDirectCall();
                    });
                });
            break;
        case kCallTypeCallBack:
            OnCallBackCall();
            break;
        case kCallTypeUnavailable: {
            ShowCallingProcessingMsg(platform::localized("call_net_nosupport"));
            SetCallStatus("呼叫失败");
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

void CallingView::onDirectCall() {
    // The user may have ended the screen while the soft phone was being registered.
    if (m_IsActive) return;
    PublicFunc::PlayBigResourceSound(kDialSound, kSoundType, -1, false, 1.0f);
    m_TeskCallType = kCallTypeDirect;
    m_CallType = CallRecordDirect;
    SetCallStatus("网络电话直拨中...");
    m_strDialledNumber = CheckNumber(m_strPhoneNumber);
    stopTimer(m_CallStartTimer);
    m_CallStartTimer = scheduleOnScreen(0.2, &CallingView::TimerStartCall, true);
}

platform::TimerHandle CallingView::scheduleOnScreen(double delay, void (CallingView::*fire)(),
                                                    bool repeats) {
    return platform::RunLoop::main().schedule(
        seconds(delay),
        [screen = std::weak_ptr<CallingView*>(self_), fire] {
            if (auto alive = screen.lock()) ((*alive)->*fire)();
        },
        repeats ? seconds(delay) : std::chrono::milliseconds(0));
}

void CallingView::TimerStartCall() {
    SoftPhoneController& phone = SoftPhoneController::share();
    if (!phone.sp_is_registered()) return;
    std::string dialled;
    for (char c : m_strDialledNumber) {
        if (c == '+') dialled += "00";
        else dialled += c;
    }
    stopTimer(m_CallStartTimer);
    phone.sp_call_phone(dialled);
}

std::string CallingView::CheckNumber(const std::string& number) {
    if (number.size() == 11 && number.front() == '1') return "0" + number;
    return number;
}

// --- Soft-phone events ----------------------------------------------------------------------

void CallingView::OnRegisterFailed(int reason) {
    stopPlaySound();
    SetCallStatus("呼叫失败");
    if (reason == 503) {
        ShowCallingProcessingMsg(platform::localized("servers_error"));
        terminateCall();
    } else if (reason == 408) {
        ShowCallingProcessingMsg(platform::localized("register_overtime"));
        terminateCall();
    } else if (reason == 403) {
        ShowCallingProcessingMsg(platform::localized("account_password_error"));
        showPasswordErrorMsg();
    }
}

void CallingView::showPasswordErrorMsg() {
    if (m_bHadShowPwdErr) return;
    m_bHadShowPwdErr = true;
    stopPlaySound();
    detachSoftPhone();
    auto* alert = new platform::ui::AlertView("", platform::localized("land_again"), alerts_, "",
                                              {platform::localized("me_know")});
    alert->setTag(kTagPasswordError);
    alert->show();
}

void CallingView::OnCallConnected() {
    stopPlaySound();
    m_CallStateLabel->setFrame(Rect{102.5, 81.5, 115, 21});
    m_CallTimeLabel->setVisible(true);
    if (m_TeskCallType == kCallTypeDirect) {
        SetCallStatus("直拨通话中");
        m_CallTimeLabel->setText("00:00");
    }
    m_CallTimeCount = 0;
    m_bCalling = true;
    stopTimer(m_CallingTimer);
    m_CallingTimer = scheduleOnScreen(1.0, &CallingView::TimerCalling, true);
}

void CallingView::TimerCalling() {
    ++m_CallTimeCount;
    m_CallTimeLabel->setText(durationText(m_CallTimeCount));
}

std::string CallingView::durationText(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    if (hours == 0) return twoDigits(minutes) + ":" + twoDigits(rest);
    return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
}

void CallingView::OnCallFailed(int reason) {
    stopTimer(m_CallingTimer);
    m_bCalling = false;
    m_CallTimeLabel->setText("");
    stopPlaySound();
    if (reason == 402) {
        onShowNoMoney();
        return;
    }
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

void CallingView::OnCallEnded() {
    stopTimer(m_CallingTimer);
    m_bCalling = false;
    detachSoftPhone();
    if (!m_IsActive) startQuitViewTimer(kCloseAfterFailure);
}

void CallingView::stopPlaySound() { PublicFunc::PlayBigResourceSound("", "", 0, false, 0); }

void CallingView::detachSoftPhone() {
    phoneEvents_->detach();
    SoftPhoneController& phone = SoftPhoneController::share();
    if (phone.delegate() == phoneEvents_) phone.setDelegate(nullptr);
}

void CallingView::handleClickHome() {
    if (m_TeskCallType == kCallTypeDirect) endCall();
}

// --- Ending ---------------------------------------------------------------------------------

void CallingView::terminateCall() {
    m_IsActive = true;
    if (m_TeskCallType != kCallTypeCallBack) SetCallStatus("通话结束");
    detachSoftPhone();
    startQuitViewTimer(kCloseAfterEnd);
}

void CallingView::startQuitViewTimer(double delay) {
    if (pending(m_QuitTimer)) return;
    m_QuitTimer = scheduleOnScreen(delay, &CallingView::TimerQuitView);
}

void CallingView::TimerQuitView() {
    m_QuitTimer.reset();
    endCall();
}

void CallingView::stopAllTimers() {
    stopTimer(m_CallRequestTimer);
    stopTimer(m_CallingTimer);
    stopTimer(m_CallProcessMsgTimer);
    stopTimer(m_CallStartTimer);
    stopTimer(m_QuitTimer);
    stopTimer(m_CallBoxDismissTimer);
}

void CallingView::endCall() {
    m_IsActive = true;
    stopPlaySound();
    if (const auto& clear = CallServices::shared().clearDialNumber) clear();
    stopAllTimers();
    // A call-back still waiting for its answer is answered to nobody.
    stopCallBackRequest();

    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(false);
    app.setIdleTimerDisabled(false);
    detachSoftPhone();
    SoftPhoneController::share().sp_hangup_call();

    const bool summary = m_TeskCallType == kCallTypeDirect && !m_CallTimeLabel->text().empty() &&
                         !CommonFunc::GetLocalDataString("new_user_info").value_or("").empty();
    if (summary) showCostSummary();

    m_CallTimeCount = 0;
    const std::string duration = m_CallTimeLabel->text();
    insertCallRecord(duration.empty() ? "00:00" : duration);

    if (!summary) releaseWindow();
    if (const auto& upload = CallServices::shared().uploadReport) upload();
}

int CallingView::chargedMinutes(int seconds) {
    return seconds / 3600 * 60 + seconds % 3600 / 60 + (seconds % 60 > 0 ? 1 : 0);
}

void CallingView::showCostSummary() {
    const int minutes = chargedMinutes(m_CallTimeCount + 1);
    const float cost = static_cast<float>(minutes) * 0.1f;
    const float saving = static_cast<float>(minutes) * 0.29f;
    char text[512];
    std::snprintf(text, sizeof text,
                  "您共通话约%d分钟,消耗话费约%0.2f元,节省话费约%0.2f元!\n立刻参加充值送话费活动!\n"
                  "享受低至0.05元话费!",
                  minutes, static_cast<double>(cost), static_cast<double>(saving));
    PublicFunc::ShowMessageBox(kTagCostSummary, "", text, "稍后再说", "查看赠送详情", alerts_);
}

void CallingView::insertCallRecord(const std::string& duration) {
    DB_CallContacts log(PublicFunc::GetUserPath());
    log.createCallContactFromAddressString(m_strPhoneNumber, m_PhoneAttributionLabel->text(),
                                           m_CallType, duration, m_nRecordID);
}

void CallingView::releaseWindow() {
    call_window::releaseAndRestore(dynamic_cast<platform::ui::Window*>(superview()));
}

void CallingView::callBackReturn() {
    m_IsActive = true;
    platform::ui::Application& app = platform::ui::Application::shared();
    app.setProximityMonitoringEnabled(false);
    app.setIdleTimerDisabled(false);
    stopCallBackRequest();
    stopAllTimers();
    releaseWindow();
    insertCallRecord("00:00");
}

void CallingView::alertClicked(int tag, int buttonIndex) {
    switch (tag) {
        case kTagNoBalance:
            terminateCall();
            if (const auto& select = CallServices::shared().selectTab) select(3);
            break;
        case kTagPasswordError:
            terminateCall();
            if (const auto& select = CallServices::shared().selectTab) select(4);
            if (const auto& switchAccount = CallServices::shared().displaySwitchAccountWindow)
                switchAccount();
            break;
        case kTagCostSummary:
            releaseWindow();
            if (buttonIndex == 1) {
                if (const auto& recharge = CallServices::shared().selectRechargeTabButton) recharge();
            }
            break;
        default:
            terminateCall();
            break;
    }
}

// --- Call-back ------------------------------------------------------------------------------

void CallingView::OnCallBackCall() {
    m_CallType = CallRecordCallBack;
    m_TeskCallType = kCallTypeCallBack;
    SetCallStatus("网络电话回拨中...");
    OnCallBack();
    startCallBackRequest();
}

void CallingView::OnCallBack() {
    m_btnEndCall->setVisible(false);
    m_btnHiddenKeyboard->setVisible(false);
    m_btnCallBackReturn->setVisible(true);
}

void CallingView::startCallBackRequest() {
    m_RequestController.reset();
    m_RequestController = std::make_unique<NetPhoneServerController>();
    m_RequestController->setDelegate(this);
    platform::Value::Dictionary info{
        {"kCallAccount", platform::Value(PublicFunc::GetUserID())},
        {"kCallPwd", platform::Value(PublicFunc::GetUserPwd())},
        {"kCallPhone", platform::Value(m_strPhoneNumber)},
    };
    m_RequestController->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeCallBack,
                                               platform::Value(std::move(info)));
    startCallRequestTimer();
}

void CallingView::stopCallBackRequest() {
    if (!m_RequestController) return;
    m_RequestController->stopRequest();
    m_RequestController->setDelegate(nullptr);
}

void CallingView::startCallRequestTimer() {
    stopTimer(m_CallRequestTimer);
    m_CallRequestTimer = scheduleOnScreen(60.0, &CallingView::TimerCallRequestTimeOut);
}

void CallingView::stopCallRequestTimer() { stopTimer(m_CallRequestTimer); }

void CallingView::requestNetPhoneServerFinish(const platform::Value& reply,
                                              const std::string& returnString, int serverType) {
    PublicFunc::PlayShortResourceSound(kCallBackSound, kSoundType);
    const auto result = numericResult(reply);
    if (!result) {
        // An answer that does not say it worked did not work.
        requestNetPhoneServerFailed(serverType);
        return;
    }
    if (*result != 0) {
        ShowCallingProcessingMsg(returnString);
        SetCallStatus("呼叫失败");
        startQuitViewTimer(kCloseAfterFailure);
        return;
    }
    SetCallStatus("回拨请求成功");
    stopCallRequestTimer();
    m_CallBox = new platform::ui::AlertView(
        "", "\n\n回拨请求成功，请注意接听系统来电（可能是未知号码，请放心接听）", {}, "");
    m_CallBox->show();
    stopTimer(m_CallBoxDismissTimer);
    m_CallBoxDismissTimer = scheduleOnScreen(3.0, &CallingView::DismissCallBox);
}

void CallingView::requestNetPhoneServerFailed(int) {
    SetCallStatus("呼叫失败");
    ShowCallingProcessingMsg(platform::localized("net_link_fail"));
    startQuitViewTimer(kCloseAfterFailure);
}

void CallingView::TimerCallRequestTimeOut() {
    stopCallRequestTimer();
    stopPlaySound();
    SetCallStatus("呼叫结束");
    if (m_TeskCallType == kCallTypeCallBack) ShowCallingProcessingMsg(platform::localized("callback_over_time"));
    startQuitViewTimer(kCloseAfterEnd);
}

void CallingView::DismissCallBox() {
    m_CallBoxDismissTimer.reset();
    if (m_CallBox) m_CallBox->dismissWithClickedButtonIndex(0, true);
    terminateCall();
}

// --- Lines ----------------------------------------------------------------------------------

void CallingView::SetCallStatus(const std::string& text) { m_CallStateLabel->setText(text); }

void CallingView::ShowCallingProcessingMsg(const std::string& text) {
    if (text.empty()) return;
    m_CallMessageLabel->setText(text);
    m_CallMessageLabel->setVisible(true);
    // A later message replaces the text; the line still goes 5 s after the first.
    if (pending(m_CallProcessMsgTimer)) return;
    m_CallProcessMsgTimer = scheduleOnScreen(5.0, &CallingView::TimerHideCallMsg);
}

void CallingView::TimerHideCallMsg() {
    m_CallProcessMsgTimer.reset();
    m_CallMessageLabel->setText("");
    m_CallMessageLabel->setVisible(false);
}

void CallingView::SetPhoneAttibution(const std::string& number) {
    std::string normalised = PublicFunc::DealWithPhoneNumber(number);
    if (normalised.rfind("00", 0) != 0) normalised = "0086" + normalised;
    m_PhoneAttributionLabel->setText(PhoneNumberAttribution::instance().getAttribution(normalised));
}

// --- Keypads --------------------------------------------------------------------------------

void CallingView::showFunctionView() { m_callView->setVisible(true); }
void CallingView::hideFunctionView() { m_callView->setVisible(false); }

void CallingView::functionKeyboardViewDidFinish(FunctionKeyboardView&) {
    if (m_TeskCallType == kCallTypeCallBack) return;
    m_btnHiddenKeyboard->setVisible(true);
    // The toolkit draws no flip: the keys change over within the flip's time.
    platform::ui::View::animate(0.35, [this] { m_FunctionView->setVisible(false); });
    m_btnEndCall->setFrame(Rect{14, tallY(406, 494), 132, 52});
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateShort_Normal.png"));
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateShort_Down.png"),
                           platform::ui::StateHighlighted);
    m_WaitKeyboard = m_callView->makeSubview<WaitKeyboardView>(Rect{0, 0, 228, 190});
    m_WaitKeyboard->setDelegate(this);
    m_isKeyView = true;
}

void CallingView::waitKeyboardViewDidFinish(const std::string& key) {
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
    layOutNameLine(m_strName);
    platform::ui::View::animate(0.35, [this] {
        if (!m_WaitKeyboard) return;
        m_WaitKeyboard->setDelegate(nullptr);
        (void)m_WaitKeyboard->removeFromSuperview();
        m_WaitKeyboard = nullptr;
    });
    m_btnEndCall->setFrame(Rect{20, tallY(406, 494), 280, 52});
    m_btnEndCall->setImage(platform::ui::Image::named("Calling_TerminateLong_Normal.png"));
    m_btnEndCall->setImage(platform::ui::Image::named("btn_off_long_Long.png"),
                           platform::ui::StateHighlighted);
    m_FunctionView->setVisible(true);
    m_NickNameLabel->setText(m_strName);
    m_isKeyView = false;
}
