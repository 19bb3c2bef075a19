// Controls under a finger: the control events a touch sends as it goes down, moves and lifts
// inside or outside, and a button's look per state with the normal state as the fallback.
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::ScreenImage;

// Each control event the fixture listens to, with the short name it is logged under. Every event
// the button sends appends its name, so a test compares the whole sequence and its order.
const std::pair<ControlEvent, const char*> kEventNames[] = {
    {TouchDown, "down"},          {TouchDragInside, "drag-inside"}, {TouchDragOutside, "drag-outside"},
    {TouchDragEnter, "enter"},    {TouchDragExit, "exit"},          {TouchUpInside, "up-inside"},
    {TouchUpOutside, "up-outside"}, {TouchCancel, "cancel"},
};

class ControlTest : public ::testing::Test {
protected:
    // The driver is declared before the window, so it is built first. Members initialise in
    // declaration order, so `ui.makeWindow()` is valid here.
    ControlTest() : window(ui.makeWindow()) {
        window.setBackgroundColor(Color::whiteColor());
        // The frame is (100,200) with size 120 x 44, so the button covers screen points (100,200)
        // to (220,244).
        button = window.makeSubview<Button>(Rect{100, 200, 120, 44}, ButtonType::RoundedRect);
        button->setTitle("确定");
        for (const auto& [event, name] : kEventNames) {
            // The name is copied into the lambda and points into the static table, so it outlives
            // the button. Each callback also records whether the control was highlighted when the
            // event was sent.
            button->addTarget(event, [this, name = name](Control& c) {
                events.push_back(name);
                highlightedAt.push_back(c.highlighted());
            });
        }
        window.makeKeyAndVisible();
        ui.drain();
    }

    netphone::test::UiDriver ui;
    Window& window;
    Button* button = nullptr;
    std::vector<std::string> events;
    std::vector<bool> highlightedAt;
};

// The finger goes down on the button and visits each point of moves in order before lifting.
// Expected lists the event names the button must send.
struct TouchPath {
    const char* name;
    std::vector<Point> moves;  // screen points the finger passes before it lifts
    std::vector<std::string> expected;
};

// (160,280) is 36 points below the bottom edge at 244, inside the margin, so the finger only drags
// inside. (160,400) is 156 below, so the button sends exit then drag-outside, and lifting there
// gives up-outside. Coming back to (150,220), inside the frame, sends enter then drag-inside.
TEST_F(ControlTest, ATouchSendsTheEventsOfWhereItGoesAndWhereItLifts) {
    // The button spans (100,200)-(220,244); a finger may stray 70 points and still count as in.
    const TouchPath paths[] = {
        {"tap", {}, {"down", "up-inside"}},
        {"slide a little off the edge", {{160, 280}}, {"down", "drag-inside", "up-inside"}},
        {"slide far below", {{160, 400}}, {"down", "exit", "drag-outside", "up-outside"}},
        {"away and back",
         {{160, 400}, {150, 220}},
         {"down", "exit", "drag-outside", "enter", "drag-inside", "up-inside"}},
    };
    // One fixture serves every path, so events is cleared each time. A failing ASSERT inside the
    // loop ends the whole test, not just that path.
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        events.clear();
        ASSERT_TRUE(ui.press(button));
        EXPECT_TRUE(button->highlighted()) << "highlighted while the finger is down";
        for (Point p : path.moves) ui.moveTo(p);
        ui.release();
        EXPECT_EQ(events, path.expected);
        EXPECT_FALSE(button->highlighted()) << "no longer highlighted once lifted";
    }
}

// Highlight is set before down is sent and already cleared when up-inside is sent, hence true then
// false.
TEST_F(ControlTest, TouchDownComesBeforeTheFingerLiftsAndTheControlIsHighlightedByThen) {
    ASSERT_TRUE(ui.press(button));
    EXPECT_EQ(events, std::vector<std::string>{"down"});
    EXPECT_EQ(highlightedAt, std::vector<bool>{true});
    ui.release();
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
    EXPECT_EQ(highlightedAt, (std::vector<bool>{true, false}));
}

TEST_F(ControlTest, ASubviewThatTakesNoTouchesLetsTheButtonUnderItBeTapped) {
    // A decoration over the button's middle (a badge, an icon): a plain view, interactive by
    // default, that does not handle touches itself.
    auto* badge = button->makeSubview<View>(Rect{40, 2, 40, 40});
    badge->setBackgroundColor(Color::rgb(255, 59, 48));
    // The icon accepts interaction but has no touch handling of its own, like the badge.
    auto* icon = button->makeSubview<ImageView>(Rect{10, 10, 20, 20});
    icon->setUserInteractionEnabled(true);
    // The button's centre, (60,22) in its own coordinates, lies inside the badge (40 to 80 across,
    // 2 to 42 down). A tap at the centre therefore lands on the badge first.
    ASSERT_TRUE(ui.tap(button));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));

    events.clear();
    // The touch starts on the badge itself. Moving to (160,400) is 156 points below the button,
    // beyond the margin.
    ASSERT_TRUE(ui.press(badge));
    ui.moveTo({160, 400});
    ui.release();
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "drag-outside", "up-outside"}))
        << "the button follows the finger that went down on its decoration";
    EXPECT_FALSE(button->highlighted());
}

