// Scroll views driven by the mouse as a finger would: drags, edges, paging, flicks on the
// clock, the delegate's order, a drag that starts on a button, the wheel.
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/tables/RecordingTableSource.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::RecordingTableSource;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// A 320 by 460 frame starting 20 down, so content 2000 high leaves offsets 0 to 1540, and content
// 960 wide holds three 320-point pages.
constexpr Rect kScrollViewTestFrame{0, 20, 320, 460};

// One drag scenario: the finger's path and pace, then the offset and folded delegate events
// expected right after release and again after 1200 ms of clock.
struct DragCase {
    const char* name;
    bool paging;
    Size contentSize;
    Point from;  // in the scroll view
    Point to;
    milliseconds stepTime;  // the clock between moves: zero is a drag without speed
    Point offsetAtRelease;
    std::vector<std::string> eventsAtRelease;
    Point offsetSettled;
    std::vector<std::string> eventsSettled;  // after the clock has moved on
};

// Makes gtest print the case's name, not the struct's bytes, when a parameterised case fails.
void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class ScrollDragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(ScrollDragTest, FollowsTheFingerAndTellsTheDelegateInOrder) {
    const DragCase& c = GetParam();
    UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    auto* scroll = window.makeSubview<ScrollView>(kScrollViewTestFrame);
    scroll->setBackgroundColor(Color::white(0.9));
    scroll->setContentSize(c.contentSize);
    scroll->setPagingEnabled(c.paging);
    // Six 300-point blocks in a 3 by 2 grid at 330-point steps, reaching x 970 and y 640, so
    // moving content shows visible edges.
    for (int i = 0; i < 6; ++i) {
        auto* block =
            scroll->makeSubview<View>(Rect{10.0 + 330 * (i % 3), 10.0 + 330 * (i / 3), 300, 300});
        block->setBackgroundColor(Color::rgb(40 * i, 120, 200));
    }
    // Here the recorder only serves as the scroll view's delegate; its folded events are what each
    // case compares.
    auto recorder = std::make_shared<RecordingTableSource>();
    scroll->setDelegate(recorder);

    QWidget& screen = ui.screenWidget();
    // Turns a point in scroll-view coordinates into the screen widget's coordinates, where the
    // QTest mouse events are sent.
    const auto toScreen = [&](Point p) {
        const QPoint s = scroll->mapTo(&screen, QPoint(int(p.x), int(p.y)));
        return Point{double(s.x()), double(s.y())};
    };
    // A zero step time uses the driver's own drag. Otherwise the finger is pressed, moved in five
    // equal steps with the clock advanced stepTime before each, then released, so the scroll view
    // sees a speed.
    if (c.stepTime.count() == 0) {
        ASSERT_TRUE(ui.drag(scroll, c.from, c.to));
    } else {
        QTest::mousePress(screen.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(toScreen(c.from).x), int(toScreen(c.from).y)));
        ui.drain();
        // For Flick: 200 points over five 10 ms steps is 40 points per step, 200 points in 50 ms.
        for (int i = 1; i <= 5; ++i) {
            ui.advance(c.stepTime);
            const Point p{c.from.x + (c.to.x - c.from.x) * i / 5,
                          c.from.y + (c.to.y - c.from.y) * i / 5};
            ui.moveTo(toScreen(p));
            EXPECT_TRUE(scroll->isDragging());
            EXPECT_TRUE(scroll->showsIndicatorNow()) << "indicators show while the content moves";
        }
        const Point end = toScreen(c.to);
        QTest::mouseRelease(screen.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                            QPoint(int(end.x), int(end.y)));
        ui.drain();
    }
    // Checked before the clock moves on: the release alone must give this offset and these events.
    EXPECT_EQ(scroll->contentOffset(), c.offsetAtRelease);
    EXPECT_EQ(recorder->foldedEvents(), c.eventsAtRelease);
    EXPECT_FALSE(scroll->isDragging());

    // The 1200 ms must cover any glide or bounce in these cases, since each case then expects a
    // resting offset and no deceleration.
    ui.advance(milliseconds(1200));
    EXPECT_EQ(scroll->contentOffset(), c.offsetSettled);
    EXPECT_EQ(recorder->foldedEvents(), c.eventsSettled);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_FALSE(scroll->showsIndicatorNow()) << "indicators go once the content rests";
}

// A drag that stops at release: one run of didScroll, then a plain didEndDragging.
const std::vector<std::string> kDragged{"willBeginDragging", "didScroll", "didEndDragging"};
// A release that will glide or bounce: decelerate and willBeginDecelerating are heard before the
// clock moves.
const std::vector<std::string> kDecelerating{"willBeginDragging", "didScroll",
                                             "didEndDragging decelerate", "willBeginDecelerating"};
