// The tab shell through the window: each tab's tap, its analytics id and where the bar sits;
// the dial pad's typing mode; badges; the bar hidden under a CustomHidViewController; a stack
// left by a tab tap back at its root; and the delegate's tab and banner services.
#include "tests/app/AppTestFixture.h"

#include "app/CustomHidViewController.h"
#include "app/CustomTabBar.h"
#include "app/PlaceholderViewController.h"
#include "dial/pad/SwitchDisplayable.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"

#include <array>

namespace {

using namespace platform::ui;
using std::chrono::milliseconds;

// Fixture for tab-shell tests: it launches a logged-in app and looks up the bar's buttons by their
// names.
class TabShellTest : public AppTest {
protected:
    // In tall mode the screen is switched first and the application is reset and shown again, so
    // the launch below is laid out for a 568-high screen instead of 480.
    DalmoClientAppDelegate& launchLoggedIn(bool tall = false) {
        if (tall) {
            Screen::main().setTallMode(true);
            Application::reset();
            Application::shared().screenWidget().show();
            ui.drain();
        }
        // A later run: the first run's defaults are stored.
        markFirstRunDone();
        // Marks the recharge-bonus notice as read, so tab 4's badge starts out driven only by
        // badge values (see the unread-badge test).
        CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
        storeCredentials("10001", "123456");
        return launch();
    }
    // Tab buttons are named "tabshell.tab0" to "tabshell.tab4"; the cast assumes each named view
    // is a Button.
    Button* tab(int index) { return static_cast<Button*>(ui.named("tabshell.tab" + std::to_string(index))); }
    CustomTabBar& shell() { return *CustomTabBar::shareCustomTabBar(); }
    // Returns an empty string when no analytics event has been recorded yet.
    std::string lastEvent() {
        const auto events = platform::AnalyticsKit::shared().events();
        return events.empty() ? std::string() : events.back();
    }
    // Where the tab button is on the screen.
    Rect onScreen(View* view) { return view->convertRect(view->bounds(), nullptr); }
};

// One screen size per case; barY[i] is the expected y of tab i's button and of the bar background
// once tab i is selected.
struct TapCase {
    const char* name;
    bool tall;
    std::array<double, 5> barY;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }

class TabTapTest : public TabShellTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TabTapTest, EachTabRecordsItsEventAndPlacesTheBar) {
    const auto& c = GetParam();
    launchLoggedIn(c.tall);
    const std::array<const char*, 5> events = {"ClickBoHaoOnTabBar", "ClickTongHuaJLOnTabBar", "ClickTongXunLuOnTabBar",
                                               "ClickChongZhiOnTabBar", "ClickGengDuoOnTabBar"};
    const double screenBottom = c.tall ? 568 : 480;
    // Tab 0 is tapped last, so each tap selects a different tab from the one before it.
    for (int index : {1, 2, 3, 4, 0}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(ui.tap(tab(index)));
        // 400 ms lets the bar's move and the screen change finish before positions are read.
        ui.advance(milliseconds(400));
        EXPECT_EQ(lastEvent(), events[index]);
        EXPECT_EQ(shell().selectedIndex(), index);
        EXPECT_EQ(shell().currentSelectedIndex(), index);
        // Normal case: tabs 0–2 put the bar at 431 (431 + 49 = 480), while tabs 3–4 put it at 367,
        // 64 higher in its parent, yet it still ends at 480 on screen; tall shifts both values by
        // 88.
        EXPECT_EQ(tab(index)->frame().y(), c.barY[index]);
        EXPECT_EQ(static_cast<View*>(ui.named("tabshell.background"))->frame().y(), c.barY[index]);
        // Under the outer navigation bar or not, the bar ends at the bottom of the screen.
        EXPECT_EQ(onScreen(tab(index)).maxY(), screenBottom);
        // Only tabs 1–4 are checked for their "_pre" selected image.
        if (index != 0) {
            EXPECT_EQ(tab(index)->currentBackgroundImage().name(), "tab_" + std::to_string(index) + "_pre");
        }
        ui.savePng("tab" + std::to_string(index));
    }
    // Once tab 0 is selected, tab 3 falls back to its unselected image.
    EXPECT_EQ(tab(3)->currentBackgroundImage().name(), "tab_3_nor");
}

// RowName turns each case into its instance name, here Normal and Tall.
INSTANTIATE_TEST_SUITE_P(Screens, TabTapTest,
                         ::testing::Values(TapCase{"Normal", false, {431, 431, 431, 367, 367}},
                                           TapCase{"Tall", true, {519, 519, 519, 455, 455}}),
                         netphone::test::RowName{});

