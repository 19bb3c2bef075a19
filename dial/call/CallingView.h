#pragma once
// The in-call screen: shows one call from start to end in a window of its own above the
// application's: the name and place of the number, the state and message lines, the seconds
// talked, the function keys and the DTMF keypad, and the alerts of a refused call. The call
// itself (registration, the direct call or the call-back request, the call-log row) is its
// CallSession; the screen shows what the session tells and ends it. Either way the call ends
// in the call log and the screen gives the keys back to the application's window.
//
// The screen never releases itself inside its own callbacks: its window is hidden there and
// released on the run loop.
#include "dial/call/CallLinks.h"
#include "dial/call/CallSession.h"
#include "dial/call/FunctionKeyboardView.h"
#include "dial/call/WaitKeyboardView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::ui {
class AlertView;
class Button;
class Label;
}  // namespace platform::ui

class CallingView : public platform::ui::View,
                    public CallSessionListener,
                    public FunctionKeyboardViewDelegate,
                    public WaitKeyboardViewDelegate {
public:
    // Alert tags.
    static constexpr int kTagRefused = 1002;
    static constexpr int kTagNoBalance = 1003;
    static constexpr int kTagPasswordError = 1004;
    static constexpr int kTagCostSummary = 1005;

    // `links`: the tab shell, the account switch and the contacts list the screen opens, the
    // dial tab and the report upload its call's end tells (each null: nothing).
    CallingView(const platform::ui::Rect& frame, const std::string& name, int recordID, const CallLinks& links);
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

    // What tests look at.
    const CallSession& session() const { return *session_; }
    const std::string& phoneNumber() const { return session_->phoneNumber(); }
    int teskCallType() const { return session_->teskCallType(); }
    int recordCallType() const { return session_->recordCallType(); }
    bool isActive() const { return session_->isActive(); }
    bool isCalling() const { return session_->isCalling(); }

    // CallSessionListener: what the call tells.
    void callDialling() override;
    void registrationFailed(int reason) override;
    void callRinging() override;
    void callConnected() override;
    void callTimeChanged(int seconds) override;
    void callFailed(int reason) override;
    void callEnded() override;
    void callBackAnswered() override;
    void callBackAccepted() override;
    void callBackRefused(const std::string& reason) override;
    void callBackFailed() override;
    void callBackTimedOut() override;

    // FunctionKeyboardViewDelegate / WaitKeyboardViewDelegate.
    void functionKeyboardViewDidFinish(FunctionKeyboardView& view) override;
    void waitKeyboardViewDidFinish(const std::string& key) override;

private:
    class Alerts;
    friend class Alerts;

    void buildViews(const std::string& name);
    platform::ui::Button* makeButton(const platform::ui::Rect& frame, const std::string& normal,
                                     const std::string& highlighted, void (CallingView::*action)());
    void layOutNameLine(const std::string& name);

    // Direct call.
    void showPasswordErrorMsg();
    void onShowNoMoney();
    void stopPlaySound();
    void handleClickHome();

    // Call-back.
    void OnCallBackCall();
    void OnCallBack();
    void DismissCallBox();

    // Lines and timers. A timer of the screen reaches it only while it exists.
    platform::TimerHandle scheduleOnScreen(double delay, void (CallingView::*fire)(), bool repeats = false);
    void SetCallStatus(const std::string& text);
    void ShowCallingProcessingMsg(const std::string& text);
    void TimerHideCallMsg();
    // The call stops hearing the soft phone and the screen closes 0.5 s later (unless an
    // earlier close is already due); the lines stay as they are.
    void stopAndClose();
    void startQuitViewTimer(double seconds);
    void TimerQuitView();
    void stopAllTimers();
    void showCostSummary(const CallSession::CostSummary& summary);
    void releaseWindow();
    void alertClicked(int tag, int buttonIndex);
    void showFunctionView();
    void hideFunctionView();

    std::shared_ptr<CallingView*> self_;  // weak handles of posted work
    std::shared_ptr<Alerts> alerts_;
    TabSwitching* tabs_;
    AccountSwitching* accounts_;
    std::unique_ptr<CallSession> session_;

    std::string m_strName;
    bool m_bHadShowPwdErr = false;
    bool m_isKeyView = false;

    platform::TimerHandle m_CallProcessMsgTimer;
    platform::TimerHandle m_QuitTimer;
    platform::TimerHandle m_CallBoxDismissTimer;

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
