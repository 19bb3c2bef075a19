// The press-duration button on the driven clock: repeats while held, then a single tap or a
// long press; a touch taken by a scroll reports nothing more.
#include "dial/pad/CustomButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

// Keeps the name of each delegate call in the order the button made it.
class Recorder : public CustomButtonDelegate {
public:
    void customTap(CustomButton&) override { calls.push_back("customTap"); }
    void singleTap(CustomButton&) override { calls.push_back("singleTap"); }
    void longPress(CustomButton&) override { calls.push_back("longPress"); }
    std::vector<std::string> calls;
};

// For example, repeated(2, "singleTap") gives customTap, customTap, singleTap. A null last adds
// nothing after the taps.
std::vector<std::string> repeated(int taps, const char* last) {
    std::vector<std::string> calls(static_cast<std::size_t>(taps), "customTap");
    if (last) calls.emplace_back(last);
    return calls;
}

class CustomButtonTest : public ::testing::Test {
protected:
    // The window comes from the driver, so `ui` must be built before it.
    CustomButtonTest() : window(ui.makeWindow()) {
        window.makeKeyAndVisible();
        recorder = std::make_shared<Recorder>();
    }
    // The recorder is passed as a weak pointer. The fixture's shared pointer keeps it alive for
    // the whole test.
    CustomButton* makeButton(View& parent) {
        auto* button = parent.makeSubview<CustomButton>(Rect{100, 100, 100, 60});
        button->setBackgroundColor(Color::lightGrayColor());
        button->setDelegate(std::weak_ptr<CustomButtonDelegate>(recorder));
        return button;
    }

    // The declaration order matters. `sandbox` gives `ui` its clock, and `window` is made from
    // `ui` in the constructor, so reordering these fields would use an object before it is built.
    TestSandbox sandbox{true};
    UiDriver ui{sandbox.clock()};
    Window& window;
    std::shared_ptr<Recorder> recorder;
};

struct HeldCase {
    const char* name;
    std::chrono::milliseconds held;
    std::vector<std::string> calls;
};

class CustomButtonHeldTest : public CustomButtonTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(CustomButtonHeldTest, RepeatsWhileHeldThenTellsHowLong) {
    CustomButton* button = makeButton(window);
    // Holds the button for the given time on the driven clock, then releases it.
    ASSERT_TRUE(ui.longPress(button, GetParam().held));
    EXPECT_EQ(recorder->calls, GetParam().calls);
    // After the release, no repeat runs and the button counts the touch as ended.
    EXPECT_FALSE(button->repeating());
    EXPECT_TRUE(button->isTouchEnd());
}

// 500 ms is the boundary. Held exactly 500 ms ends with a single tap after 2 repeats; 501 ms ends
// with a long press after the same 2. Holding 1000 ms gives 5 repeats, and a 50 ms tap gives none.
INSTANTIATE_TEST_SUITE_P(Durations, CustomButtonHeldTest,
                         ::testing::Values(HeldCase{"held_one_second", 1000ms, repeated(5, "longPress")},
                                           HeldCase{"tapped_for_0_3_s", 300ms, repeated(1, "singleTap")},
                                           HeldCase{"quick_tap", 50ms, repeated(0, "singleTap")},
                                           HeldCase{"exactly_half_a_second", 500ms, repeated(2, "singleTap")},
                                           HeldCase{"just_over_half_a_second", 501ms, repeated(2, "longPress")}),
                         netphone::test::RowName{});

TEST_F(CustomButtonTest, ATouchTakenByAScrollStopsTheRepeatAndReportsNothing) {
    // The content is taller than the scroll view, so a drag can scroll it and take the touch from
    // the button inside.
    auto* scroll = window.makeSubview<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1200});
    CustomButton* button = makeButton(*scroll->contentView());
    ASSERT_TRUE(ui.press(button));
    ui.advance(200ms);
    // 200 ms of holding has produced one repeat.
    EXPECT_EQ(recorder->calls, repeated(1, nullptr));
    ui.moveTo({150, 60});  // the finger drags the content up: the scroll takes the touch
    EXPECT_FALSE(button->repeating());
    ui.advance(1s);
    // Neither the held time nor the release adds a call once the scroll has the touch.
    ui.release();
    ui.advance(1s);
    EXPECT_EQ(recorder->calls, repeated(1, nullptr)) << "no more repeats, no tap, no long press";
}

// While the touch lasts, `longPressOnce` reports a long press. The release then reports its single
// tap.
TEST_F(CustomButtonTest, LongPressOnceOnlyWhileTheTouchLasts) {
    CustomButton* button = makeButton(window);
    ASSERT_TRUE(ui.press(button));
    button->longPressOnce();
    ui.release();
    // After the release, later calls report nothing, even after the button is drawn.
    button->longPressOnce();
    // Drawing the released button does not make its touch look held again.
    ui.savePng("released");
    button->longPressOnce();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"longPress", "singleTap"}));
}

}  // namespace
}  // namespace netphone::test
