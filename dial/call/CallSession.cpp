#include "dial/call/CallSession.h"

#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/vaso_md5.h"
#include "dial/call/CallReporting.h"
#include "dial/call/FreeTrialOffer.h"
#include "screens/DialNumberReset.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <atomic>
#include <chrono>

namespace {

std::chrono::milliseconds sessionDelay(double s) {
    return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

void stopSessionTimer(platform::TimerHandle& timer) {
    if (timer) timer->invalidate();
    timer.reset();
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

// The place of a number as the attribution table names it; a number without an international
// prefix is a Chinese one.
std::string attributionOf(const std::string& number) {
    std::string normalised = PublicFunc::DealWithPhoneNumber(number);
    if (normalised.rfind("00", 0) != 0) normalised = "0086" + normalised;
    return PhoneNumberAttribution::instance().getAttribution(normalised);
}

}  // namespace

// Hears the soft phone on its event thread and hands each handled event to the main run
// loop without waiting for it: the main thread may be hanging up at that moment. After the
// session detaches (or is gone) nothing more is passed on.
class CallSession::PhoneEvents : public SoftPhoneControllerDelegate {
public:
    PhoneEvents(std::weak_ptr<CallSession*> session, CallReporting* reporting)
        : session_(std::move(session)), reporting_(reporting) {}

    void detach() { attached_ = false; }
    bool attached() const { return attached_; }

    void softPhoneCallBack(int event, int, const std::string&, int reason) override {
        if (!attached_) return;
        switch (event) {
            case 1: registration(reason); break;
            case 3: call(reason); break;
            case 5:
                if (reason >= 1 && reason <= 3) post(&CallSession::onCallEnded);
                break;
            default: break;
        }
    }

private:
    void registration(int reason) {
        if (reason == 503) {
            post([](CallSession& session) { session.onRegisterFailed(503); });
            startPing();
        } else if (reason == 403 || reason == 408) {
            post([reason](CallSession& session) { session.onRegisterFailed(reason); });
        }
    }

    void call(int reason) {
        if (reason == 180) {
            post([](CallSession& session) { session.listener_.callRinging(); });
        } else if (reason == 200) {
            post(&CallSession::onCallConnected);
        } else if (reason == 530) {
            SoftPhoneController& phone = SoftPhoneController::share();
            if (phone.sp_is_registered()) phone.sp_unregister();
            startPing();
            post([](CallSession& session) { session.onCallFailed(530); });
        } else if (isHandledCallFailure(reason)) {
            post([reason](CallSession& session) { session.onCallFailed(reason); });
        }
    }

    // The application's ping is asked here, on the event thread, as soon as the server failed.
    void startPing() {
        if (reporting_) reporting_->startPing();
    }

    void post(void (CallSession::*handler)()) {
        post([handler](CallSession& session) { (session.*handler)(); });
    }
    void post(std::function<void(CallSession&)> handler) {
        platform::RunLoop::main().post([session = session_, handler = std::move(handler)] {
            if (auto alive = session.lock()) handler(**alive);
        });
    }

    std::weak_ptr<CallSession*> session_;
    CallReporting* reporting_;
    std::atomic<bool> attached_{true};
};

CallSession::CallSession(CallSessionListener& listener, int recordID, CallReporting* reporting,
                         DialNumberReset* dialNumber)
    : listener_(listener),
      reporting_(reporting),
      dialNumber_(dialNumber),
      self_(std::make_shared<CallSession*>(this)),
      phoneEvents_(std::make_shared<PhoneEvents>(self_, reporting)),
      recordID_(recordID) {}

CallSession::~CallSession() {
    stopTimers();
    stopCallBackRequest();
    detachSoftPhone();
    if (directCallThread_.joinable()) directCallThread_.join();
}

// --- Starting -------------------------------------------------------------------------------

void CallSession::start(const std::string& number, int callType) {
    number_ = number;
    attribution_ = attributionOf(number);
    teskCallType_ = callType;
    calling_ = false;
    if (callType == kCallTypeDirect) {
        // Logged as a direct call from here on, whatever the soft phone says first: a refused
        // password can reach the main loop before the registering thread's step does.
        recordCallType_ = CallRecordDirect;
        dialledNumber_ = CheckNumber(number_);
        startDirectCall();
    } else if (callType == kCallTypeCallBack) {
        recordCallType_ = CallRecordCallBack;
        startCallBackRequest();
    }
}

void CallSession::setRegistration(std::function<void()> registration) {
    registration_ = registration ? std::move(registration) : registerSoftPhone;
}

void CallSession::registerSoftPhone() {
    SoftPhoneController& phone = SoftPhoneController::share();
    if (phone.sp_is_registered()) return;
    phone.setServer_addr(CommonFunc::GetLocalDataString("voip").value_or("") + ":" +
                         CommonFunc::GetLocalDataString("voipPort").value_or(""));
    phone.setUserId(PublicFunc::GetUserID());
    phone.setUserPwd(vaso_md5::shareUtility().md5(PublicFunc::GetUserPwd()));
    phone.setUserDisplay("");
    phone.setBRegisterFlag(1);
    phone.sp_register_login();
}

void CallSession::startDirectCall() {
    directCallThread_ = std::thread([events = phoneEvents_, registration = registration_,
                                     session = std::weak_ptr<CallSession*>(self_)] {
        // A call already ended by the user takes no events.
        if (events->attached()) SoftPhoneController::share().setDelegate(events);
        if (events->attached()) registration();
        platform::RunLoop::main().post([session] {
            if (auto alive = session.lock()) (*alive)->onRegistered();
        });
    });
}

void CallSession::onRegistered() {
    // The user may have ended the call while the soft phone was being registered; a refused
    // password may have been heard first (the soft phone's events come on its own thread, so
    // its refusal can reach the loop before this step of the registering thread).
    if (ending_ || !phoneEvents_->attached()) return;
    stopSessionTimer(callStartTimer_);
    callStartTimer_ = schedule(0.2, &CallSession::placeCallOnceRegistered, true);
    listener_.callDialling();
}

void CallSession::placeCallOnceRegistered() {
    SoftPhoneController& phone = SoftPhoneController::share();
    if (!phone.sp_is_registered()) return;
    std::string dialled;
    for (char c : dialledNumber_) {
        if (c == '+') dialled += "00";
        else dialled += c;
    }
    stopSessionTimer(callStartTimer_);
    phone.sp_call_phone(dialled);
}

std::string CallSession::CheckNumber(const std::string& number) {
    if (number.size() == 11 && number.front() == '1') return "0" + number;
    return number;
}

platform::TimerHandle CallSession::schedule(double delay, void (CallSession::*fire)(), bool repeats) {
    return platform::RunLoop::main().schedule(
        sessionDelay(delay),
        [session = std::weak_ptr<CallSession*>(self_), fire] {
            if (auto alive = session.lock()) ((*alive)->*fire)();
        },
        repeats ? sessionDelay(delay) : std::chrono::milliseconds(0));
}

// --- Soft-phone events ----------------------------------------------------------------------

void CallSession::onRegisterFailed(int reason) {
    // A refused password is told once: nothing more of the soft phone is heard.
    if (reason == 403) detachSoftPhone();
    listener_.registrationFailed(reason);
}

void CallSession::onCallConnected() {
    talked_ = 0;
    calling_ = true;
    stopSessionTimer(callingTimer_);
    callingTimer_ = schedule(1.0, &CallSession::countSecond, true);
    listener_.callConnected();
}

void CallSession::countSecond() {
    talked_ = talked_.value_or(0) + 1;
    listener_.callTimeChanged(*talked_);
}

std::string CallSession::durationText(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    if (hours == 0) return twoDigits(minutes) + ":" + twoDigits(rest);
    return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
}

void CallSession::onCallFailed(int reason) {
    stopSessionTimer(callingTimer_);
    calling_ = false;
    talked_.reset();
    listener_.callFailed(reason);
}

void CallSession::onCallEnded() {
    stopSessionTimer(callingTimer_);
    calling_ = false;
    detachSoftPhone();
    listener_.callEnded();
}

void CallSession::detachSoftPhone() {
    phoneEvents_->detach();
    SoftPhoneController& phone = SoftPhoneController::share();
    if (phone.delegate() == phoneEvents_) phone.setDelegate(nullptr);
}

// --- Ending ---------------------------------------------------------------------------------

void CallSession::stop() {
    ending_ = true;
    detachSoftPhone();
}

void CallSession::stopTimers() {
    stopSessionTimer(callRequestTimer_);
    stopSessionTimer(callingTimer_);
    stopSessionTimer(callStartTimer_);
}

std::optional<CallSession::CostSummary> CallSession::end() {
    ending_ = true;
    if (dialNumber_) dialNumber_->clearDialNumber();
    stopTimers();
    // A call-back still waiting for its answer is answered to nobody.
    stopCallBackRequest();
    detachSoftPhone();
    SoftPhoneController::share().sp_hangup_call();

    // The banner that ends the trial may be waiting out of sight for an end a later
    // configuration moved, or that the calendar clock passed while the machine slept.
    FreeTrialOffer::endIfOver();
    std::optional<CostSummary> summary;
    if (teskCallType_ == kCallTypeDirect && talked_ && !FreeTrialOffer::info().empty()) {
        const int minutes = chargedMinutes(*talked_ + 1);
        summary = CostSummary{minutes, static_cast<float>(minutes) * 0.1f, static_cast<float>(minutes) * 0.29f};
    }
    insertCallRecord(talked_ ? durationText(*talked_) : "00:00");
    if (reporting_) reporting_->uploadReport();
    return summary;
}

int CallSession::chargedMinutes(int seconds) {
    return seconds / 3600 * 60 + seconds % 3600 / 60 + (seconds % 60 > 0 ? 1 : 0);
}

void CallSession::abandon() {
    ending_ = true;
    stopCallBackRequest();
    stopTimers();
    insertCallRecord("00:00");
}

void CallSession::insertCallRecord(const std::string& duration) {
    DB_CallContacts log(PublicFunc::GetUserPath());
    log.createCallContactFromAddressString(number_, attribution_, recordCallType_, duration, recordID_);
}

// --- Call-back ------------------------------------------------------------------------------

void CallSession::startCallBackRequest() {
    requestController_ = std::make_unique<NetPhoneServerController>();
    requestController_->setDelegate(this);
    platform::Value::Dictionary info{
        {"kCallAccount", platform::Value(PublicFunc::GetUserID())},
        {"kCallPwd", platform::Value(PublicFunc::GetUserPwd())},
        {"kCallPhone", platform::Value(number_)},
    };
    requestController_->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeCallBack,
                                              platform::Value(std::move(info)));
    stopSessionTimer(callRequestTimer_);
    callRequestTimer_ = schedule(kCallBackTimeout, &CallSession::onCallBackTimeout);
}

void CallSession::stopCallBackRequest() {
    if (!requestController_) return;
    requestController_->stopRequest();
    requestController_->setDelegate(nullptr);
}

void CallSession::requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                              int serverType) {
    listener_.callBackAnswered();
    const auto result = server_answer::resultOf(reply);
    // An answer that does not say it worked did not work (an error page carries no result):
    // the server's text, or the busy text, says so.
    if (!result || *result != 0) {
        listener_.callBackRefused(returnString);
        return;
    }
    stopSessionTimer(callRequestTimer_);
    listener_.callBackAccepted();
}

void CallSession::requestNetPhoneServerFailed(int) { listener_.callBackFailed(); }

void CallSession::onCallBackTimeout() {
    stopSessionTimer(callRequestTimer_);
    listener_.callBackTimedOut();
}