TEST_F(TabShellTest, TypingModeCoversTabsOneToFourWithTheCallButtons) {
    launchLoggedIn();
    auto* dial = tabScreen(0);
    ASSERT_NE(dial, nullptr);
    // What the dial pad does when the first digit is typed.
    shell().hideTabButtons();
    shell().showDailButton();
    shell().changeButtonImage(true);
    ui.drain();
    for (int index = 1; index <= 4; ++index) {
        EXPECT_FALSE(ui.tappable(tab(index))) << "tab " << index;
        EXPECT_EQ(tab(index)->currentBackgroundImage().name(), "tab_bg.png");
    }
    EXPECT_EQ(tab(0)->currentBackgroundImage().name(), "tab_0_pre");
    auto* call = ui.named("tabshell.call");
    auto* add = ui.named("tabshell.addContact");
    // On a 320-wide bar each slot is 64 wide; the call button covers slots 1–3 (64 to 256) and
    // add-contact covers slot 4.
    EXPECT_EQ(call->frame(), (Rect{64, 431, 192, 49}));
    EXPECT_EQ(add->frame(), (Rect{256, 431, 64, 49}));
    ui.savePng("typing");
    ASSERT_TRUE(ui.tap(call));
    ASSERT_TRUE(ui.tap(add));
    ASSERT_TRUE(ui.tap(tab(0)));
    // The taps on call, add-contact and tab 0 leave this exact sequence in the dial screen's
    // recorded calls.
    EXPECT_EQ(dial->calls(), (std::vector<std::string>{"setHiddenSheetView", "dialNumber", "addContact",
                                                       "setHiddenSheetView"}));

    // Cleared: back to normal mode; a tap on another tab then works.
    shell().showTabButtons();
    shell().hideDailButton();
    ASSERT_TRUE(ui.tap(tab(2)));
    EXPECT_EQ(shell().selectedIndex(), 2);
    ASSERT_TRUE(ui.tap(tab(0)));
    // The count stays at 4: tab 0 tapped while another tab is selected adds no call to the dial
    // screen.
    EXPECT_EQ(dial->calls().size(), 4u) << "tab 0 tapped from another tab does not toggle the dial pad";
}

TEST_F(TabShellTest, BadgeValues) {
    launchLoggedIn();
    struct Case {
        int value;
        int tab;
        bool shown;
        const char* title;
    };
    // Values above 99 show "...", while 0 and negative values hide the badge.
    const Case cases[] = {{100, 1, true, "..."}, {99, 1, true, "99"}, {0, 1, false, ""}, {7, 3, true, "7"},
                          {-1, 3, false, ""},    {1, 4, true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " on tab " + std::to_string(c.tab));
        shell().setBadgeValue(c.value, c.tab);
        // Each badge is found by its tag, kBadgeTagBase plus the tab index.
        auto* badge = static_cast<Button*>(ui.findTag(CustomTabBar::kBadgeTagBase + c.tab));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(!badge->hidden(), c.shown);
        if (c.shown) {
            EXPECT_EQ(badge->currentTitle(), c.title);
        }
    }
    // Tabs 0 and 2 have no badge view, so setting a value there creates nothing.
    for (int tabWithout : {0, 2}) {
        shell().setBadgeValue(5, tabWithout);
        EXPECT_EQ(ui.findTag(CustomTabBar::kBadgeTagBase + tabWithout), nullptr);
    }
}

TEST_F(TabShellTest, TheUnreadBadgeStaysAsItWasWhenNothingIsUnread) {
    launchLoggedIn();
    auto* badge = static_cast<Button*>(ui.findTag(CustomTabBar::kBadgeTagBase + 4));
    ASSERT_NE(badge, nullptr);
    // With the notice read, setBadgeImage leaves the badge exactly as setBadgeValue left it, both
    // when shown and when hidden.
    shell().setBadgeValue(3, 4);
    shell().setBadgeImage(4, false);
    EXPECT_FALSE(badge->hidden()) << "notice read, nothing unread: left shown";
    shell().setBadgeValue(0, 4);
    shell().setBadgeImage(4, true);
    EXPECT_TRUE(badge->hidden()) << "and left hidden";

    // The recharge-bonus notice unread: one to read, on tab 4 and the icon.
    CommonFunc::SetLocalDataBoolen(false, setting_key::favourable_info_read);
    shell().setBadgeImage(4, true);
    EXPECT_FALSE(badge->hidden());
    // One unread item: the test label, tab 4's badge and the app icon badge all show 1.
    EXPECT_EQ(shell().testLabel()->text(), "1");
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 1);
    ASSERT_TRUE(ui.tap(tab(4)));
    // Selecting the More tab hides its own badge; selecting another tab brings it back.
    EXPECT_TRUE(badge->hidden()) << "the More tab itself shows no badge";
    ASSERT_TRUE(ui.tap(tab(2)));
    EXPECT_FALSE(badge->hidden());
    ui.savePng("unread");
}

