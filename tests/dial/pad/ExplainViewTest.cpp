// The free-trial banner's countdown on the driven clock: minutes and seconds to the stored
// end, the end clearing the trial settings and showing the regular image for the SIM's
// country, an end that cannot be read starting nothing, a banner out of sight waiting for the
// end instead of ticking, and a refresh taking up what a later configuration stored. On the
// dial tab, on both screen sizes, the notice is drawn whole where a person sees it.
#include "LogicLayer/source/CommonFunc.h"
#include "dial/pad/SimCountry.h"
#include "dial/pad/ExplainView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/dial/pad/DialTabFixture.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

// The SIM's country as the launch read it; a test sets it.
class SetSimCountry : public SimCountry {
public:
    int mccCountry() override { return mcc; }
    int mcc = SimCountry::kOther;
};

class ExplainViewTest : public ::testing::Test {
protected:
    ExplainViewTest() : window(ui.makeWindow()) {
        wallClockOnAWholeSecond(*sandbox.clock());
        window.setBackgroundColor(Color::whiteColor());
        banner = window.makeSubview<ExplainView>(Rect{0, 0, 320, 154}, simCountry);
        window.makeKeyAndVisible();
    }

    void startTrial(const std::string& endSecond, const std::string& endTime = "") {
        storeTrial(endSecond, endTime);
        banner->displaySwitchView();
        ui.drain();
    }
    bool labelsShown() const {
        return !banner->labelInfo()->hidden() && !banner->labelDateTip()->hidden() && !banner->labelDate()->hidden();
    }
    std::string countdown() const { return banner->labelDate()->text(); }

    TestSandbox sandbox{true};
    SetSimCountry simCountry;
    UiDriver ui{sandbox.clock()};
    Window& window;
    ExplainView* banner = nullptr;
};

TEST_F(ExplainViewTest, CountsDownMinutesAndSeconds) {
    EXPECT_TRUE(banner->contentView()->hidden()) << "nothing shows before the first refresh";
    startTrial(stampIn(2min + 5s));
    EXPECT_FALSE(banner->contentView()->hidden());
    EXPECT_TRUE(labelsShown());
    EXPECT_EQ(banner->labelInfo()->text(), "新用户送30分钟");
    EXPECT_EQ(banner->labelDateTip()->text(), "剩余体验时长:");
    EXPECT_EQ(countdown(), "02:05");
    EXPECT_EQ(banner->imageCentral()->image().name(), "call_Explain_new.png");
    ui.savePng("trial");
    ui.advance(1s);
    EXPECT_EQ(countdown(), "02:04");
    banner->displaySwitchView();  // the tab appears again: still one step a second
    ui.advance(1s);
    EXPECT_EQ(countdown(), "02:03");
}

TEST_F(ExplainViewTest, HoursAndDaysAreNotShown) {
    startTrial(stampIn(1h + 2min));
    EXPECT_EQ(countdown(), "02:00");
}

TEST_F(ExplainViewTest, WithoutAnEndSecondTheServersEndTimeCounts) {
    startTrial("", stampIn(45s));
    EXPECT_EQ(countdown(), "00:45");
}

struct EndCase {
    const char* name;
    int mccCountry;
    const char* image;
};

