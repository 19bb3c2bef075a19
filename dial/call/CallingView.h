#pragma once
// The in-call screen: carries one call from start to end in a window of its own above the
// application's. A direct call (type 3) registers the soft phone when needed, places the call
// once registered, follows its events and counts the duration; a call-back (type 4) asks the
// API server to ring the subscriber's own phone. Either way the call ends in the call log and
// the screen gives the keys back to the application's window.
//
// Soft-phone events arrive on the library's event thread and are posted to the main run loop
// without waiting, to a screen held weakly: an event that arrives after the screen is gone
// reaches nobody. The screen never releases itself inside its own callbacks: its window is
// hidden there and released on the run loop.
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "dial/call/FunctionKeyboardView.h"
#include "dial/call/WaitKeyboardView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class NetPhoneServerController;

namespace platform::ui {
class AlertView;
class Button;
class Label;
}  // namespace platform::ui

class CallingView : public platform::ui::View,
                    public NetPhoneServerControllerDelegate,
                    public FunctionKeyboardViewDelegate,
                    public WaitKeyboardViewDelegate {
public:
    // Alert tags.
    static constexpr int kTagRefused = 1002;
    static constexpr int kTagNoBalance = 1003;
    static constexpr int kTagPasswordError = 1004;
    static constexpr int kTagCostSummary = 1005;

    CallingView(const platform::ui::Rect& frame, const std::string& name, int recordID);
    ~CallingView() override;

    // Starts the call: 3 direct, 4 call-back, 6 refused (no network); any other type waits
    // for the end button.
    void call(const std::string& number, int callType);

    // The end button, and the close step of most alerts: the screen closes 0.5 s later.
    void terminateCall();
    // Closes the call and the screen (the quit timer; "Click_Home_Notification").
    void endCall();
    // The back button of the call-back screen: closes at once, logs "00:00", no hang-up.
    void callBackReturn();
    // The hide-keypad button.
    void hiddenKeyboard();

    // The dialled form of a number: "0" before an 11-digit number starting with "1".
    static std::string CheckNumber(const std::string& number);
    // "mm:ss" under an hour, else "hh:mm:ss".
    static std::string durationText(int seconds);
    // Whole minutes a call of that many seconds is charged (rounded up, at least 1).
    static int chargedMinutes(int seconds);

    // What tests look at.
    const std::string& phoneNumber() const { return m_strPhoneNumber; }
    int teskCallType() const { return m_TeskCallType; }
    int recordCallType() const { return m_CallType; }
    bool isActive() const { return m_IsActive; }
    bool isCalling() const { return m_bCalling; }

    // NetPhoneServerControllerDelegate: the call-back answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    // FunctionKeyboardViewDelegate / WaitKeyboardViewDelegate.
    void functionKeyboardViewDidFinish(FunctionKeyboardView& view) override;
    void waitKeyboardViewDidFinish(const std::string& key) override;

private:
    class PhoneEvents;
    class Alerts;
    friend class PhoneEvents;
    friend class Alerts;

    void buildViews(const std::string& name);
    platform::ui::Button* makeButton(const platform::ui::Rect& frame, const std::string& normal,
                                     const std::string& highlighted, void (CallingView::*action)());
    void layOutNameLine(const std::string& name);

    // Direct call.
    void startDirectCallInThread();
    void onDirectCall();
    void TimerStartCall();
    void OnRegisterFailed(int reason);
    void showPasswordErrorMsg();
    void OnCallConnected();
    void TimerCalling();
    void OnCallFailed(int reason);
    void onShowNoMoney();
    void OnCallEnded();
    void stopPlaySound();
    void detachSoftPhone();
    void handleClickHome();

    // Call-back.
    void OnCallBackCall();
    void OnCallBack();
    void startCallBackRequest();
    void stopCallBackRequest();
    void startCallRequestTimer();
    void stopCallRequestTimer();
    void TimerCallRequestTimeOut();
    void DismissCallBox();

    // Lines and timers. A timer of the screen reaches it only while it exists.
    platform::TimerHandle scheduleOnScreen(double delay, void (CallingView::*fire)(), bool repeats = false);
    void SetCallStatus(const std::string& text);
    void ShowCallingProcessingMsg(const std::string& text);
    void TimerHideCallMsg();
    void SetPhoneAttibution(const std::string& number);
    void startQuitViewTimer(double seconds);
    void TimerQuitView();
    void stopAllTimers();
    void insertCallRecord(const std::string& duration);
    void showCostSummary();
    void releaseWindow();
    void alertClicked(int tag, int buttonIndex);
    void showFunctionView();
    void hideFunctionView();

    std::shared_ptr<CallingView*> self_;  // weak handles of posted work and threads
    std::shared_ptr<PhoneEvents> phoneEvents_;
    std::shared_ptr<Alerts> alerts_;
    std::thread directCallThread_;

    std::string m_strName;
    std::string m_strPhoneNumber;
    std::string m_strDialledNumber;
    int m_nRecordID = -9999;
    int m_TeskCallType = 0;
    int m_CallType = CallRecordNotPlaced;
    int m_CallTimeCount = 0;
    bool m_bCalling = false;
    bool m_IsActive = false;
    bool m_bHadShowPwdErr = false;
    bool m_isKeyView = false;

    platform::TimerHandle m_CallStartTimer;
    platform::TimerHandle m_CallingTimer;
    platform::TimerHandle m_CallProcessMsgTimer;
    platform::TimerHandle m_CallRequestTimer;
    platform::TimerHandle m_QuitTimer;
    platform::TimerHandle m_CallBoxDismissTimer;

    std::unique_ptr<NetPhoneServerController> m_RequestController;
    QPointer<platform::ui::AlertView> m_CallBox;  // the call-back success box while shown
    platform::ScopedObserver m_ClickHomeObserver;

    platform::ui::Label* m_NickNameLabel = nullptr;
    platform::ui::Label* m_PhoneAttributionLabel = nullptr;
    platform::ui::Label* m_CallStateLabel = nullptr;
    platform::ui::Label* m_CallTimeLabel = nullptr;
    platform::ui::Label* m_CallMessageLabel = nullptr;
    platform::ui::View* m_callView = nullptr;
    FunctionKeyboardView* m_FunctionView = nullptr;
    WaitKeyboardView* m_WaitKeyboard = nullptr;
    platform::ui::Button* m_btnEndCall = nullptr;
    platform::ui::Button* m_btnHiddenKeyboard = nullptr;
    platform::ui::Button* m_btnCallBackReturn = nullptr;
};
