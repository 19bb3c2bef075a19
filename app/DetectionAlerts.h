#pragma once
// The application delegate's detection alerts: the offer to switch access points (at most once
// per process) or to test the network, and the progress of each run in a label-only alert.
// Everything runs on the main loop; the timers follow its clock.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DetectionAlerts : public platform::ui::AlertViewDelegate,
                        public std::enable_shared_from_this<DetectionAlerts> {
public:
    static constexpr int kSwitchOfferTag = 40000;
    static constexpr int kSwitchProgressTag = 40001;
    static constexpr int kNetworkOfferTag = 30000;
    static constexpr int kNetworkProgressTag = 30001;
    static constexpr const char* kSwitchOfferMessage =
        "网络已开启，但无法连接到服务器，                                       请您尝试转换网络接入点。";
    static constexpr const char* kNetworkOfferMessage = "网络已开启，但无法连接正常网络，请检测网络。";
    static constexpr const char* kNoNetworkMessage = "网络无连接，现在去设置网络吧！";
    static constexpr const char* kFirstPointText = "1.转换接入点1,请稍候...";
    static constexpr const char* kSwitchSucceededText = "转换成功，马上去拨打电话吧！";
    static constexpr const char* kNoPointLeftText = "转换完毕,没有接入点可连接服务器,请您联系客服";
    // The network test's label, step by step.
    static const char* networkStepText(int step);

    // What the alerts do to the detection.
    struct Detection {
        std::function<void(bool)> setIsDetectNetWebFlag;
        std::function<void()> startMultilPointDetect;
    };

    explicit DetectionAlerts(Detection detection);
    ~DetectionAlerts() override;

    // Tests: the process-wide step and offer counters back to 0.
    static void resetCounters();

    void updataUIWithCloseWeb();
    void updateUIWithDetectNetworkSuccess();
    void updateUIWithDetectNetworkfail();
    void showPointTrying(int index);
    void showPointSucceeded(int index);
    void showPointFailed(int index, bool last);
    void updateDetectNetworkAlertView();
    void endMutilPointAlertView();

    platform::ui::Label* mutilPointLabel() const { return detectMutilPointAlertViewLbl_; }
    platform::ui::Label* networkLabel() const { return detectNetworkAlertViewLbl_; }

    void willPresentAlertView(platform::ui::AlertView& alert) override;
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

private:
    platform::ui::AlertView* progressAlert(int tag, const platform::ui::Rect& labelFrame,
                                           const std::string& text, QPointer<platform::ui::Label>& label);
    void setMutilPointText(const std::string& text);
    void showSwitchSucceeded();
    platform::TimerHandle after(double seconds, void (DetectionAlerts::*step)());

    Detection detection_;
    QPointer<platform::ui::AlertView> detectNetworkAlertView_;
    QPointer<platform::ui::Label> detectNetworkAlertViewLbl_;
    platform::TimerHandle detectNetworkAlertViewTimer_;
    QPointer<platform::ui::AlertView> detectMutilPointAlertView_;
    QPointer<platform::ui::Label> detectMutilPointAlertViewLbl_;
    std::vector<platform::TimerHandle> pointTimers_;
};
