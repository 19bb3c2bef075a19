// Alerts as the screens rely on them: the delegate calls and their order, the queue that lets
// one alert up at a time, a delegate that is gone, and the alert releasing itself.
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// Longer than a dismissal and the next alert's presentation together.
constexpr milliseconds kAlertViewTestSettle{1000};

using Log = std::vector<std::string>;

// Writes every call into a log shared by all the alerts of a test, named so that the order
// across two alerts can be checked.
class RecordingAlertDelegate : public AlertViewDelegate {
public:
    // log_ is a reference, so the Log must outlive the delegate. Each test declares its Log before
    // its delegates, so the delegates are destroyed first.
    RecordingAlertDelegate(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    void willPresentAlertView(AlertView&) override { add("willPresent"); }
    void didPresentAlertView(AlertView&) override { add("didPresent"); }
    void clickedButtonAtIndex(AlertView&, int index) override { add("clicked " + std::to_string(index)); }
    void willDismissWithButtonIndex(AlertView&, int index) override { add("willDismiss " + std::to_string(index)); }
    void didDismissWithButtonIndex(AlertView&, int index) override {
        // The hook runs after the entry is written. A test can then act, or check the screen, at
        // the very moment didDismiss fires.
        add("didDismiss " + std::to_string(index));
        if (onDidDismiss) onDidDismiss();
    }

    std::function<void()> onDidDismiss;

private:
    // An empty name writes bare entries; the one-alert tests use that.
    void add(const std::string& call) { log_.push_back(name_.empty() ? call : name_ + " " + call); }
    std::string name_;
    Log& log_;
};

// Every alert gets the same fixed title. A QPointer is returned because the alert deletes itself
// after dismissal, so a caller must not use it after that without checking.
QPointer<AlertView> showAlert(const std::shared_ptr<AlertViewDelegate>& delegate, const std::string& message,
                              const std::string& cancel, const std::vector<std::string>& others) {
    QPointer<AlertView> alert = new AlertView("提示", message, delegate, cancel, others);
    alert->show();
    return alert;
}

// Counts the OverlayWindow instances among the application's windows. Tests expect zero once every
// alert is gone.
int overlayWindows() {
    int count = 0;
    for (Window* window : Application::shared().windows()) {
        if (dynamic_cast<OverlayWindow*>(window)) ++count;
    }
    return count;
}

// One way for an alert to end, with the exact log the delegate must end up with.
struct EndCase {
    const char* name;
    std::vector<std::string> others;
    // Either a button title to press, or (empty) a dismissWithClickedButtonIndex call.
    std::string press;
    // `dismissIndex` and `animated` are used only when `press` is empty.
    int dismissIndex;
    bool animated;
    Log expected;
};

class AlertEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(AlertEndTest, DelegateHearsTheCallsInThePhonesOrder) {
    const EndCase& c = GetParam();
    UiDriver ui;
    Log log;
    auto delegate = std::make_shared<RecordingAlertDelegate>("", log);
    // The cancel title is fixed, so the cancel button is index 0 and the row's other titles take 1
    // upwards.
    QPointer<AlertView> alert = showAlert(delegate, "网络无连接，现在去设置网络吧！", "取消", c.others);
    ui.advance(kAlertViewTestSettle);
    // Checked before the ending, so the expected logs can all start with the same two presentation
    // calls.
    ASSERT_EQ(log, (Log{"willPresent", "didPresent"}));

