// What a person's taps do to the value controls, tapped through the screen's window: the
// value after each tap and the value each ValueChanged action read. Then the clock-driven
// parts: the switch's knob slide and the activity indicator's spokes, whose timers must end
// when the animation or the view does.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// Every control in this file gets this frame. Tap positions are shares of the control's own frame,
// not of this one.
const Rect kControlFrame{40, 200, 240, 40};

struct TapStep {
    double across;  // where the finger lands, as a share of the control's width (at mid-height)
    // The value read through the case's value function right after this tap.
    int valueAfter;
};

struct ControlCase {
    std::string name;
    // Builds the control as a subview of the window, configured as the case needs.
    std::function<Control*(Window&)> make;
    // Reads the control as an int so one table fits all three control types. A switch reads as 1
    // or 0, a segmented or page control as its index.
    std::function<int(const Control&)> value;
    std::vector<TapStep> taps;
    // The value each ValueChanged action read, in order: one entry per tap that changed it.
    std::vector<int> valuesSent;
};

std::ostream& operator<<(std::ostream& out, const ControlCase& c) { return out << c.name; }

// Each reader casts without a check, so it must be paired only with controls of its own type in
// the table.
int switchValue(const Control& c) { return static_cast<const Switch&>(c).isOn() ? 1 : 0; }
int segmentValue(const Control& c) { return static_cast<const SegmentedControl&>(c).selectedSegmentIndex(); }
int pageValue(const Control& c) { return static_cast<const PageControl&>(c).currentPage(); }

Control* makeSwitch(Window& w, bool on, bool enabled) {
    auto* control = w.makeSubview<Switch>(kControlFrame);
    // Both settings are applied before the value-changed target is added, so setting up sends
    // nothing that gets recorded.
    control->setOn(on);
    control->setEnabled(enabled);
    return control;
}

SegmentedControl* makeSegments(Window& w) {
    // Three segments: in these rows, taps at 0.1, 0.5 and 0.9 of the width select segments 0, 1
    // and 2.
    return w.makeSubview<SegmentedControl>(std::vector<std::string>{"全部", "在线", "最近"}, kControlFrame);
}

Control* makePages(Window& w, int pages, int current) {
    auto* control = w.makeSubview<PageControl>(kControlFrame);
    // The page count is set before the current page.
    control->setNumberOfPages(pages);
    control->setCurrentPage(current);
    return control;
}

const ControlCase kCases[] = {
    {"SwitchTogglesOnEachTap", [](Window& w) { return makeSwitch(w, false, true); }, switchValue,
     {{0.5, 1}, {0.5, 0}, {0.9, 1}}, {1, 0, 1}},
    {"DisabledSwitchStaysOff", [](Window& w) { return makeSwitch(w, false, false); }, switchValue,
     {{0.5, 0}}, {}},
    {"SegmentedSelectsTheTappedSegment", [](Window& w) { return makeSegments(w); }, segmentValue,
     {{0.9, 2}, {0.1, 0}, {0.5, 1}}, {2, 0, 1}},
    {"SegmentedTappedAgainSendsNothing",
     [](Window& w) {
         auto* c = makeSegments(w);
         c->setSelectedSegmentIndex(1);
         return c;
     },
     segmentValue, {{0.5, 1}, {0.45, 1}}, {}},
    {"SegmentedDisabledSegmentIsNotSelected",
     [](Window& w) {
         auto* c = makeSegments(w);
         // Disables only segment 2. A tap at 0.9 leaves the selection at -1 and sends nothing; the
         // tap at 0.1 then selects 0 and sends 0.
         c->setEnabled(false, 2);
         return c;
     },
     segmentValue, {{0.9, -1}, {0.1, 0}}, {0}},
    {"MomentarySegmentedSendsEveryTapAndKeepsNoSelection",
     [](Window& w) {
         auto* c = makeSegments(w);
         // In momentary mode the selection stays -1 after each tap. Yet the action reads the
         // tapped index while it runs, so sent becomes {0, 0, 2}.
         c->setMomentary(true);
         return c;
     },
     segmentValue, {{0.1, -1}, {0.1, -1}, {0.9, -1}}, {0, 0, 2}},
    {"PageControlMovesTowardTheTappedHalf", [](Window& w) { return makePages(w, 5, 0); }, pageValue,
     {{0.75, 1}, {0.9, 2}, {0.25, 1}}, {1, 2, 1}},
    {"PageControlStopsAtItsEnds", [](Window& w) { return makePages(w, 3, 0); }, pageValue,
     {{0.25, 0}, {0.75, 1}, {0.75, 2}, {0.75, 2}}, {1, 2}},
    {"SinglePageControlNeverMoves", [](Window& w) { return makePages(w, 1, 0); }, pageValue,
     {{0.75, 0}, {0.25, 0}}, {}},
};

