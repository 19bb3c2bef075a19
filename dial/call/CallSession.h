#pragma once
// One call from start to end, without its screen: a direct call registers the soft phone when
// needed, places the call once registered, follows its events and counts the seconds talked; a
// call-back asks the API server to ring the subscriber's own phone and waits 60 s for the
// answer. The end of a call hangs up, forgets the dial tab's number, writes the call-log row,
// tells whether the cost summary is due, and sends the stored reports.
//
// Whoever shows the call (the in-call screen) hears what happens through the listener, on the
// main thread. Soft-phone events arrive on the library's event thread and are posted to the
// main run loop without waiting, to a session held weakly: an event that arrives after the
// session is gone reaches nobody.
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class CallReporting;
class DialNumberReset;
class NetPhoneServerController;

class CallSessionListener {
public:
    virtual ~CallSessionListener() = default;

    // Direct call: the soft phone is registered and the call goes out as soon as it is.
    virtual void callDialling() = 0;
    // The soft phone's registration was refused: 403 (password), 408 (no answer), 503 (server).
    // After 403 the session hears no more of the soft phone.
    virtual void registrationFailed(int reason) = 0;
    // The far end rings (180).
    virtual void callRinging() = 0;
    // The far end answered; the seconds talked count from 0, once a second.
    virtual void callConnected() = 0;
    virtual void callTimeChanged(int seconds) = 0;
    // The call failed with a SIP reason (402 no balance, 403 ... 530).
    virtual void callFailed(int reason) = 0;
    // The far end hung up (or the call ended otherwise than by this side).
    virtual void callEnded() = 0;

    // Call-back: every answer of the server, before what it means.
    virtual void callBackAnswered() = 0;
    // The server rings the subscriber's phone.
    virtual void callBackAccepted() = 0;
    // The server refused, with its text; an answer without a result is a refusal too.
    virtual void callBackRefused(const std::string& reason) = 0;
    // No answer: the request failed.
    virtual void callBackFailed() = 0;
    // 60 s without an answer.
    virtual void callBackTimedOut() = 0;
};

class CallSession : public NetPhoneServerControllerDelegate {
public:
    // The call types a session is started with.
    static constexpr int kCallTypeDirect = 3;
    static constexpr int kCallTypeCallBack = 4;
    static constexpr int kCallTypeUnavailable = 6;
    static constexpr double kCallBackTimeout = 60.0;

    // The cost summary shown after a connected direct call of a subscriber with the
    // "new_user_info" offer.
    struct CostSummary {
        int minutes = 0;
        float cost = 0;
        float saving = 0;
    };

    // `reporting` and `dialNumber` may be null: nothing is pinged, uploaded or cleared.
    CallSession(CallSessionListener& listener, int recordID, CallReporting* reporting,
                DialNumberReset* dialNumber);
    ~CallSession() override;
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;

    // Starts the call: 3 direct, 4 call-back; any other type is only noted (the call then
    // waits for its end).
    void start(const std::string& number, int callType);
    // What a direct call's own thread does before the session goes on to dial:
    // registerSoftPhone unless replaced (tests hold that thread with it). Before start().
    void setRegistration(std::function<void()> registration);
    // Registers the soft phone with the stored server, port and account unless it is.
    static void registerSoftPhone();
    // The user ended the call: no more soft-phone events, and a registration still running
    // places no call.
    void stop();
    // Stops hearing the soft phone (its events after this reach nobody).
    void detachSoftPhone();
    // The end of the call: hangs up, forgets the dial tab's number, writes the call-log row and
    // sends the reports. The cost summary when one is due.
    std::optional<CostSummary> end();
    // The call-back given up by its back button: no hang-up, no report, a row of "00:00".
    void abandon();

    const std::string& phoneNumber() const { return number_; }
    // The number's place, as the call-log row stores it.
    const std::string& attribution() const { return attribution_; }
    int teskCallType() const { return teskCallType_; }
    int recordCallType() const { return recordCallType_; }
    // The call is ending (the user ended it or the end ran).
    bool isActive() const { return ending_; }
    bool isCalling() const { return calling_; }
    // Seconds talked since the answer; none before it or after a failure.
    std::optional<int> secondsTalked() const { return talked_; }

    // The dialled form of a number: "0" before an 11-digit number starting with "1".
    static std::string CheckNumber(const std::string& number);
    // "mm:ss" under an hour, else "hh:mm:ss".
    static std::string durationText(int seconds);
    // Whole minutes a call of that many seconds is charged (rounded up, at least 1).
    static int chargedMinutes(int seconds);

    // NetPhoneServerControllerDelegate: the call-back answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

private:
    class PhoneEvents;
    friend class PhoneEvents;

    void startDirectCall();
    void onRegistered();
    void placeCallOnceRegistered();
    void onRegisterFailed(int reason);
    void onCallConnected();
    void countSecond();
    void onCallFailed(int reason);
    void onCallEnded();
    void startPing();

    void startCallBackRequest();
    void stopCallBackRequest();
    void onCallBackTimeout();

    platform::TimerHandle schedule(double delay, void (CallSession::*fire)(), bool repeats = false);
    void stopTimers();
    void insertCallRecord(const std::string& duration);

    CallSessionListener& listener_;
    CallReporting* reporting_;
    DialNumberReset* dialNumber_;
    std::shared_ptr<CallSession*> self_;  // weak handles of posted work and threads
    std::shared_ptr<PhoneEvents> phoneEvents_;
    std::thread directCallThread_;
    std::function<void()> registration_ = registerSoftPhone;

    std::string number_;
    std::string dialledNumber_;
    std::string attribution_;
    int recordID_;
    int teskCallType_ = 0;
    int recordCallType_ = CallRecordNotPlaced;
    std::optional<int> talked_;
    bool calling_ = false;
    bool ending_ = false;

    platform::TimerHandle callStartTimer_;
    platform::TimerHandle callingTimer_;
    platform::TimerHandle callRequestTimer_;
    std::unique_ptr<NetPhoneServerController> requestController_;
};