// The same after the clock: a second run of didScroll, then didEndDecelerating.
const std::vector<std::string> kSettled{
    "willBeginDragging",     "didScroll", "didEndDragging decelerate",
    "willBeginDecelerating", "didScroll", "didEndDecelerating"};

// Paging numbers: a 200-point drag is more than half of 320 and settles on 320, while a 100-point
// drag is less than 160 and falls back to 0. The sideways drag leaves no event at all.
INSTANTIATE_TEST_SUITE_P(
    Drags, ScrollDragTest,
    ::testing::Values(
        // Content 2000 high in 460: the offset runs from 0 to 1540.
        DragCase{"UpWithin",
                 false,
                 {320, 2000},
                 {160, 400},
                 {160, 100},
                 milliseconds(0),
                 {0, 300},
                 kDragged,
                 {0, 300},
                 kDragged},
        // Past the top the content follows at half the finger's speed, then settles back.
        DragCase{"DownPastTheTop",
                 false,
                 {320, 2000},
                 {160, 100},
                 {160, 300},
                 milliseconds(0),
                 {0, -100},
                 kDecelerating,
                 {0, 0},
                 kSettled},
        // A drag without speed stops where it is released...
        DragCase{"UpWithoutSpeed",
                 false,
                 {320, 2000},
                 {160, 400},
                 {160, 200},
                 milliseconds(0),
                 {0, 200},
                 kDragged,
                 {0, 200},
                 kDragged},
        // ...a flick (200 points in 50 ms) glides on and stops at the end.
        DragCase{"Flick",
                 false,
                 {320, 2000},
                 {160, 400},
                 {160, 200},
                 milliseconds(10),
                 {0, 200},
                 kDecelerating,
                 {0, 1540},
                 kSettled},
        // Paging: more than half a page turns it, less falls back.
        DragCase{"PageTurns",
                 true,
                 {960, 460},
                 {300, 200},
                 {100, 200},
                 milliseconds(0),
                 {200, 0},
                 kDecelerating,
                 {320, 0},
                 kSettled},
        DragCase{"PageFallsBack",
                 true,
                 {960, 460},
                 {300, 200},
                 {200, 200},
                 milliseconds(0),
                 {100, 0},
                 kDecelerating,
                 {0, 0},
                 kSettled},
        // A sideways drag on content that only scrolls up and down is not the scroll view's.
        DragCase{"SidewaysOnAColumn",
                 false,
                 {320, 2000},
                 {300, 200},
                 {100, 210},
                 milliseconds(0),
                 {0, 0},
                 {},
                 {0, 0},
                 {}}),
    netphone::test::RowName{});

// A visible window with a scroll view in the same frame over 320 by 2000 content, and a recorder
// as its delegate that each test reads.
class ScrollViewTest : public ::testing::Test {
protected:
    ScrollViewTest() {
        window_ = &ui.makeWindow();
        window_->makeKeyAndVisible();
        scroll_ = window_->makeSubview<ScrollView>(kScrollViewTestFrame);
        scroll_->setContentSize({320, 2000});
        scroll_->setDelegate(recorder_);
    }

    UiDriver ui;
    Window* window_ = nullptr;
    ScrollView* scroll_ = nullptr;
    // Members are initialised before the constructor body runs, so setDelegate receives a live
    // recorder.
    std::shared_ptr<RecordingTableSource> recorder_ = std::make_shared<RecordingTableSource>();
};

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonCancelsItsTouch) {
    auto* button = scroll_->makeSubview<Button>(Rect{60, 300, 200, 44}, ButtonType::RoundedRect);
    button->setTitle("拨打");
    std::vector<std::string> actions;
    button->addTarget(TouchDown, [&](Control&) { actions.push_back("down"); });
    button->addTarget(TouchCancel, [&](Control&) { actions.push_back("cancel"); });
    button->addTarget(TouchUpInside, [&](Control&) { actions.push_back("upInside"); });

    // A few points of wobble are still a tap.
    ASSERT_TRUE(ui.drag(button, {100, 22}, {104, 26}, 2));
    // The 4-point wobble leaves the offset at 0, and the button sends down then upInside with no
    // cancel.
    EXPECT_EQ(actions, (std::vector<std::string>{"down", "upInside"}));
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));

    actions.clear();
    // A 200-point upward drag from the same point moves the content the full 200 and turns the
    // touch into a cancel: no upInside, and no highlight left.
    ASSERT_TRUE(ui.drag(button, {100, 22}, {100, -178}));
    EXPECT_EQ(actions, (std::vector<std::string>{"down", "cancel"}));
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 200}));
    EXPECT_FALSE(button->highlighted());
}

