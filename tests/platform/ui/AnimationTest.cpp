// View animations step from the main run loop's clock: with the driver's manual clock a test
// sees the values a person would see at each moment, and the completion once.
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::ScreenImage;

// Frames are placed on whole points, and values step every 16 ms.
constexpr double kPointTolerance = 2;
// A one-second fade moves alpha about 0.016 per 16 ms step, so this allows roughly two steps
// either way.
constexpr double kAlphaTolerance = 0.03;

class AnimationTest : public ::testing::Test {
protected:
    // A red 100-point box at (0, 20) on a white window. Draining first means the window is shown
    // before any animation starts.
    AnimationTest() : window(ui.makeWindow()) {
        window.setBackgroundColor(Color::whiteColor());
        box = window.makeSubview<View>(Rect{0, 20, 100, 100});
        box->setBackgroundColor(Color::rgb(255, 0, 0));
        window.makeKeyAndVisible();
        ui.drain();
    }
    // Every completion call, in order, with its `finished` flag.
    std::function<void(bool)> record(std::vector<bool>& calls) {
        // Captures calls by reference, so the vector must outlive every animation given this
        // completion.
        return [&calls](bool finished) { calls.push_back(finished); };
    }

    netphone::test::UiDriver ui;
    Window& window;
    View* box = nullptr;
};

// Checks each of the four components within kPointTolerance and labels any failure with when.
void expectFrameNear(const Rect& actual, const Rect& expected, const char* when) {
    EXPECT_NEAR(actual.x(), expected.x(), kPointTolerance) << when;
    EXPECT_NEAR(actual.y(), expected.y(), kPointTolerance) << when;
    EXPECT_NEAR(actual.width(), expected.width(), kPointTolerance) << when;
    EXPECT_NEAR(actual.height(), expected.height(), kPointTolerance) << when;
}

TEST_F(AnimationTest, FrameAndAlphaAtStartHalfTimeAndEndWithOneCompletion) {
    std::vector<bool> done;
    const Rect start = box->frame();
    // The move is linear from (0, 20, 100, 100) to (100, 220, 200, 100) over 1 s. Halfway the box
    // is at (50, 120, 150, 100) with alpha 0.5, and red at half alpha over white is about (255,
    // 128, 128).
    const Rect end{100, 220, 200, 100};
    View::animate(1.0, [&] {
        box->setFrame(end);
        box->setAlpha(0);
    }, record(done));

    // The model takes the new values at once; what is drawn has not moved yet.
    EXPECT_EQ(box->frame(), end);
    EXPECT_EQ(box->alpha(), 0);
    expectFrameNear(box->presentationFrame(), start, "at the start");
    EXPECT_NEAR(box->presentationAlpha(), 1, kAlphaTolerance);

    ui.advance(500ms);
    expectFrameNear(box->presentationFrame(), {50, 120, 150, 100}, "at half time");
    EXPECT_NEAR(box->presentationAlpha(), 0.5, kAlphaTolerance);
    // Drawn half transparent: red over white gives pink.
    const ScreenImage half = ui.screenImage();
    EXPECT_TRUE(ScreenImage::near(half.colorAt(box->presentationFrame().center()), QColor(255, 128, 128), 8));
    EXPECT_TRUE(done.empty());

    ui.advance(500ms);
    expectFrameNear(box->presentationFrame(), end, "at the end");
    EXPECT_EQ(box->presentationAlpha(), 0);
    EXPECT_EQ(done, std::vector<bool>{true});

    ui.advance(2s);
    EXPECT_EQ(done, std::vector<bool>{true}) << "the completion runs once";
}

TEST_F(AnimationTest, ASecondAnimationOfTheSamePropertyTakesOverFromWhereTheFirstIs) {
    std::vector<bool> first, second;
    View::animate(1.0, [&] { box->setAlpha(0); }, record(first));
    ui.advance(300ms);
    // At 300 ms of a 1 s fade from 1 to 0, alpha reads 0.7.
    const double reached = box->presentationAlpha();
    EXPECT_NEAR(reached, 0.7, kAlphaTolerance);

    // The new animation cancels the first with finished false and starts from 0.7. 500 ms into its
    // one second it reads 0.7 + 0.3 / 2 = 0.85, and the further 600 ms takes it past its end.
    View::animate(1.0, [&] { box->setAlpha(1); }, record(second));
    ui.drain();
    EXPECT_EQ(first, std::vector<bool>{false}) << "the first ends unfinished, at once";
    EXPECT_NEAR(box->presentationAlpha(), reached, kAlphaTolerance) << "no jump";

    ui.advance(500ms);
    EXPECT_NEAR(box->presentationAlpha(), reached + (1 - reached) / 2, kAlphaTolerance);
    ui.advance(600ms);
    EXPECT_EQ(box->presentationAlpha(), 1);
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{true});
}

