/*
 * Shows the alerts that go with network and access-point detection: an offer after a failed or
 * successful probe, then a progress alert whose label is rewritten step by step. Button presses
 * are passed on through the Detection callbacks, which may be empty and are checked before each
 * call. The network test is driven by a repeating main-loop timer; the access-point progress is
 * driven by the detection reports, with delayed steps scheduled through after(). Step and offer
 * counters are process-wide, so resetCounters() is the only way to offer the switch again.
 */
#include "app/DetectionAlerts.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <cstdio>

using namespace platform::ui;

namespace {

constexpr char kDetectionAlertsTag[] = "detect";
constexpr double kNetworkStepSeconds = 1.5;
constexpr double kSuccessTextSeconds = 1.5;
constexpr double kCloseSeconds = 3.0;
// The network test shows texts 0 to 4; one more tick brings the count back to 0 and closes the
// alert.
constexpr int kNetworkSteps = 5;
constexpr int kSecondPortalStep = 2;
const Rect kProgressFrame{0, 0, 250, 150};
const Rect kSwitchLabelFrame{25, 10, 200, 130};
const Rect kNetworkLabelFrame{10, 20, 230, 110};

// Process-wide, as the offers and the test's steps are counted for the whole process.
int& networkStepCounter() {
    static int counter = 0;
    return counter;
}
int& switchOfferCounter() {
    static int counter = 0;
    return counter;
}

std::string pointText(const char* format, int index) {
    char text[128];
    // Both %d take the same one-based number, so index 0 gives "1." and access point 1.
    std::snprintf(text, sizeof text, format, index + 1, index + 1);
    return text;
}

}  // namespace

const char* DetectionAlerts::networkStepText(int step) {
    static const char* const steps[] = {
        "正在检测QQ门户(www.qq.com)，请稍候...",
        "QQ门户检测失败",
        "\n正在检测百度门户(www.baidu.com)，请稍候...",
        "QQ和百度门户均检测失败",
        "检测到您的手机无法正常连接网络(无法登录QQ),请您检查网络设置",
    };
    // Any step outside 0..4 gives an empty text rather than reading past the table.
    return step >= 0 && step < kNetworkSteps ? steps[step] : "";
}

DetectionAlerts::DetectionAlerts(Detection detection) : detection_(std::move(detection)) {}

DetectionAlerts::~DetectionAlerts() {
    // Invalidating every timer here keeps a stopped schedule from firing after destruction; the
    // weak pointer in each callback covers any that still run.
    if (detectNetworkAlertViewTimer_) detectNetworkAlertViewTimer_->invalidate();
    for (auto& timer : pointTimers_) timer->invalidate();
}

void DetectionAlerts::resetCounters() {
    networkStepCounter() = 0;
    switchOfferCounter() = 0;
}

platform::TimerHandle DetectionAlerts::after(double seconds, void (DetectionAlerts::*step)()) {
    std::weak_ptr<DetectionAlerts> weak = weak_from_this();
    // Seconds become whole milliseconds, e.g. 1.5 -> 1500 ms.
    const auto delay = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    auto timer = platform::RunLoop::main().schedule(delay, [weak, step] {
        if (auto self = weak.lock()) ((*self).*step)();
    });
    pointTimers_.push_back(timer);
    return timer;
}

// --- Offers -------------------------------------------------------------------------------------

void DetectionAlerts::updataUIWithCloseWeb() {
    (new AlertView("", kNoNetworkMessage, {}, "确定"))->show();
}

void DetectionAlerts::updateUIWithDetectNetworkSuccess() {
    // Offered once per process: later successes show nothing until resetCounters() sets the count
    // back to 0.
    if (switchOfferCounter() != 0) return;
    switchOfferCounter() = 1;
    auto* alert = new AlertView("", kSwitchOfferMessage, weak_from_this(), "取消", {"立即转换"});
    alert->setTag(kSwitchOfferTag);
    alert->show();
}

void DetectionAlerts::updateUIWithDetectNetworkfail() {
    auto* alert = new AlertView("", kNetworkOfferMessage, weak_from_this(), "取消", {"立即检测"});
    alert->setTag(kNetworkOfferTag);
    alert->show();
}

AlertView* DetectionAlerts::progressAlert(int tag, const Rect& labelFrame, const std::string& text,
                                          QPointer<Label>& label) {
    // Titled and untitled alike, it has no buttons, so it is closed only from code.
    auto* alert = new AlertView("", "", weak_from_this(), "");
    alert->setTag(tag);
    // The new label is written into the caller's QPointer, which becomes null once the label is
    // destroyed; the setters below check it for that.
    label = new Label(labelFrame, text);
    label->setNumberOfLines(0);
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFontOfSize(15));
    alert->addSubview(label);
    return alert;
}

void DetectionAlerts::willPresentAlertView(AlertView& alert) {
    if (alert.tag() != kSwitchProgressTag && alert.tag() != kNetworkProgressTag) return;
    alert.setFrame(kProgressFrame);
    // Only the two progress alerts are resized to 250x150; offers keep their own frame.
    alert.setCenter(Screen::main().isTall() ? Point{160, 264} : Point{160, 220});
}