class ExplainViewEndTest : public ExplainViewTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ExplainViewEndTest, PassingTheEndClearsTheTrialAndShowsTheRegularImage) {
    simCountry.mcc = GetParam().mccCountry;
    startTrial(stampIn(1s), stampIn(1s));
    EXPECT_EQ(countdown(), "00:01");
    ui.advance(1s);
    EXPECT_EQ(countdown(), "00:00");
    EXPECT_EQ(setting("new_user_info"), "新用户送30分钟") << "the end itself still counts";
    ui.advance(1s);
    EXPECT_EQ(countdown(), "00:00") << "a negative component shows 00";
    EXPECT_FALSE(labelsShown());
    EXPECT_FALSE(banner->countdownRunning());
    for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) EXPECT_EQ(setting(key), "") << key;
    EXPECT_EQ(banner->imageCentral()->image().name(), GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(Countries, ExplainViewEndTest,
                         ::testing::Values(EndCase{"united_states_sim", 2, "call_Explain_US.png"},
                                           EndCase{"china_sim", 1, "call_Explain.png"},
                                           EndCase{"other_sim", 0, "call_Explain.png"}),
                         netphone::test::RowName{});

TEST_F(ExplainViewTest, AnEndThatCannotBeReadStartsNothing) {
    for (const char* end : {"2026-12-31", "soon", "2026-02-30 10:00:00"}) {
        SCOPED_TRACE(end);
        startTrial(end);
        EXPECT_FALSE(labelsShown());
        EXPECT_FALSE(banner->countdownRunning());
        EXPECT_EQ(setting("new_user_end_second"), end) << "the settings stay as they are";
        EXPECT_EQ(setting("new_user_info"), "新用户送30分钟");
        banner->TimerStart();
        ui.advance(2s);
        EXPECT_FALSE(banner->countdownRunning());
        EXPECT_EQ(setting("new_user_end_second"), end);
    }
}

TEST_F(ExplainViewTest, NoTrialShowsTheRegularImageAlone) {
    banner->displaySwitchView();
    EXPECT_FALSE(banner->contentView()->hidden());
    EXPECT_FALSE(labelsShown());
    EXPECT_EQ(banner->imageCentral()->image().name(), "call_Explain.png");
}

TEST_F(ExplainViewTest, EachPictureHasThePixelsOfTheFrameItIsShownIn) {
    // A picture decoded larger than its frame costs memory for pixels the screen never shows.
    const Rect frame = banner->imageCentral()->frame();
    const double scale = Screen::main().scale();
    const QSize framePixels(qRound(frame.width() * scale), qRound(frame.height() * scale));
    for (const char* name : {ExplainView::kTrialImage, ExplainView::kRegularImage, ExplainView::kRegularImageUS}) {
        const Image picture = Image::named(name);
        EXPECT_FALSE(picture.isMissing()) << name;
        EXPECT_EQ(picture.pixmap().size(), framePixels) << name << " at scale " << scale;
    }
}

TEST_F(ExplainViewTest, OutOfSightTheCountdownWaitsForTheEndInsteadOfTicking) {
    startTrial(stampIn(2min + 5s));
    ui.advance(1s);
    EXPECT_EQ(countdown(), "02:04");
    const auto wakeIn = [] {
        const auto& loop = platform::RunLoop::main();
        const auto next = loop.nextTimerDeadline();
        return next ? std::chrono::duration_cast<std::chrono::seconds>(*next - loop.clock()->now()) : -1s;
    };
    EXPECT_EQ(wakeIn(), 1s) << "in sight: a step a second";

    // Hidden, the next step is the last: the one that finds the end passed.
    banner->setVisible(false);
    ui.advance(1s);
    EXPECT_EQ(wakeIn(), 2min + 5s - 2s + 1s);
    ui.advance(30s);
    EXPECT_TRUE(banner->countdownRunning());
    EXPECT_EQ(setting("new_user_info"), "新用户送30分钟");

    // Back in sight: the figure is up to date at once and ticks again.
    banner->setVisible(true);
    ui.drain();
    EXPECT_EQ(countdown(), "01:33");
    EXPECT_EQ(wakeIn(), 1s);
    ui.advance(1s);
    EXPECT_EQ(countdown(), "01:32");

    // The end passes out of sight: the trial ends on time all the same.
    banner->setVisible(false);
    ui.advance(1s);
    ui.advance(91s);
    EXPECT_EQ(setting("new_user_info"), "新用户送30分钟") << "the end itself still counts";
    ui.advance(1s);
    EXPECT_FALSE(banner->countdownRunning());
    for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) EXPECT_EQ(setting(key), "") << key;
    EXPECT_EQ(banner->imageCentral()->image().name(), "call_Explain.png");
}

TEST_F(ExplainViewTest, AnEndPassedWhileTheProgramWasNotRunningEndsAtTheFirstRefresh) {
    storeTrial(stampIn(-90s));
    banner->displaySwitchView();
    ui.drain();
    EXPECT_FALSE(banner->countdownRunning());
    for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) EXPECT_EQ(setting(key), "") << key;
    EXPECT_FALSE(labelsShown());
    EXPECT_EQ(banner->imageCentral()->image().name(), "call_Explain.png");
}

// The application delegate's refresh after a configuration was stored finds the countdown
// waiting out of sight for the old end.
struct RefreshCase {
    const char* name;
    std::function<void()> storeConfiguration;
    std::chrono::seconds endsAfter;  // from the refresh
};