class ControlBehaviourTest : public ::testing::TestWithParam<ControlCase> {
protected:
    UiDriver ui;
};

TEST_P(ControlBehaviourTest, TapsChangeTheValueAndSendValueChangedOncePerChange) {
    const ControlCase& c = GetParam();
    // The background is white; this test checks values only, not pixels.
    Window& window = ui.makeWindow();
    window.setBackgroundColor(Color::whiteColor());
    Control* control = c.make(window);
    std::vector<int> sent;
    // The lambda captures sent and the case by reference and reads the value at the moment the
    // action runs, not after the tap ends.
    control->addTarget(ValueChanged, [&](Control& sender) { sent.push_back(c.value(sender)); });
    window.makeKeyAndVisible();
    // Drained so that showing the window is settled before the first tap.
    ui.drain();

    for (std::size_t i = 0; i < c.taps.size(); ++i) {
        const TapStep& tap = c.taps[i];
        // The control's own size: a switch keeps its fixed size whatever frame it was given.
        const Point local{control->frame().width() * tap.across, control->frame().height() / 2};
        // With a null target the point is converted out of the control's coordinates. The result
        // is used both for the hit check on the screen widget and for the tap.
        const Point onScreen = control->convertPoint(local, nullptr);
        // The finger must land on the control itself, not on something over it.
        QWidget* hit = ui.screenWidget().childAt(QPoint(int(onScreen.x), int(onScreen.y)));
        // ASSERT ends the row here, so no tap is ever sent to a different widget.
        ASSERT_TRUE(hit == control || control->isAncestorOf(hit)) << "tap " << i << " hits something else";
        ui.tapAt(onScreen);
        EXPECT_EQ(c.value(*control), tap.valueAfter) << "after tap " << i;
    }
    // Checked once after all taps: a tap that leaves the value unchanged must add nothing.
    EXPECT_EQ(sent, c.valuesSent);
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlBehaviourTest, ::testing::ValuesIn(kCases),
                         netphone::test::RowName{});

TEST(SwitchSlideTest, TheKnobSlidesOnTheClockAndItsTimerEnds) {
    UiDriver ui;
    Window& window = ui.makeWindow();
    auto* control = window.makeSubview<Switch>(kControlFrame);
    window.makeKeyAndVisible();
    ui.drain();

    ASSERT_TRUE(ui.tap(control));
    EXPECT_TRUE(control->isOn());  // the value is the new one at once
    // Right after the tap, the knob has barely moved.
    EXPECT_LT(control->knobPosition(), 0.2);
    ui.advance(std::chrono::milliseconds(100));
    // After 100 ms, the knob is between 0.3 and 0.7 of its travel.
    EXPECT_GT(control->knobPosition(), 0.3);
    EXPECT_LT(control->knobPosition(), 0.7);
    ui.advance(std::chrono::milliseconds(150));
    // By 250 ms in total the slide has ended with the knob exactly at 1.0.
    EXPECT_DOUBLE_EQ(control->knobPosition(), 1.0);
    // An empty deadline means the main run loop holds no timer, so the slide's timer ended with
    // the slide.
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());

    // Set without animation, the knob jumps.
    control->setOn(false);
    EXPECT_DOUBLE_EQ(control->knobPosition(), 0.0);
}

