// The test driver's own promises that the toolkit's tests and the screens' tests lean on:
// time moves through each timer in turn, typing reaches the focused editor, a failing test
// leaves a picture of the screen, and a view is said to be seen only when nothing hides it.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/FailureScreenshot.h"
#include "tests/support/ui/UiDriver.h"

#include <QLineEdit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

TEST(UiDriverTest, AdvanceRunsEachTimerAtItsOwnTimeSoTimersItStartsFollowOn) {
    netphone::test::UiDriver ui;
    const auto start = ui.clock().now();
    std::vector<long long> firedAt;
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(ui.clock().now() - start).count();
    };
    auto& loop = platform::RunLoop::main();
    std::vector<platform::TimerHandle> timers;
    timers.push_back(loop.schedule(100ms, [&] {
        firedAt.push_back(elapsed());
        timers.push_back(platform::RunLoop::main().schedule(100ms, [&] { firedAt.push_back(elapsed()); }));
    }));
    ui.advance(250ms);
    EXPECT_EQ(firedAt, (std::vector<long long>{100, 200}));
    EXPECT_EQ(elapsed(), 250);
}

TEST(UiDriverTest, TypesIntoTheFocusedEditor) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    EXPECT_FALSE(ui.typeText("1")) << "nothing has the focus yet";

    // Qt's editor straight in the window, until the toolkit's own text field takes its place.
    auto* editor = new QLineEdit(&window);
    editor->setGeometry(20, 60, 280, 30);
    editor->show();
    editor->setFocus();
    ui.drain();
    ASSERT_TRUE(ui.typeText("13800138000 你好"));
    EXPECT_EQ(editor->text().toStdString(), "13800138000 你好");
}

TEST(UiDriverTest, AFailedTestLeavesAPictureOfTheScreenNamedAfterIt) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    window.setBackgroundColor(Color::rgb(0, 160, 0));
    window.makeKeyAndVisible();
    ui.drain();

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = netphone::test::UiDriver::outputFolder() /
                      "UiDriverTest__AFailedTestLeavesAPictureOfTheScreenNamedAfterIt__failure.png";
    std::filesystem::remove(file);
    // The listener the test main installs, fed a failure by hand so this test can pass.
    netphone::test::FailureScreenshot listener;
    listener.OnTestStart(*test);
    listener.OnTestPartResult(::testing::TestPartResult(::testing::TestPartResult::kSuccess, __FILE__, __LINE__, "ok"));
    EXPECT_FALSE(std::filesystem::exists(file)) << "passing checks leave no picture";
    listener.OnTestPartResult(
        ::testing::TestPartResult(::testing::TestPartResult::kNonFatalFailure, __FILE__, __LINE__, "boom"));
    ASSERT_TRUE(std::filesystem::exists(file));

    const auto png = netphone::test::ScreenImage::load(file);
    EXPECT_TRUE(netphone::test::ScreenImage::near(png.colorAt({160, 240}), QColor(0, 160, 0)));
    std::filesystem::remove(file);
}

// A label in a box in a window; each case changes one thing and says what a person would miss.
struct SeenCase {
    const char* name;
    std::function<void(netphone::test::UiDriver&, View& box, Label& label)> change;
    const char* why;  // a part of the failure's message; nullptr: seen whole
};

class UiDriverSeenTest : public ::testing::TestWithParam<SeenCase> {};

TEST_P(UiDriverSeenTest, WholeOnScreenNamesWhatHidesAView) {
    netphone::test::UiDriver ui;
    Window& window = ui.makeWindow();
    auto* box = window.makeSubview<View>(Rect{20, 40, 200, 100});
    auto* label = box->makeSubview<Label>(Rect{10, 10, 100, 20}, "剩余体验时长:");
    window.makeKeyAndVisible();
    GetParam().change(ui, *box, *label);
    ui.drain();
    const ::testing::AssertionResult seen = ui.wholeOnScreen(label);
    if (!GetParam().why) {
        EXPECT_TRUE(seen);
    } else {
        EXPECT_FALSE(seen);
        EXPECT_THAT(seen.message(), ::testing::HasSubstr(GetParam().why));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UiDriverSeenTest,
    ::testing::Values(
        SeenCase{"in_sight", [](auto&, View&, Label&) {}, nullptr},
        SeenCase{"box_hidden", [](auto&, View& box, Label&) { box.setVisible(false); }, "its superview View is hidden"},
        SeenCase{"box_faded_out", [](auto&, View& box, Label&) { box.setAlpha(0); }, "is faded out"},
        SeenCase{"below_the_box", [](auto&, View&, Label& label) { label.setFrame({10, 90, 100, 20}); },
                 "lies outside the bounds (0,0 200x100) of its superview"},
        SeenCase{"box_past_the_window", [](auto&, View& box, Label&) { box.setFrame({250, 40, 200, 100}); },
                 "lies outside the bounds (0,0 320x480) of its window"},
        SeenCase{"covered_by_a_later_sibling",
                 [](auto&, View& box, Label&) { box.superview()->makeSubview<View>(Rect{0, 60, 320, 40}); },
                 "is covered by View"},
        SeenCase{"a_later_sibling_beside_it",
                 [](auto&, View& box, Label&) { box.superview()->makeSubview<View>(Rect{0, 200, 320, 40}); }, nullptr},
        SeenCase{"a_window_in_front",
                 [](netphone::test::UiDriver& ui, View&, Label&) {
                     Window& front = ui.makeWindow(Window::kLevelCall);
                     front.setFrame({0, 0, 320, 480});
                     front.makeKeyAndVisible();
                 },
                 "is covered by window"}),
    netphone::test::RowName{});

}  // namespace