class ExplainViewRefreshTest : public ExplainViewTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(ExplainViewRefreshTest, TheCountdownStartsAfreshFromWhatIsStored) {
    startTrial(stampIn(10min));
    banner->setVisible(false);
    ui.advance(1s);
    GetParam().storeConfiguration();
    banner->displaySwitchView();
    ui.drain();
    if (GetParam().endsAfter > 0s) {
        ui.advance(GetParam().endsAfter - 1s);
        EXPECT_EQ(setting("new_user_info"), "新用户送30分钟") << "the end itself still counts";
        ui.advance(1s);
    }
    EXPECT_FALSE(banner->countdownRunning());
    for (const char* key : {"new_user_info", "new_user_end_time", "new_user_end_second"}) EXPECT_EQ(setting(key), "") << key;
    EXPECT_FALSE(labelsShown());
    EXPECT_EQ(banner->imageCentral()->image().name(), "call_Explain.png");
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, ExplainViewRefreshTest,
    ::testing::Values(RefreshCase{"end_moved_earlier", [] { storeTrial(stampIn(1min)); }, 61s},
                      RefreshCase{"end_moved_into_the_past", [] { storeTrial(stampIn(-5s)); }, 0s},
                      RefreshCase{"offer_ended",
                                  [] {
                                      storeTrial("");
                                      CommonFunc::SetLocalDataString(std::string(), "new_user_info");
                                  },
                                  0s}),
    netphone::test::RowName{});

// --- The notice on the dial tab, as the window draws it ------------------------------------------

bool isCountdownInk(QColor c) { return c.red() > 200 && c.green() > 70 && c.green() < 170 && c.blue() < 110; }
bool isDarkInk(QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

class TrialNoticeOnTheDialTabTest : public DialTabTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            Screen::main().setTallMode(true);
            Application::reset();
            Application::shared().screenWidget().show();
            ui.drain();
        }
        wallClockOnAWholeSecond(*sandbox_.clock());
    }
    // The label's frame on the screen, in points.
    Rect onScreen(const Label* label) {
        const QPoint origin = label->mapTo(&ui.screenWidget(), QPoint(0, 0));
        return {double(origin.x()), double(origin.y()), label->frame().width(), label->frame().height()};
    }
    void expectNoticeReads(const std::string& countdown) {
        ExplainView* banner = dial->explainView();
        EXPECT_EQ(banner->imageCentral()->image().name(), ExplainView::kTrialImage);
        for (Label* label : {banner->labelInfo(), banner->labelDateTip(), banner->labelDate()}) {
            EXPECT_TRUE(ui.wholeOnScreen(label));
        }
        EXPECT_EQ(banner->labelInfo()->text(), "新用户送30分钟");
        EXPECT_EQ(banner->labelInfo()->drawnFontSize(), 15) << "the text fits without shrinking";
        EXPECT_EQ(banner->labelDateTip()->text(), "剩余体验时长:");
        EXPECT_EQ(banner->labelDate()->text(), countdown);
        // What the screen shows there: the text in black, the countdown in its orange.
        const ScreenImage shot = ui.screenImage();
        EXPECT_GT(shot.countPixels(onScreen(banner->labelInfo()), isDarkInk), 40);
        EXPECT_GT(shot.countPixels(onScreen(banner->labelDateTip()), isDarkInk), 40);
        EXPECT_GT(shot.countPixels(onScreen(banner->labelDate()), isCountdownInk), 20);
    }
};

TEST_P(TrialNoticeOnTheDialTabTest, TheNoticeIsDrawnWholeAboveThePad) {
    storeTrial(stampIn(12min + 34s));
    ASSERT_NO_FATAL_FAILURE(openDialTab(false));
    ASSERT_NO_FATAL_FAILURE(expectNoticeReads("12:34"));
    ExplainView* banner = dial->explainView();
    const double padTop = dial->dialSheetViewController()->view()->frame().minY();
    EXPECT_LE(banner->labelDate()->convertRect(banner->labelDate()->bounds(), dial->view()).maxY(), padTop);
    ui.savePng(GetParam() ? "tall" : "short");

    // The pad slid away leaves the notice where it is; typing takes the banner away and stops
    // its every-second steps; deleting brings both back, up to date.
    ASSERT_NO_FATAL_FAILURE(type("1"));
    EXPECT_FALSE(ui.wholeOnScreen(banner->labelDate()));
    ui.advance(9700ms);  // to 10 s after the first step
    ASSERT_NO_FATAL_FAILURE(type("<"));
    ASSERT_NO_FATAL_FAILURE(expectNoticeReads("12:24"));
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, TrialNoticeOnTheDialTabTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "tall" : "short"); });

TEST(ExplainViewText, MinutesAndSecondsComponents) {
    EXPECT_EQ(ExplainView::countdownText(125), "02:05");
    EXPECT_EQ(ExplainView::countdownText(3720), "02:00");
    EXPECT_EQ(ExplainView::countdownText(9), "00:09");
    EXPECT_EQ(ExplainView::countdownText(0), "00:00");
    EXPECT_EQ(ExplainView::countdownText(-60), "00:00") << "one minute past: minutes -1";
    EXPECT_EQ(ExplainView::countdownText(-65), "00:00");
}

}  // namespace
}  // namespace netphone::test