TEST_F(TabShellTest, TappingTheCallLogMarksEveryCallRead) {
    launchLoggedIn();
    auto& log = DB_CallContacts::instance();
    // Two calls are stored, so the unanswered count starts at 2.
    ASSERT_TRUE(log.createCallContactFromAddressString("13800138000", "", 1, "0", -9999));
    ASSERT_TRUE(log.createCallContactFromAddressString("13900139000", "", 1, "0", -9999));
    ASSERT_EQ(log.unanswerNumber(), 2);
    shell().setBadgeValue(2, 1);
    ASSERT_TRUE(ui.tap(tab(1)));
    // Tapping the call-log tab clears the unanswered count and hides tab 1's badge.
    EXPECT_EQ(log.unanswerNumber(), 0);
    EXPECT_TRUE(ui.findTag(CustomTabBar::kBadgeTagBase + 1)->hidden());
}

// An empty subclass; only its CustomHidViewController base matters to the shell.
class HiddenBarScreen : public CustomHidViewController {};

TEST_F(TabShellTest, ACustomHidScreenHidesTheBarUntilItGoes) {
    launchLoggedIn();
    ASSERT_TRUE(ui.tap(tab(2)));
    auto* stack = tabStack(2);
    stack->pushViewController(std::make_shared<HiddenBarScreen>(), true);
    ui.advance(milliseconds(400));
    // While it is on screen, the bar sits at 480, just below the screen, with alpha 0; the content
    // view grows down to 480.
    EXPECT_EQ(tab(2)->frame().y(), 480);
    EXPECT_EQ(tab(2)->alpha(), 0);
    EXPECT_FALSE(ui.tappable(tab(3)));
    EXPECT_EQ(shell().contentView()->frame().maxY(), 480);
    ui.savePng("hidden");
    stack->popViewController(true);
    ui.advance(milliseconds(400));
    // After the pop, the bar returns to 431 and the content view again ends where the bar starts.
    EXPECT_EQ(tab(2)->frame().y(), 431);
    EXPECT_EQ(tab(2)->alpha(), 1);
    EXPECT_EQ(shell().contentView()->frame().maxY(), 431);
    EXPECT_TRUE(ui.tappable(tab(3)));
}

TEST_F(TabShellTest, LeavingATabTakesItsStackBackToTheRoot) {
    launchLoggedIn();
    ASSERT_TRUE(ui.tap(tab(2)));
    auto* stack = tabStack(2);
    stack->pushViewController(std::make_shared<PlaceholderViewController>("ContactDetailViewController"), true);
    ui.advance(milliseconds(400));
    // Precondition: the pushed detail screen sits on top of the root.
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    ASSERT_TRUE(ui.tap(tab(3)));
    ui.advance(milliseconds(400));
    // Switching to tab 3 pops tab 2's stack back to its root.
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(shell().selectedIndex(), 3);
    ui.savePng("recharge");
}

// A view that counts how many times it is asked to show its switch view.
class Banner : public View, public SwitchDisplayable {
public:
    using View::View;
    void displaySwitchView() override { ++shown; }
    int shown = 0;
};

TEST_F(TabShellTest, TheDelegateSelectsTabsAndRefreshesTheBanner) {
    auto& app = launchLoggedIn();
    auto* banner = tabScreen(0)->view()->makeSubview<Banner>(Rect{0, 0, 320, 40});
    banner->setTag(22223);
    auto* plain = tabScreen(0)->view()->makeSubview<View>(Rect{0, 50, 10, 10});
    plain->setTag(22224);
    // displayView finds the view by tag, and only a view that is SwitchDisplayable gets
    // displaySwitchView.
    app.displayView(22223);
    app.displayView(22224);  // no such interface: nothing happens
    app.displayView(1);      // no such view
    EXPECT_EQ(banner->shown, 1);

    // Selecting a tab through the delegate records the same analytics event as tapping it.
    app.setSelectedTab(4);
    EXPECT_EQ(shell().selectedIndex(), 4);
    EXPECT_EQ(lastEvent(), "ClickGengDuoOnTabBar");
    app.displayView(22223);
    // With tab 0 no longer selected, its banner is not refreshed.
    EXPECT_EQ(banner->shown, 1) << "the dial tab's view is off screen";
}

}  // namespace