TEST_F(AnimationTest, AnAnimationThatLosesOneOfItsPropertiesEndsUnfinished) {
    std::vector<bool> both, alphaOnly;
    View::animate(1.0, [&] {
        box->setAlpha(0);
        box->setFrame({0, 320, 100, 100});
    }, record(both));
    ui.advance(200ms);
    // The 0.2 s alpha animation takes alpha away from the first one, which keeps only its frame.
    // At 500 ms y is 20 + 300 × 0.5 = 170, and by 1.1 s the move has ended at 320 and reported
    // false.
    View::animate(0.2, [&] { box->setAlpha(1); }, record(alphaOnly));

    // The frame goes on moving to its end; the completion then says it was cut short.
    ui.advance(300ms);
    EXPECT_EQ(alphaOnly, std::vector<bool>{true});
    EXPECT_TRUE(both.empty());
    EXPECT_NEAR(box->presentationFrame().y(), 20 + 300 * 0.5, kPointTolerance);
    ui.advance(600ms);
    EXPECT_EQ(box->presentationFrame().y(), 320);
    EXPECT_EQ(both, std::vector<bool>{false});
}

TEST_F(AnimationTest, SettingAValueOutsideAnAnimationStopsItThere) {
    std::vector<bool> done;
    View::animate(1.0, [&] { box->setFrame({200, 20, 100, 100}); }, record(done));
    ui.advance(400ms);
    // Setting the frame outside animate() ends the running animation with false and shows the new
    // frame at once.
    box->setFrame({10, 30, 100, 100});
    ui.drain();
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_EQ(box->presentationFrame(), (Rect{10, 30, 100, 100}));
    ui.advance(1s);
    EXPECT_EQ(box->presentationFrame(), (Rect{10, 30, 100, 100})) << "the stopped animation no longer moves it";
    EXPECT_EQ(done, std::vector<bool>{false});
}

TEST_F(AnimationTest, ADelayedAnimationWaitsAndAZeroLengthOneAppliesAtOnce) {
    std::vector<bool> delayed, instant;
    // The fade waits 0.25 s and then runs for 0.4 s. Alpha is still 1 at 240 ms, reads 0.5 at 450
    // ms (200 ms in), and the fade is over by 750 ms. The zero-length move shows at once, though
    // its completion waits for the run loop.
    View::animate(0.4, 0.25, [&] { box->setAlpha(0); }, record(delayed));
    View::animate(0, [&] { box->setFrame({0, 300, 50, 50}); }, record(instant));
    EXPECT_EQ(box->presentationFrame(), (Rect{0, 300, 50, 50}));
    EXPECT_TRUE(instant.empty()) << "the completion comes from the run loop, not from inside animate()";
    ui.drain();
    EXPECT_EQ(instant, std::vector<bool>{true});

    ui.advance(240ms);
    EXPECT_EQ(box->presentationAlpha(), 1) << "still waiting for its delay";
    ui.advance(210ms);  // 200 ms into its 400
    EXPECT_NEAR(box->presentationAlpha(), 0.5, kAlphaTolerance);
    ui.advance(300ms);
    EXPECT_EQ(box->presentationAlpha(), 0);
    EXPECT_EQ(delayed, std::vector<bool>{true});
    EXPECT_EQ(instant, std::vector<bool>{true});
}

TEST_F(AnimationTest, ACompletionMayStartTheNextAnimation) {
    std::vector<bool> second;
    // The first fade ends at 200 ms, and its completion starts the second. At 300 ms the second is
    // 100 ms into its 200, around the middle, and it ends by 500 ms.
    View::animate(0.2, [&] { box->setAlpha(0); }, [&](bool) {
        View::animate(0.2, [&] { box->setAlpha(1); }, record(second));
    });
    ui.advance(300ms);
    EXPECT_GT(box->presentationAlpha(), 0.2) << "the second runs from the first one's end";
    EXPECT_LT(box->presentationAlpha(), 0.8);
    ui.advance(200ms);
    EXPECT_EQ(box->presentationAlpha(), 1);
    EXPECT_EQ(second, std::vector<bool>{true});
}

}  // namespace
