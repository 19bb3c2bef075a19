// Which taps reach a button: the driver's verdict for each way a button can be out of reach,
// and Qt's own delivery agreeing with it when the same point is clicked regardless.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace platform::ui;
using ::testing::HasSubstr;

// A white window with a grey panel holding the "呼叫" button at (60,140)-(180,184) on the screen.
struct TapScene {
    netphone::test::UiDriver& ui;
    Window& window;
    View* panel;
    Button* button;
    int taps = 0;

    // Builds the panel at (20,100) and the button at (40,40) inside it, so the button covers
    // (60,140) to (180,184) on the screen and its centre is (120,162); the closing drain settles
    // the scene before a case changes it.
    explicit TapScene(netphone::test::UiDriver& driver)
        : ui(driver), window(driver.makeWindow(Window::kLevelNormal)) {
        window.setBackgroundColor(Color::whiteColor());
        panel = window.makeSubview<View>(Rect{20, 100, 280, 200});
        panel->setObjectName("panel");
        panel->setBackgroundColor(Color::lightGrayColor());
        button = panel->makeSubview<Button>(Rect{40, 40, 120, 44}, ButtonType::RoundedRect);
        button->setTitle("呼叫");
        // The action holds this scene's address, so the scene must stay where it was built for as
        // long as the button can be tapped; each delivered TouchUpInside adds one to taps.
        button->addTarget(TouchUpInside, [this](Control&) { ++taps; });
        window.makeKeyAndVisible();
        ui.drain();
    }
};

struct TapCase {
    std::string name;
    // Runs once on a freshly built scene, before the test drains and taps; it may add views or
    // windows through the scene's driver.
    std::function<void(TapScene&)> arrange;
    // Empty: the tap lands. Otherwise words the driver's refusal must contain.
    std::vector<std::string> refusal;
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const TapCase& c) { return out << c.name; }

class TapDeliveryTest : public ::testing::TestWithParam<TapCase> {
protected:
    netphone::test::UiDriver ui;
};

// A case either expects the driver's tap to land exactly once, or expects a refusal naming its
// reason, followed by a real click at the same point that must also fail to reach the button.
TEST_P(TapDeliveryTest, DriverAndQtAgreeWhetherTheButtonIsHit) {
    const TapCase& c = GetParam();
    TapScene scene(ui);
    c.arrange(scene);
    // The case's changes must be applied before the button's screen position is read and before
    // either tap.
    ui.drain();
    // Where a person would put a finger: the button's centre on the screen.
    const Point centre = scene.button->convertPoint({scene.button->bounds().width() / 2,
                                                     scene.button->bounds().height() / 2}, nullptr);

    // The result is true when the driver delivered the tap; when it is false, its message says why
    // the button could not be reached.
    const auto result = ui.tap(scene.button);
    if (c.refusal.empty()) {
        EXPECT_TRUE(result);
        EXPECT_EQ(scene.taps, 1);
        return;
    }
    EXPECT_FALSE(result);
    for (const auto& word : c.refusal) EXPECT_THAT(result.message(), HasSubstr(word));
    EXPECT_EQ(scene.taps, 0);

    // A finger at the same place anyway: Qt's delivery must not reach the button either.
    const bool onScreen = centre.x >= 0 && centre.x < 320 && centre.y >= 0 && centre.y < 480;
    // Only points on the 320x480 screen are clicked. In OffTheScreen the centre lies at 20 + 320 +
    // 60 = 400 on x, so only the driver's verdict is checked there.
    if (onScreen) {
        ui.tapAt(centre);
        EXPECT_EQ(scene.taps, 0) << "Qt delivered a tap the driver refused";
    }
}

