// Gesture recognisers and raw touches on the manual clock: a long press fires once the
// finger has stayed down for its minimum duration and not before, a tap fires on a short
// touch that stays put, and touches reach the view that takes them.
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using State = GestureRecognizer::State;

// The pad covers screen points (60,100) to (260,300), so its centre is (160,200).
class GestureTest : public ::testing::Test {
protected:
    GestureTest() : window(ui.makeWindow()) {
        window.setBackgroundColor(Color::whiteColor());
        pad = window.makeSubview<View>(Rect{60, 100, 200, 200});
        pad->setBackgroundColor(Color::lightGrayColor());
        window.makeKeyAndVisible();
        ui.drain();
    }
    // The pad takes ownership of the recogniser. The reference is taken before the move so callers
    // can still read its state.
    LongPressGestureRecognizer& addLongPress(double seconds) {
        auto recognizer = std::make_unique<LongPressGestureRecognizer>(
            [this](GestureRecognizer& r) { longPresses.push_back(r.state()); });
        recognizer->setMinimumPressDuration(seconds);
        auto& ref = *recognizer;
        pad->addGestureRecognizer(std::move(recognizer));
        return ref;
    }
    TapGestureRecognizer& addTap() {
        auto recognizer = std::make_unique<TapGestureRecognizer>([this](GestureRecognizer& r) {
            taps.push_back(r.state());
            tapLocation = r.locationInView();
        });
        auto& ref = *recognizer;
        pad->addGestureRecognizer(std::move(recognizer));
        return ref;
    }

    netphone::test::UiDriver ui;
    Window& window;
    View* pad = nullptr;
    std::vector<State> longPresses;
    std::vector<State> taps;
    Point tapLocation;
};

TEST_F(GestureTest, ALongPressFiresAtItsMinimumDurationNotBefore) {
    addLongPress(0.5);
    ASSERT_TRUE(ui.press(pad));
    // 0.5 s is 500 ms: the next 1 ms reaches the threshold exactly, where Began fires. Holding
    // longer adds nothing, and lifting sends Ended.
    ui.advance(499ms);
    EXPECT_TRUE(longPresses.empty()) << "1 ms short of the minimum";
    ui.advance(1ms);
    EXPECT_EQ(longPresses, std::vector<State>{State::Began});
    ui.advance(2s);
    EXPECT_EQ(longPresses, std::vector<State>{State::Began}) << "it begins once while held";
    ui.release();
    EXPECT_EQ(longPresses, (std::vector<State>{State::Began, State::Ended}));
}

struct HeldCase {
    const char* name;
    std::chrono::milliseconds held;
    std::vector<State> expected;
};

TEST_F(GestureTest, ALongPressNeedsTheFingerHeldForItsDuration) {
    // One recogniser serves every case. A touch lifted before 800 ms records no call and leaves it
    // Failed, while 800 ms or more gives Began then Ended.
    auto& recognizer = addLongPress(0.8);
    const HeldCase cases[] = {
        {"a short touch", 100ms, {}},
        {"just short", 799ms, {}},
        {"exactly the minimum", 800ms, {State::Began, State::Ended}},
        {"long", 3s, {State::Began, State::Ended}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        longPresses.clear();
        ASSERT_TRUE(ui.longPress(pad, c.held));
        EXPECT_EQ(longPresses, c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(recognizer.state(), State::Failed);
        }
    }
}

TEST_F(GestureTest, AFingerThatMovesAwayIsNoLongPress) {
    addLongPress(0.5);
    ASSERT_TRUE(ui.press(pad));
    ui.advance(200ms);
    // (190,200) is 30 points right of the centre and still inside the pad. The move alone fails
    // the long press.
    ui.moveTo({160 + 30, 200});
    ui.advance(1s);
    ui.release();
    EXPECT_TRUE(longPresses.empty());
}

TEST_F(GestureTest, ATapFiresOnAShortTouchThatStaysPut) {
    addTap();
    // The tap lands at screen (160,200), which is (100,100) after subtracting the pad's origin
    // (60,100).
    ASSERT_TRUE(ui.tap(pad));
    EXPECT_EQ(taps, std::vector<State>{State::Recognized});
    EXPECT_NEAR(tapLocation.x, 100, 1) << "in the view's own coordinates";
    EXPECT_NEAR(tapLocation.y, 100, 1);

    taps.clear();
    ASSERT_TRUE(ui.press(pad));
    // (200,240) is still inside the pad, yet the slide alone stops the tap.
    ui.moveTo({160 + 40, 200 + 40});
    ui.release();
    EXPECT_TRUE(taps.empty()) << "a finger that slid away did not tap";
}

TEST_F(GestureTest, ALongPressOnAButtonTakesTheTouchSoNoTapFollows) {
    auto* button = window.makeSubview<Button>(Rect{20, 320, 100, 50});
    int taps = 0;
    int cancels = 0;
    button->addTarget(TouchUpInside, [&](Control&) { ++taps; });
    button->addTarget(TouchCancel, [&](Control&) { ++cancels; });
    auto recognizer = std::make_unique<LongPressGestureRecognizer>(
        [this](GestureRecognizer& r) { longPresses.push_back(r.state()); });
    // No minimum is set, so the default duration applies. The test expects it to pass within 500
    // ms.
    button->addGestureRecognizer(std::move(recognizer));

    ASSERT_TRUE(ui.tap(button));
    EXPECT_EQ(taps, 1) << "a short touch still taps";
    ASSERT_TRUE(ui.press(button));
    ui.advance(500ms);
    // Once the recogniser begins, it takes the touch. The button loses its highlight and gets
    // TouchCancel instead of TouchUpInside.
    EXPECT_FALSE(button->highlighted()) << "the recogniser took the touch";
    ui.release();
    EXPECT_EQ(taps, 1) << "no tap after the long press";
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(longPresses, (std::vector<State>{State::Began, State::Ended}));
}

// A view that records the touches it is given and takes them only when told to.
class TouchPad : public View {
public:
    TouchPad(const Rect& frame, bool takes, std::vector<std::string>& log, std::string name)
        : View(frame), takes_(takes), log_(log), name_(std::move(name)) {}
    // Returning false declines the touch, so the superview is asked next.
    bool touchesBegan(Point p) override {
        log_.push_back(name_ + " began " + text(p));
        return takes_;
    }
    void touchesMoved(Point p) override { log_.push_back(name_ + " moved " + text(p)); }
    void touchesEnded(Point p) override { log_.push_back(name_ + " ended " + text(p)); }

private:
    static std::string text(Point p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
    bool takes_;
    std::vector<std::string>& log_;
    std::string name_;
};

// Inner's screen rectangle is (70,325) to (170,375), with centre (120,350). That point is (50,25)
// to inner and (100,50) to outer. The move to (130,360) is (110,60) to outer, and inner, having
// declined, gets nothing after began.
TEST_F(GestureTest, TouchesGoToTheViewThatTakesThemInItsCoordinates) {
    std::vector<std::string> log;
    auto* outer = window.makeSubview<TouchPad>(Rect{20, 300, 200, 100}, true, log, "outer");
    auto* inner = outer->makeSubview<TouchPad>(Rect{50, 25, 100, 50}, false, log, "inner");

    ASSERT_TRUE(ui.press(inner));  // the centre: (120,350) on the screen
    ui.moveTo({130, 360});
    ui.release();
    const std::vector<std::string> expected = {
        "inner began 50,25",   // asked first, declines
        "outer began 100,50",  // the superview takes it
        "outer moved 110,60",
        "outer ended 110,60",
    };
    EXPECT_EQ(log, expected);
}

}  // namespace
