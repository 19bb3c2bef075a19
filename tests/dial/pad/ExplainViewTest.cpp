// The free-trial banner's countdown on the driven clock: minutes and seconds to the stored
// end, the end clearing the trial settings and showing the regular image for the SIM's
// country, and an end that cannot be read starting nothing.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/pad/SimCountry.h"
#include "dial/pad/ExplainView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

std::string setting(const char* key) { return CommonFunc::GetLocalDataString(key).value_or("<absent>"); }

// The SIM's country as the launch read it; a test sets it.
class SetSimCountry : public SimCountry {
public:
    int mccCountry() override { return mcc; }
    int mcc = SimCountry::kOther;
};

class ExplainViewTest : public ::testing::Test {
protected:
    ExplainViewTest() : window(ui.makeWindow()) {
        // A whole second, so the stamps (whole seconds) lie exactly where the test puts them.
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        sandbox.clock()->setWallTime(now);
        window.setBackgroundColor(Color::whiteColor());
        banner = window.makeSubview<ExplainView>(Rect{0, 0, 320, 154}, simCountry);
        window.makeKeyAndVisible();
    }

    static std::string stampIn(std::chrono::seconds from) {
        const auto wall = platform::Clock::shared()->wallNow() + from;
        return localTimeStamp(std::chrono::time_point_cast<platform::Clock::WallTime::duration>(wall));
    }
    void startTrial(const std::string& endSecond, const std::string& endTime = "") {
        CommonFunc::SetLocalDataString(std::string("新用户送30分钟"), "new_user_info");
        CommonFunc::SetLocalDataString(endTime, "new_user_end_time");
        CommonFunc::SetLocalDataString(endSecond, "new_user_end_second");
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
                         [](const auto& info) { return std::string(info.param.name); });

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