TEST_F(ScrollViewTest, TheWheelScrollsWithinTheContent) {
    // A content-sized subview, so the pointer at 160,220 is over the content.
    scroll_->makeSubview<View>(Rect{0, 0, 320, 2000});
    // Through the screen's window, which finds the widget under the pointer.
    const auto turn = [&](int notches) { ui.turnWheel({160, 220}, notches); };
    turn(3);
    // Three notches move 120 points, so each notch is 40 points here.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 120}));
    // A wheel turn reports only a run of didScroll, with no drag or deceleration events.
    EXPECT_EQ(recorder_->foldedEvents(), (std::vector<std::string>{"didScroll"}));
    turn(-10);
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0})) << "the wheel stops at the top";
    // 1000 notches would be 40000 points; the offset stops at 2000 - 460 = 1540.
    turn(1000);
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 1540})) << "and at the end";
}

// A pager on the desktop: one page a wheel's turn or an arrow key, settling as a flick's page
// does, so whoever follows the page hears where it came to rest.
TEST_F(ScrollViewTest, OnAPagingViewTheWheelAndTheArrowKeysTurnOnePageAndSettle) {
    // Three 320-wide pages, one screen high, so the page offsets are 0, 320 and 640.
    scroll_->setPagingEnabled(true);
    scroll_->setContentSize({320 * 3, 460});
    // The arrow keys only reach the scroll view once it has focus.
    scroll_->setFocus();
    struct Turn {
        const char* name;
        std::function<void(int)> by;  // one page on (+1) or back (-1)
    };
    const std::vector<Turn> turns{
        {"wheel", [&](int way) { ui.turnWheel({160, 220}, way); }},
        {"arrow keys", [&](int way) { ui.pressKey(way > 0 ? Qt::Key_Right : Qt::Key_Left); }},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        // Each way of turning starts on the first page with no events recorded.
        scroll_->setContentOffset({0, 0});
        recorder_->events.clear();
        turn.by(1);
        EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0})) << "the page slides on the clock";
        ui.advance(milliseconds(150));
        EXPECT_GT(scroll_->contentOffset().x, 160) << "past half a page";
        EXPECT_LT(scroll_->contentOffset().x, 320);
        turn.by(1);  // while it settles: part of the same turn, not a page further
        ui.advance(milliseconds(400));
        EXPECT_EQ(scroll_->contentOffset(), (Point{320, 0}));
        // A turned page reports like a settling flick, didScroll then didEndDecelerating, with no
        // drag events.
        EXPECT_EQ(recorder_->foldedEvents(), (std::vector<std::string>{"didScroll", "didEndDecelerating"}));
        // Two more turns from the second page: the first reaches 640, and the second finds no page
        // beyond it.
        turn.by(1);
        ui.advance(milliseconds(400));
        turn.by(1);
        ui.advance(milliseconds(400));
        EXPECT_EQ(scroll_->contentOffset(), (Point{640, 0})) << "the last page stays";
        turn.by(-1);
        ui.advance(milliseconds(400));
        EXPECT_EQ(scroll_->contentOffset(), (Point{320, 0}));
    }
}

TEST_F(ScrollViewTest, ScrollsTheLeastToShowARectAndGlidesWhenAnimated) {
    // A top inset of 10 and a bottom inset of 20; the expected offsets below include both.
    scroll_->setContentInset({10, 0, 20, 0});
    scroll_->scrollRectToVisible({0, 1000, 320, 100}, false);
    // The rect's bottom is 1100; 1100 - 460 visible + 20 bottom inset gives 660.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 1100 - 460 + 20}))
        << "its bottom at the visible bottom";
    scroll_->scrollRectToVisible({0, 300, 320, 100}, false);
    // The rect is above the view: its top 300 less the top inset 10 gives 290.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 300 - 10})) << "its top at the visible top";
    scroll_->scrollRectToVisible({0, 350, 320, 10}, false);
    // At 290 the rect from 350 to 360 is already in view, so the offset is unchanged.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 290})) << "already shown: no move";

    recorder_->events.clear();
    scroll_->setContentOffset({0, 0}, true);
    // The animated call returns before anything moves; the offset stays 290 until the clock
    // advances.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 290})) << "an animated move takes time";
    ui.advance(milliseconds(150));
    EXPECT_GT(scroll_->contentOffset().y, 0);
    EXPECT_LT(scroll_->contentOffset().y, 290);
    ui.advance(milliseconds(200));
    // After 350 ms in all the glide ends at 0. It reports a run of didScroll and
    // didEndScrollingAnimation, not didEndDecelerating.
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(recorder_->foldedEvents(),
              (std::vector<std::string>{"didScroll", "didEndScrollingAnimation"}));
}

}  // namespace