    if (!c.press.empty()) {
        ASSERT_TRUE(ui.tap(ui.button(c.press)));
    } else {
        alert->dismissWithClickedButtonIndex(c.dismissIndex, c.animated);
    }
    ui.advance(kAlertViewTestSettle);
    EXPECT_EQ(log, c.expected);
    // Gone from the screen, and released: nothing of it is left to tap or to draw.
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(overlayWindows(), 0);
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

// In "ThirdOfStackedPressed" the two others are 1 and 2, so pressing the second of them logs 2.
// The two dismissal rows expect no clicked entry, since nothing was pressed.
INSTANTIATE_TEST_SUITE_P(
    Ends, AlertEndTest,
    ::testing::Values(
        EndCase{"CancelPressed", {"确定"}, "取消", -1, true,
                {"willPresent", "didPresent", "clicked 0", "willDismiss 0", "didDismiss 0"}},
        EndCase{"OtherPressed", {"确定"}, "确定", -1, true,
                {"willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"}},
        EndCase{"ThirdOfStackedPressed", {"立即转换", "稍后"}, "稍后", -1, true,
                {"willPresent", "didPresent", "clicked 2", "willDismiss 2", "didDismiss 2"}},
        EndCase{"DismissedAnimated", {"确定"}, "", 1, true,
                {"willPresent", "didPresent", "willDismiss 1", "didDismiss 1"}},
        EndCase{"DismissedAtOnce", {}, "", 0, false,
                {"willPresent", "didPresent", "willDismiss 0", "didDismiss 0"}}),
    netphone::test::RowName{});

TEST(AlertViewTest, DismissedAtOnceCallsDidDismissBeforeReturning) {
    UiDriver ui;
    Log log;
    auto delegate = std::make_shared<RecordingAlertDelegate>("", log);
    QPointer<AlertView> alert = showAlert(delegate, "正在登录", "", {});
    ui.advance(kAlertViewTestSettle);
    alert->dismissWithClickedButtonIndex(0, false);
    // Read before any advance(): a non-animated dismissal has already called didDismiss when it
    // returns.
    EXPECT_EQ(log.back(), "didDismiss 0");
    // The alert is dereferenced right after the call. The test relies on its deletion waiting for
    // the event loop rather than happening inside dismissWithClickedButtonIndex.
    EXPECT_FALSE(alert->visible());
}

TEST(AlertViewTest, SecondAlertWaitsUntilTheFirstIsDismissed) {
    UiDriver ui;
    Log log;
    auto first = std::make_shared<RecordingAlertDelegate>("A", log);
    auto second = std::make_shared<RecordingAlertDelegate>("B", log);
    QPointer<AlertView> a = showAlert(first, "第一个", "取消", {"立即检测"});
    QPointer<AlertView> b = showAlert(second, "第二个", "知道了", {});
    ui.advance(kAlertViewTestSettle);

    EXPECT_EQ(AlertView::visibleAlert(), a.data());
    // The queue lists the alert on screen first, then the waiting ones in the order show() was
    // called.
    EXPECT_EQ(AlertView::queuedAlerts(), (std::vector<AlertView*>{a.data(), b.data()}));
    // The second one is not on the screen: there is nothing of it to tap.
    EXPECT_EQ(ui.findButton("知道了"), nullptr);
    // When the first is dismissed, the second must not be up yet.
    first->onDidDismiss = [&] { EXPECT_FALSE(b->visible()) << "the second alert came up before didDismiss"; };

    // The other title is index 1 in A, after its cancel button.
    ASSERT_TRUE(ui.tap(ui.button("立即检测")));
    ui.advance(kAlertViewTestSettle);
    // B's presentation calls come only after A's didDismiss; the hook above also checked that B
    // was not visible at that moment.
    EXPECT_EQ(log, (Log{"A willPresent", "A didPresent", "A clicked 1", "A willDismiss 1", "A didDismiss 1",
                        "B willPresent", "B didPresent"}));
    EXPECT_EQ(AlertView::visibleAlert(), b.data());

    ASSERT_TRUE(ui.tap(ui.button("知道了")));
    ui.advance(kAlertViewTestSettle);
    // B's only button is its cancel button, index 0.
    EXPECT_EQ(log.back(), "B didDismiss 0");
    EXPECT_EQ(overlayWindows(), 0);
}

TEST(AlertViewTest, AlertShownFromDidDismissComesUpAfterwards) {
    UiDriver ui;
    Log log;
    auto first = std::make_shared<RecordingAlertDelegate>("A", log);
    auto second = std::make_shared<RecordingAlertDelegate>("B", log);
    // Shows B from inside A's didDismiss. The check inside confirms that B is queued rather than
    // put on screen in the middle of A's dismissal.
    first->onDidDismiss = [&] {
        QPointer<AlertView> next = showAlert(second, "转换成功，马上去拨打电话吧！", "确定", {});
        EXPECT_FALSE(next->visible()) << "came up inside the first one's didDismiss";
    };
    showAlert(first, "网络已开启，但无法连接到服务器", "取消", {"立即转换"});
    ui.advance(kAlertViewTestSettle);
    ASSERT_TRUE(ui.tap(ui.button("立即转换")));
    ui.advance(kAlertViewTestSettle);
    EXPECT_EQ(log, (Log{"A willPresent", "A didPresent", "A clicked 1", "A willDismiss 1", "A didDismiss 1",
                        "B willPresent", "B didPresent"}));
    // After the settle, B's button exists and can be found on screen.
    EXPECT_NE(ui.findButton("确定"), nullptr);
}

TEST(AlertViewTest, WaitingAlertDismissedLeavesTheQueueWithoutAppearing) {
    UiDriver ui;
    Log log;
    auto first = std::make_shared<RecordingAlertDelegate>("A", log);
    auto second = std::make_shared<RecordingAlertDelegate>("B", log);
    showAlert(first, "第一个", "确定", {});
    QPointer<AlertView> b = showAlert(second, "第二个", "确定", {});
    ui.advance(kAlertViewTestSettle);
    // B is dismissed while still waiting. It gets willDismiss and didDismiss but never the
    // presentation calls, and it leaves the queue.
    b->dismissWithClickedButtonIndex(0, true);
    ui.advance(kAlertViewTestSettle);
    // Both alerts share the button title. Only A has been on screen, so the lookup finds A's
    // button.
    ASSERT_TRUE(ui.tap(ui.button("确定")));
    ui.advance(kAlertViewTestSettle);
    EXPECT_EQ(log, (Log{"A willPresent", "A didPresent", "B willDismiss 0", "B didDismiss 0", "A clicked 0",
                        "A willDismiss 0", "A didDismiss 0"}));
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST(AlertViewTest, DelegateGoneBeforeThePressHearsNothingAndTheAlertStillGoes) {
    UiDriver ui;
    Log log;
    auto delegate = std::make_shared<RecordingAlertDelegate>("", log);
    // A second alert is queued so that, after the press, the queue's next presentation shows up in
    // the log.
    QPointer<AlertView> alert = showAlert(delegate, "您的基本账户余额不足以开通此功能，建议您先去充值。", "取消", {"充值"});
    auto next = std::make_shared<RecordingAlertDelegate>("next", log);
    showAlert(next, "下一个", "好", {});
    ui.advance(kAlertViewTestSettle);
    delegate.reset();  // the screen that showed it has gone
    // Cleared so that only the calls made after the press remain to compare.
    log.clear();

    // The alert still ends and releases itself even though its delegate is gone.
    ASSERT_TRUE(ui.tap(ui.button("充值")));
    ui.advance(kAlertViewTestSettle);
    EXPECT_TRUE(alert.isNull());
    // Only the next alert's own calls: the gone delegate was never reached.
    EXPECT_EQ(log, (Log{"next willPresent", "next didPresent"}));
}

TEST(AlertViewTest, DelegateMayDismissFromClickedWithoutASecondDismiss) {
    UiDriver ui;
    Log log;
    struct DismissingDelegate : RecordingAlertDelegate {
        using RecordingAlertDelegate::RecordingAlertDelegate;
        void clickedButtonAtIndex(AlertView& alert, int index) override {
            RecordingAlertDelegate::clickedButtonAtIndex(alert, index);
            // Dismisses from inside clicked, before the alert's own dismissal after a press. The
            // expected log holds one willDismiss/didDismiss pair, so the second request must not
            // run the dismissal twice.
            alert.dismissWithClickedButtonIndex(index, true);
        }
    };
    auto delegate = std::make_shared<DismissingDelegate>("", log);
    showAlert(delegate, "确认删除？", "取消", {"删除"});
    ui.advance(kAlertViewTestSettle);
    ASSERT_TRUE(ui.tap(ui.button("删除")));
    ui.advance(kAlertViewTestSettle);
    EXPECT_EQ(log, (Log{"willPresent", "didPresent", "clicked 1", "willDismiss 1", "didDismiss 1"}));
}

TEST(AlertViewTest, AlertCoversEveryWindowAndTakesEveryTouch) {
    UiDriver ui;
    // A window at the guide level holding a counting button. The alert must still cover it.
    Window& guide = ui.makeWindow(Window::kLevelGuide);
    auto* below = guide.makeSubview<Button>(Rect{0, 400, 320, 60});
    below->setTitle("下面的按钮");
    int taps = 0;
    below->addTarget(TouchUpInside, [&](Control&) { ++taps; });
    guide.setVisible(true);
    // An alert with no delegate at all. The covering checks do not depend on one.
    QPointer<AlertView> alert = showAlert(nullptr, "在引导之上", "确定", {});
    // Even while it fades in, a finger on the button below reaches nothing.
    const QPoint p = below->mapTo(&ui.screenWidget(), QPoint(below->width() / 2, below->height() / 2));
    // A raw click through the screen's window skips the driver's covered check, so it tests what
    // the window itself lets through.
    QTest::mouseClick(ui.screenWidget().windowHandle(), Qt::LeftButton, {}, p);
    ui.drain();
    EXPECT_EQ(taps, 0);
    ui.advance(kAlertViewTestSettle);

    // tap() returns a result that converts to bool and carries a message. A refusal because of the
    // alert mentions "covered".
    const auto refused = ui.tap(below);
    EXPECT_FALSE(refused);
    EXPECT_NE(std::string(refused.message()).find("covered"), std::string::npos) << refused.message();
    EXPECT_EQ(taps, 0);
    // Centred on the screen, at the phone's width.
    EXPECT_EQ(alert->frame().width(), AlertView::kWidth);
    // 160 is half the width of the 320-point screen these tests use.
    EXPECT_DOUBLE_EQ(alert->frame().midX(), 160);
    EXPECT_NEAR(alert->frame().midY(), 240, 1);
}

TEST(AlertViewTest, WillPresentMayResizeAndAddSubviews) {
    UiDriver ui;
    struct ProgressDelegate : AlertViewDelegate {
        void willPresentAlertView(AlertView& alert) override {
            // Size first, then centre: 160 - 250 / 2 = 35 and 220 - 150 / 2 = 145, the frame
            // checked below.
            alert.setFrame({0, 0, 250, 150});
            alert.setCenter({160, 220});
            label = alert.makeSubview<Label>(Rect{25, 10, 200, 130}, "1.转换接入点1,请稍候...");
        }
        Label* label = nullptr;
    };
    auto delegate = std::make_shared<ProgressDelegate>();
    // Empty title, message and cancel title; the delegate supplies the content in willPresent.
    QPointer<AlertView> alert = new AlertView("", "", delegate, "");
    alert->show();
    ui.advance(kAlertViewTestSettle);
    EXPECT_EQ(alert->frame(), (Rect{35, 145, 250, 150}));
    ASSERT_NE(delegate->label, nullptr);
    // Found by its text on screen: the label added in willPresent is drawn as part of the alert.
    EXPECT_EQ(ui.label("1.转换接入点1,请稍候..."), delegate->label);
}

}  // namespace