// Titled states each get a title, background image and image named after the state. Asked is the
// state read back.
struct StateLook {
    const char* name;
    std::vector<ControlState> titled;  // states given a title of their own
    ControlState asked;
    const char* expected;
};

// A state maps to the name used for its title and images, so a read-back value names the state it
// was set for. Any value other than the four single states maps to "selected+highlighted".
std::string titleFor(ControlState s) {
    switch (static_cast<std::uint32_t>(s)) {
    case StateNormal: return "normal";
    case StateHighlighted: return "highlighted";
    case StateDisabled: return "disabled";
    case StateSelected: return "selected";
    default: return "selected+highlighted";
    }
}

TEST(ButtonStateTest, AStateWithoutItsOwnLookFallsBackToTheNormalOne) {
    netphone::test::UiDriver ui;
    // The combined state is the OR of two flags. With only normal, selected and highlighted set,
    // it must fall back to the selected look.
    const auto selectedHighlighted = static_cast<ControlState>(StateSelected | StateHighlighted);
    const StateLook looks[] = {
        {"highlighted falls back to normal", {StateNormal}, StateHighlighted, "normal"},
        {"disabled falls back to normal", {StateNormal}, StateDisabled, "normal"},
        {"selected falls back to normal", {StateNormal}, StateSelected, "normal"},
        {"highlighted has its own", {StateNormal, StateHighlighted}, StateHighlighted, "highlighted"},
        {"selected+highlighted falls back to selected", {StateNormal, StateSelected, StateHighlighted},
         selectedHighlighted, "selected"},
        {"selected+highlighted has its own", {StateNormal, StateSelected, selectedHighlighted},
         selectedHighlighted, "selected+highlighted"},
        {"nothing set: nothing", {}, StateHighlighted, ""},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        Window& window = ui.makeWindow();
        auto* b = window.makeSubview<Button>(Rect{0, 0, 50, 50});
        for (ControlState s : look.titled) {
            b->setTitle(titleFor(s), s);
            // Only the name given to fromPixmap is checked, through name(). The pixmaps' pixels
            // play no part.
            b->setBackgroundImage(Image::fromPixmap(QPixmap(2, 2), titleFor(s)), s);
            b->setImage(Image::fromPixmap(QPixmap(2, 2), titleFor(s)), s);
        }
        EXPECT_EQ(b->titleForState(look.asked), look.expected);
        EXPECT_EQ(b->backgroundImageForState(look.asked).name(), look.expected);
        EXPECT_EQ(b->imageForState(look.asked).name(), look.expected);
    }
}

TEST_F(ControlTest, APressedButtonShowsItsPressedImageOrElseItsNormalOne) {
    const Image normal = Image::named("Calling_TerminateShort_Normal.png");
    const Image down = Image::named("Calling_TerminateShort_Down.png");
    ASSERT_FALSE(normal.isMissing() || down.isMissing()) << "the bundle's images come from target ui_images";
    button->setFrame({94, 300, 132, 52});
    button->setBackgroundImage(normal);
    // A point of the images' plain fill, away from the glyph and the text.
    const Point inImage{12, 26};
    // Pixels are read at twice the point coordinates, taking the images as 2x. The point (12,26)
    // becomes pixel (24,52).
    const QColor normalFill = normal.pixmap().toImage().pixelColor(int(inImage.x * 2), int(inImage.y * 2));
    const QColor downFill = down.pixmap().toImage().pixelColor(int(inImage.x * 2), int(inImage.y * 2));
    // If the fills were this close, the screen checks could not tell which image was drawn.
    ASSERT_FALSE(ScreenImage::near(normalFill, downFill, 10)) << "the pressed image looks different";
    const Point onScreen{94 + inImage.x, 300 + inImage.y};

    ASSERT_TRUE(ui.press(button));
    EXPECT_EQ(button->currentBackgroundImage().name(), normal.name());
    EXPECT_TRUE(ScreenImage::near(ui.screenImage().colorAt(onScreen), normalFill, 4))
        << "no pressed image: the normal one is drawn";
    ui.release();

    // The highlighted image is set only now, so the second press draws it and lifting restores the
    // normal fill.
    button->setBackgroundImage(down, StateHighlighted);
    ASSERT_TRUE(ui.press(button));
    EXPECT_TRUE(ScreenImage::near(ui.screenImage().colorAt(onScreen), downFill, 4));
    ui.release();
    EXPECT_TRUE(ScreenImage::near(ui.screenImage().colorAt(onScreen), normalFill, 4)) << "back when lifted";
}

}  // namespace