const TapCase kTapCases[] = {
    {"VisibleEnabled", [](TapScene&) {}, {}},
    {"Hidden", [](TapScene& s) { s.button->setVisible(false); }, {"Button", "\"呼叫\"", "is hidden"}},
    {"SuperviewHidden", [](TapScene& s) { s.panel->setVisible(false); },
     {"its superview", "'panel'", "is hidden"}},
    {"AlphaZero", [](TapScene& s) { s.button->setAlpha(0); }, {"\"呼叫\"", "alpha 0"}},
    {"SuperviewAlphaZero", [](TapScene& s) { s.panel->setAlpha(0.005); }, {"'panel'", "alpha"}},
    {"Disabled", [](TapScene& s) { s.button->setEnabled(false); }, {"\"呼叫\"", "is disabled"}},
    {"NonInteractiveParent", [](TapScene& s) { s.panel->setUserInteractionEnabled(false); },
     {"user interaction is off", "its superview", "'panel'"}},
    {"CoveredByCallWindow",
     [](TapScene& s) {
         // The overlay is partly transparent but still sits over the whole scene at a higher
         // level, and the refusal names it by object name and level.
         Window& call = s.ui.makeWindow(Window::kLevelCall);
         call.setObjectName("call");
         call.setBackgroundColor(Color::rgb(0, 0, 0, 0.6));
         call.setVisible(true);
     },
     {"covered by window", "'call'", "level 50"}},
    {"CoveredBySiblingInFront",
     [](TapScene& s) {
         // Added last, the sheet is in front of the button; it spans panel y 0 to 120, which
         // contains the button's y 40 to 84.
         auto* sheet = s.panel->makeSubview<View>(Rect{0, 0, 280, 120});
         sheet->setObjectName("sheet");
         sheet->setBackgroundColor(Color::rgb(0, 0, 255));
     },
     {"hits View 'sheet'", "in front of it"}},
    {"OutsideSuperviewBounds",
     // The panel is 140 points wide; the button's centre lies 60 points beyond its edge,
     // still on the screen.
     [](TapScene& s) {
         // The button's centre lands at screen x 220, which is still on the screen, so Qt's click
         // is tried and must also miss.
         s.panel->setFrame({20, 100, 140, 200});
         s.button->setFrame({150, 40, 100, 44});
     },
     {"outside the bounds of its superview", "'panel'"}},
    {"OffTheScreen", [](TapScene& s) { s.button->setFrame({320, 40, 120, 44}); },
     {"outside the screen"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TapDeliveryTest, ::testing::ValuesIn(kTapCases),
                         netphone::test::RowName{});

// A lookup that finds nothing hands the tap a null view, and the tap reports that instead of
// failing some other way.
TEST(TapDriverTest, TappingNothingSaysSo) {
    netphone::test::UiDriver ui;
    const auto result = ui.tap(ui.findButton("不存在"));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("no view to tap"));
}

// Unlike the find* calls, button, viewWithTag and label record a non-fatal failure when nothing
// matches. Each lookup gets its own wrapper because EXPECT_NONFATAL_FAILURE requires exactly one
// such failure, and its message must contain the given text: the name looked for, or a view that
// is there.
TEST(TapDriverTest, ALookupThatFindsNothingFailsNamingWhatItLookedForAndWhatIsThere) {
    netphone::test::UiDriver ui;
    TapScene scene(ui);
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.button("挂断"), nullptr), "found no button titled \"挂断\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.button("挂断"), nullptr), "Button \"呼叫\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.viewWithTag(77), nullptr), "found no view with tag 77");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.label("余额"), nullptr), "View 'panel'");
}

// The find* lookups return the match or nullptr, and they record no failure.
TEST(TapDriverTest, FindsViewsByWhatAPersonSees) {
    netphone::test::UiDriver ui;
    TapScene scene(ui);
    scene.button->setTag(42);
    auto* hint = scene.panel->makeSubview<Label>(Rect{10, 150, 200, 20}, "请输入号码");
    EXPECT_EQ(ui.findButton("呼叫"), scene.button);
    EXPECT_EQ(ui.findTag(42), scene.button);
    EXPECT_EQ(ui.findNamed("panel"), scene.panel);
    EXPECT_EQ(ui.findLabel("请输入号码"), hint);
    EXPECT_EQ(ui.findType<Label>(), hint);
    EXPECT_EQ(ui.findButton("挂断"), nullptr);

    // A window in front is searched first.
    Window& front = ui.makeWindow(Window::kLevelCall);
    auto* other = front.makeSubview<Button>(Rect{0, 0, 50, 50});
    other->setTitle("呼叫");
    front.setVisible(true);
    EXPECT_EQ(ui.findButton("呼叫"), other);
    front.setVisible(false);
    EXPECT_EQ(ui.findButton("呼叫"), scene.button);
}

}  // namespace
