// The progress overlay: while it is up nothing under it can be tapped; it ends on the clock.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// Each test gets a window whose content view spans y 64 to 431, holding one button that counts its
// taps. Each test puts an overlay over that content view.
class ProgressOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window& window = ui.makeWindow();
        content = window.makeSubview<View>(Rect{0, 64, 320, 367});
        submit = content->makeSubview<Button>(Rect{20, 300, 280, 44}, ButtonType::RoundedRect);
        submit->setTitle("提交");
        submit->addTarget(TouchUpInside, [this](Control&) { ++taps; });
        window.setVisible(true);
        // Drained so the window is shown and laid out before any test clicks.
        ui.drain();
    }

    // Clicks the button's centre through the screen's window whatever covers it, as a finger
    // would; the driver's tap() would refuse a covered button without clicking.
    void clickWhereTheButtonIs() {
        const QPoint p = submit->mapTo(&ui.screenWidget(), QPoint(submit->width() / 2, submit->height() / 2));
        QTest::mouseClick(ui.screenWidget().windowHandle(), Qt::LeftButton, {}, p);
        ui.drain();
    }

    UiDriver ui;
    View* content = nullptr;
    Button* submit = nullptr;
    int taps = 0;
};

TEST_F(ProgressOverlayTest, BlocksTapsUntilItHidesAfterItsDelay) {
    // Held in a QPointer because the overlay deletes itself once hidden.
    QPointer<ProgressOverlay> overlay = ProgressOverlay::showInView(content, "数据提交中，请稍候");
    ASSERT_TRUE(overlay);
    ASSERT_NE(ui.label("数据提交中，请稍候"), nullptr);
    EXPECT_TRUE(ui.findType<ActivityIndicatorView>()->isAnimating());

    // Blocked from the first moment, before its box has faded in.
    clickWhereTheButtonIs();
    EXPECT_EQ(taps, 0);
    // tappable() reports the covered button as not tappable without clicking it.
    EXPECT_FALSE(ui.tappable(submit));

    // Error mode, with 1.0 s before it hides. 900 ms later is still inside that delay.
    overlay->showError("请检查您的网络后重试", 1.0);
    ui.advance(milliseconds(900));
    clickWhereTheButtonIs();
    EXPECT_EQ(taps, 0) << "the error mark is still up and still blocks";
    EXPECT_EQ(ProgressOverlay::overlayForView(content), overlay.data());

    // 900 + 500 = 1400 ms in all, past the 1.0 s delay and the fade after it.
    ui.advance(milliseconds(500));  // the delay's end and the fade
    EXPECT_TRUE(overlay.isNull());
    EXPECT_EQ(ui.findLabel("请检查您的网络后重试"), nullptr);
    ASSERT_TRUE(ui.tap(submit));
    EXPECT_EQ(taps, 1);
}

TEST_F(ProgressOverlayTest, HiddenAtOnceLeavesWithItsCompletion) {
    QPointer<ProgressOverlay> overlay = ProgressOverlay::showInView(content, "正在打开网页", false);
    bool completed = false;
    overlay->setCompletion([&] { completed = true; });
    // Returns true when it found an overlay on the view. The completion has run before it returns.
    EXPECT_TRUE(ProgressOverlay::hideForView(content, false));
    EXPECT_TRUE(completed);
    // After the first hide, hideForView finds no overlay for the view.
    EXPECT_FALSE(ProgressOverlay::hideForView(content, false)) << "nothing left to hide";
    ui.drain();
    // The QPointer clears only after drain(): the overlay's deletion happens from the event loop,
    // not inside hideForView.
    EXPECT_TRUE(overlay.isNull());
    ASSERT_TRUE(ui.tap(submit));
}

TEST_F(ProgressOverlayTest, LaterHideReplacesAnEarlierPendingOne) {
    QPointer<ProgressOverlay> overlay = ProgressOverlay::showInView(content, "请稍候");
    // A hide after 0.5 s, then success mode with its own 2.0 s hide. At 1000 ms the overlay must
    // still be up, so the later call replaced the earlier pending one.
    overlay->hide(true, 0.5);
    overlay->showSuccess("设置成功", 2.0);
    ui.advance(milliseconds(1000));
    EXPECT_FALSE(overlay.isNull()) << "the first, shorter delay was replaced";
    EXPECT_EQ(overlay->mode(), ProgressOverlayMode::Success);
    // 1000 + 1500 = 2500 ms in all, past the 2.0 s delay and the fade.
    ui.advance(milliseconds(1500));
    EXPECT_TRUE(overlay.isNull());
}

TEST_F(ProgressOverlayTest, TextModeShowsTheTextAloneInASmallerBox) {
    QPointer<ProgressOverlay> waiting = ProgressOverlay::showInView(content, "分享成功!", false);
    // The box height while it holds both the indicator and the text.
    const double waitingHeight = waiting->box()->frame().height();
    waiting->setMode(ProgressOverlayMode::Text);
    EXPECT_LT(waiting->box()->frame().height(), waitingHeight);
    EXPECT_EQ(ui.findType<ActivityIndicatorView>()->isAnimating(), false);
    // Centred over the view it covers.
    EXPECT_NEAR(waiting->box()->frame().midX(), 160, 0.5);
    // 367 / 2 = 183.5 is half the covered view's height. The box's frame is therefore measured
    // from the top of that view, not of the window.
    EXPECT_NEAR(waiting->box()->frame().midY(), 367 / 2.0, 0.5);
}

}  // namespace