void DetectionAlerts::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    if (alert.tag() == kSwitchOfferTag) {
        // The flag is set before the button is checked, so pressing either button sets it.
        if (detection_.setIsDetectNetWebFlag) detection_.setIsDetectNetWebFlag(true);
        if (buttonIndex == 1) {
            detectMutilPointAlertView_ =
                progressAlert(kSwitchProgressTag, kSwitchLabelFrame, kFirstPointText, detectMutilPointAlertViewLbl_);
            detectMutilPointAlertView_->show();
        }
        if (detection_.startMultilPointDetect) detection_.startMultilPointDetect();
    } else if (alert.tag() == kNetworkOfferTag) {
        if (buttonIndex == 1) {
            detectNetworkAlertView_ = progressAlert(kNetworkProgressTag, kNetworkLabelFrame, networkStepText(0),
                                                    detectNetworkAlertViewLbl_);
            detectNetworkAlertView_->show();
            // A running timer is stopped before it is replaced, so two timers never advance the
            // shared counter together.
            if (detectNetworkAlertViewTimer_) detectNetworkAlertViewTimer_->invalidate();
            std::weak_ptr<DetectionAlerts> weak = weak_from_this();
            const auto period = std::chrono::milliseconds(static_cast<long long>(kNetworkStepSeconds * 1000));
            detectNetworkAlertViewTimer_ = platform::RunLoop::main().schedule(
                period,
                [weak] {
                    if (auto self = weak.lock()) self->updateDetectNetworkAlertView();
                },
                period);
        } else if (detection_.setIsDetectNetWebFlag) {
            detection_.setIsDetectNetWebFlag(false);
        }
    }
}

// --- Network test -------------------------------------------------------------------------------

void DetectionAlerts::updateDetectNetworkAlertView() {
    // The counter is not set back on closing: it stands at 5 after a full run, so the next test
    // ticks 6 -> step 1 and closes again at 10 -> step 0.
    const int step = ++networkStepCounter() % kNetworkSteps;
    if (step != 0) {
        if (!detectNetworkAlertViewLbl_) return;
        // Step 2 (the second portal, on a line of its own) adds to the first portal's result;
        // every other step stands alone.
        const std::string shown = step == kSecondPortalStep
                                      ? detectNetworkAlertViewLbl_->text() + networkStepText(step)
                                      : std::string(networkStepText(step));
        detectNetworkAlertViewLbl_->setText(shown);
        return;
    }
    if (detectNetworkAlertView_) detectNetworkAlertView_->dismissWithClickedButtonIndex(0, false);
    if (detectNetworkAlertViewTimer_) detectNetworkAlertViewTimer_->invalidate();
    // Resetting after invalidating leaves no handle, so the next network offer starts with nothing
    // to stop.
    detectNetworkAlertViewTimer_.reset();
    if (detection_.setIsDetectNetWebFlag) detection_.setIsDetectNetWebFlag(false);
    // The label is emptied because step 2 appends to whatever text it finds.
    if (detectNetworkAlertViewLbl_) detectNetworkAlertViewLbl_->setText("");
}

// --- Access-point switch ------------------------------------------------------------------------

void DetectionAlerts::setMutilPointText(const std::string& text) {
    // Progress that arrives after the alert has gone is dropped.
    if (!detectMutilPointAlertViewLbl_) return;
    detectMutilPointAlertViewLbl_->setText(text);
    // Several steps can follow each other within one turn of the loop; the log keeps them all.
    platform::Logger::shared().debug(kDetectionAlertsTag, "access-point progress: " + text);
}

void DetectionAlerts::showPointTrying(int index) { setMutilPointText(pointText("%d.转化接入点%d,请稍候...\n", index)); }

void DetectionAlerts::showPointSucceeded(int index) {
    setMutilPointText(pointText("%d.转化接入点%d,接入成功\n", index));
    // A success shows for 1.5 s, then the switch result for 3 s, then the alert closes.
    after(kSuccessTextSeconds, &DetectionAlerts::showSwitchSucceeded);
}

void DetectionAlerts::showSwitchSucceeded() {
    setMutilPointText(kSwitchSucceededText);
    after(kCloseSeconds, &DetectionAlerts::endMutilPointAlertView);
}

void DetectionAlerts::showPointFailed(int index, bool last) {
    if (!last) {
        setMutilPointText(pointText("%d.转化接入点%d,接入失败\n", index));
        return;
    }
    // Only the last failure ends the switch; earlier ones just report that point and wait for the
    // next.
    setMutilPointText(kNoPointLeftText);
    after(kCloseSeconds, &DetectionAlerts::endMutilPointAlertView);
}

void DetectionAlerts::endMutilPointAlertView() {
    // The access-point alert is closed without animation, and the detection flag is cleared
    // afterwards.
    if (detectMutilPointAlertView_) detectMutilPointAlertView_->dismissWithClickedButtonIndex(0, false);
    if (detection_.setIsDetectNetWebFlag) detection_.setIsDetectNetWebFlag(false);
}