TEST(SwitchSlideTest, ASwitchEndedWhileItsKnobSlidesLeavesNoTimer) {
    UiDriver ui;
    Window& window = ui.makeWindow();
    auto* control = window.makeSubview<Switch>(kControlFrame);
    window.makeKeyAndVisible();
    ui.drain();
    ASSERT_TRUE(ui.tap(control));
    // At 50 ms the knob is still sliding, so its timer is live when the switch is removed.
    ui.advance(std::chrono::milliseconds(50));

    // Dropping the pointer that removeFromSuperview returns gives up the ownership it handed back.
    control->removeFromSuperview().reset();  // released on the run loop
    ui.drain();
    // The release happens during the drain; after it, no timer may remain.
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    ui.advance(std::chrono::milliseconds(500));  // a timer left behind would step a dead switch
}

struct IndicatorCase {
    std::string name;
    bool hidesWhenStopped;
};

std::ostream& operator<<(std::ostream& out, const IndicatorCase& c) { return out << c.name; }

class ActivityIndicatorTest : public ::testing::TestWithParam<IndicatorCase> {
protected:
    // Grey pixels of the spinner drawn on the white window.
    int drawnPixels(const ActivityIndicatorView& view) {
        return ui.screenImage().countPixels(view.frame(), [](QColor c) { return c.red() < 235; });
    }
    UiDriver ui;
};

TEST_P(ActivityIndicatorTest, TurnsOnTheClockWhileAnimatingAndItsTimerStopsWithIt) {
    const IndicatorCase& c = GetParam();
    Window& window = ui.makeWindow();
    window.setBackgroundColor(Color::whiteColor());
    // The gray style shows up on the white window, which drawnPixels depends on.
    auto* spinner = window.makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    spinner->setCenter({160, 240});
    spinner->setHidesWhenStopped(c.hidesWhenStopped);
    window.makeKeyAndVisible();
    ui.drain();
    // Before it starts, the spinner is hidden exactly when hidesWhenStopped is set.
    EXPECT_EQ(spinner->hidden(), c.hidesWhenStopped);

    spinner->startAnimating();
    ui.drain();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->hidden());
    EXPECT_GT(drawnPixels(*spinner), 0);
    const int first = spinner->leadingSpoke();
    // Each kStepInterval moves the leading spoke on by one and wraps at kSpokes. Starting at
    // kSpokes - 1, three steps give 2.
    ui.advance(ActivityIndicatorView::kStepInterval * 3);
    EXPECT_EQ(spinner->leadingSpoke(), (first + 3) % ActivityIndicatorView::kSpokes);

    spinner->stopAnimating();
    ui.drain();
    EXPECT_FALSE(spinner->isAnimating());
    // Stopping hides the spinner again only when hidesWhenStopped is set; otherwise it stays
    // drawn.
    EXPECT_EQ(spinner->hidden(), c.hidesWhenStopped);
    EXPECT_EQ(drawnPixels(*spinner) > 0, !c.hidesWhenStopped);
    // Stopping must also end the step timer.
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    const int stoppedAt = spinner->leadingSpoke();
    ui.advance(std::chrono::seconds(2));
    // With no timer, two seconds pass without the leading spoke moving.
    EXPECT_EQ(spinner->leadingSpoke(), stoppedAt);
}

INSTANTIATE_TEST_SUITE_P(Indicators, ActivityIndicatorTest,
                         ::testing::Values(IndicatorCase{"HidesWhenStopped", true},
                                           IndicatorCase{"StaysShownWhenStopped", false}),
                         netphone::test::RowName{});

TEST(ActivityIndicatorEndTest, AnIndicatorEndedWhileAnimatingLeavesNoTimer) {
    UiDriver ui;
    Window& window = ui.makeWindow();
    // This test checks only the timer, so the large white style on the default background is never
    // measured.
    auto* spinner = window.makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    window.makeKeyAndVisible();
    spinner->startAnimating();
    // One step has run, so the spoke timer is live when the view is removed.
    ui.advance(ActivityIndicatorView::kStepInterval);

    spinner->removeFromSuperview().reset();  // released on the run loop
    // The view is released during this drain; after it, the run loop must hold no timer.
    ui.drain();
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    ui.advance(std::chrono::seconds(1));  // a timer left behind would step a dead view
}

}  // namespace
