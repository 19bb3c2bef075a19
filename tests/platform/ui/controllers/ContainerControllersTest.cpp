// Navigation stacks, tab bars and modal screens as a person meets them: the back button and
// bar buttons tapped through the window, the tab bar hidden under a screen that asks for it,
// tabs tapped, a presented screen sliding over everything, who answers as whose container,
// and PNGs of a navigation stack inside a five-tab bar.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarButton.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::ScreenImage;

// A screen with a background colour, so a PNG shows whose view is where.
std::shared_ptr<ViewController> screen(const std::string& title, Color background = Color::whiteColor()) {
    // The test owns the returned controller; its view is created when it is asked for here.
    auto controller = std::make_shared<ViewController>();
    controller->setTitle(title);
    controller->view()->setBackgroundColor(background);
    return controller;
}

class ContainerControllersTest : public ::testing::Test {
protected:
    netphone::test::UiDriver ui;
    // Initialised from `ui`, so `ui` must stay declared above it, because members are built in
    // declaration order.
    Window& window = ui.makeWindow();

    // Drains after showing so that view loading and layout are finished before the checks.
    void show(std::shared_ptr<ViewController> root) {
        window.setRootViewController(std::move(root));
        window.makeKeyAndVisible();
        ui.drain();
    }
    // Past an animated change's 0.3 s.
    void slide() { ui.advance(310ms); }
};

struct BackTitleCase {
    std::string name;
    std::string belowTitle;
    std::string belowBackTitle;
    std::string shown;
};

// Used by googletest to print a parameter in a failure message; only the row's name is printed.
std::ostream& operator<<(std::ostream& out, const BackTitleCase& c) { return out << c.name; }

class BackButtonTitleTest : public ContainerControllersTest, public ::testing::WithParamInterface<BackTitleCase> {};

TEST_P(BackButtonTitleTest, NamesTheControllerBelow) {
    const BackTitleCase& c = GetParam();
    auto below = std::make_shared<ViewController>();
    below->setTitle(c.belowTitle);
    // The back button shows this title, when set, in preference to the controller's title.
    below->navigationItem().setBackTitle(c.belowBackTitle);
    // `below` is the root, and the pushed screen's back button names it.
    auto nav = std::make_shared<NavigationController>(below);
    show(nav);
    nav->pushViewController(screen("详情"), false);
    ui.drain();
    auto* back = dynamic_cast<Button*>(ui.named("navbar.back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentTitle(), c.shown);
}

// The rows are the three precedence cases. The back title when set, else the title of the
// controller below, else a fixed default when both are empty.
INSTANTIATE_TEST_SUITE_P(
    Titles, BackButtonTitleTest,
    ::testing::Values(BackTitleCase{"ItsTitle", "联系人", "", "联系人"},
                      BackTitleCase{"ItsBackTitleFirst", "联系人", "上一页", "上一页"},
                      BackTitleCase{"NoTitleAtAll", "", "", "返回"}),
    netphone::test::RowName{});

TEST_F(ContainerControllersTest, BackButtonTappedPopsAndIsGoneAtTheRoot) {
    auto nav = std::make_shared<NavigationController>(screen("联系人"));
    show(nav);
    // The root has nothing below it, so the bar has no back button at all.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr) << "no back button on the root";
    nav->pushViewController(screen("详情"), true);
    slide();

    ASSERT_TRUE(ui.tap(ui.named("navbar.back")));
    // The stack shrinks as soon as the back button is tapped, while the slide is still running.
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the stack shrinks at once";
    slide();
    EXPECT_EQ(nav->topViewController()->title(), "联系人");
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "联系人");
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    // Once popped to the root there is no back button left to tap, so the tap is refused.
    EXPECT_FALSE(ui.tap(ui.named("navbar.back"))) << "hidden";
}

TEST_F(ContainerControllersTest, BarButtonsAreTappableAndALeftItemReplacesTheBackButton) {
    int edits = 0;
    int saves = 0;
    auto root = screen("通话记录");
    auto detail = screen("详情");
    detail->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Bordered, [&] { ++edits; }));
    // A system item brings its own localized title, checked below as the right button's text.
    detail->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Save, [&] { ++saves; }));
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    nav->pushViewController(detail, false);
    ui.drain();

    // The left item on the pushed screen takes the back button's place, so the bar holds no back
    // button.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
    auto* left = dynamic_cast<Button*>(ui.named("navbar.left"));
    auto* right = dynamic_cast<Button*>(ui.named("navbar.right"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->currentTitle(), "编辑");
    EXPECT_EQ(right->currentTitle(), "存储");
    ASSERT_TRUE(ui.tap(left));
    ASSERT_TRUE(ui.tap(right));
    // Tapped twice to show that each tap fires the action again.
    ASSERT_TRUE(ui.tap(right));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(saves, 2);

    // The title stays centred on the bar between the buttons, and follows the item.
    const Label* title = nav->navigationBar()->titleLabel();
    // 160 is half the 320-point width of the bar.
    EXPECT_DOUBLE_EQ(title->frame().midX(), 160);
    EXPECT_LE(left->frame().maxX(), title->frame().minX());
    EXPECT_GE(right->frame().minX(), title->frame().maxX());
    detail->setTitle("通话详情");
    // The title label follows a title set on the controller after the push, without a new push.
    EXPECT_EQ(title->text(), "通话详情");
}

TEST_F(ContainerControllersTest, HiddenNavigationBarGivesItsSpaceToTheContent) {
    auto root = screen("拨号");
    auto nav = std::make_shared<NavigationController>(root);
    show(nav);
    // The content sits below the bar and takes the rest of the 460-point height.
    EXPECT_EQ(root->view()->frame(), (Rect{0, NavigationBar::kHeight, 320, 460 - NavigationBar::kHeight}));
    // Without animation the bar hides and the content takes its space at once.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->navigationBar()->hidden());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 320, 460}));

    // Animated: the hidden flag clears at once, while the bar slides in over 0.3 s.
    nav->setNavigationBarHidden(false, true);
    EXPECT_FALSE(nav->navigationBar()->hidden());
    ui.advance(150ms);
    // At 150 ms into the slide, the bar's on-screen frame is still above the top of the view.
    EXPECT_LT(nav->navigationBar()->presentationFrame().y(), 0) << "sliding down into the view";
    slide();
    EXPECT_EQ(nav->navigationBar()->frame().y(), 0);
    EXPECT_EQ(root->view()->frame(), (Rect{0, NavigationBar::kHeight, 320, 460 - NavigationBar::kHeight}));
    // When hiding animated, the content gets its space back only after the slide.
    nav->setNavigationBarHidden(true, true);
    slide();
    EXPECT_TRUE(nav->navigationBar()->hidden());
    EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 320, 460}));
}

// Tab 0 a navigation stack, tab 1 a plain screen.
struct Tabs {
    // `root` must come before `nav`, which is built from it in declaration order.
    std::shared_ptr<ViewController> root = screen("通话记录");
    std::shared_ptr<NavigationController> nav = std::make_shared<NavigationController>(root);
    std::shared_ptr<ViewController> other = screen("联系人", Color::rgb(230, 240, 255));
    std::shared_ptr<TabBarController> tab = std::make_shared<TabBarController>();
    Tabs() {
        nav->tabBarItem().setTitle("通话记录");
        other->tabBarItem().setTitle("联系人");
        tab->setViewControllers({nav, other});
    }
};

TEST_F(ContainerControllersTest, TabBarHiddenWhileAControllerThatAsksIsOnTop) {
    Tabs tabs;
    show(tabs.tab);
    // The full height comes from the screen's application frame, so the expected frames below
    // follow it.
    const double full = Screen::main().applicationFrame().height();
    EXPECT_EQ(tabs.nav->view()->frame(), (Rect{0, 0, 320, full - TabBar::kHeight}));

    auto hiding = screen("充值详情");
    hiding->setHidesBottomBarWhenPushed(true);
    // The tab bar hides and the stack's view grows as soon as the push starts, before the slide.
    tabs.nav->pushViewController(hiding, true);
    EXPECT_TRUE(tabs.tab->tabBar()->hidden());
    EXPECT_EQ(tabs.nav->view()->frame(), (Rect{0, 0, 320, full}));
    slide();
    // After the slide, the pushed view starts under the navigation bar and runs to the full
    // height.
    EXPECT_EQ(hiding->view()->frame(), (Rect{0, NavigationBar::kHeight, 320, full - NavigationBar::kHeight}));
    EXPECT_FALSE(ui.tap(ui.named("tabbar.item1"))) << "a hidden tab bar takes no taps";

    tabs.nav->popViewController(true);
    slide();
    EXPECT_FALSE(tabs.tab->tabBar()->hidden());
    EXPECT_EQ(tabs.nav->view()->frame(), (Rect{0, 0, 320, full - TabBar::kHeight}));
    // The root view sits between both bars: below NavigationBar::kHeight and above
    // TabBar::kHeight.
    EXPECT_EQ(tabs.root->view()->frame(), (Rect{0, NavigationBar::kHeight, 320, full - TabBar::kHeight - NavigationBar::kHeight}));
}

TEST_F(ContainerControllersTest, CustomShellHidesTheBarAndSelectsByIndex) {
    Tabs tabs;
    show(tabs.tab);
    // Hidden directly on the tab controller, with no pushed screen asking for it.
    tabs.tab->setTabBarHidden(true);
    EXPECT_TRUE(tabs.tab->tabBar()->hidden());
    EXPECT_EQ(tabs.tab->contentView()->frame(), (Rect{0, 0, 320, 460}));
    EXPECT_EQ(tabs.nav->view()->frame(), (Rect{0, 0, 320, 460}));
    // Selecting by index gives the new tab the whole content area.
    tabs.tab->setSelectedIndex(1);
    EXPECT_EQ(tabs.tab->selectedViewController(), tabs.other.get());
    EXPECT_EQ(tabs.other->view()->frame(), (Rect{0, 0, 320, 460}));
    // A shell that resizes the content by hand (as the app's tab shell does) still fills it.
    tabs.tab->contentView()->setFrame({0, 0, 320, 411});
    // 411 is 49 short of 460; the selected view is resized along with the content view.
    EXPECT_EQ(tabs.other->view()->frame(), (Rect{0, 0, 320, 411}));
}

TEST_F(ContainerControllersTest, TappingATabSelectsItAndBadgesShow) {
    Tabs tabs;
    show(tabs.tab);
    // The badge is set after the bar is shown, and the tab's button picks it up.
    tabs.other->tabBarItem().setBadgeValue("3");
    auto* item1 = dynamic_cast<TabBarButton*>(ui.named("tabbar.item1"));
    ASSERT_NE(item1, nullptr);
    EXPECT_EQ(item1->badgeValue(), "3");
    EXPECT_EQ(item1->title(), "联系人");

    ASSERT_TRUE(ui.tap(item1));
    EXPECT_EQ(tabs.tab->selectedIndex(), 1);
    EXPECT_TRUE(item1->selected());
    // Only the selected tab's view is inside the content view; the other tab's view has been taken
    // out.
    EXPECT_TRUE(tabs.other->view()->isDescendantOfView(tabs.tab->contentView()));
    EXPECT_FALSE(tabs.nav->view()->isDescendantOfView(tabs.tab->contentView()));
    ASSERT_TRUE(ui.tap(ui.named("tabbar.item0")));
    EXPECT_EQ(tabs.tab->selectedIndex(), 0);
}

TEST_F(ContainerControllersTest, ContainersAnswerWhoHoldsWhom) {
    Tabs tabs;
    show(tabs.tab);
    auto detail = screen("详情");
    tabs.nav->pushViewController(detail, false);
    // Each container query walks up from the pushed screen: its navigation controller and its
    // parent are the stack, and the tab controller is above that.
    EXPECT_EQ(detail->navigationController(), tabs.nav.get());
    EXPECT_EQ(detail->tabBarController(), tabs.tab.get());
    EXPECT_EQ(detail->parentViewController(), tabs.nav.get());
    EXPECT_EQ(tabs.nav->tabBarController(), tabs.tab.get());
    // The stack itself sits directly in the tab controller, with no navigation controller above
    // it.
    EXPECT_EQ(tabs.nav->navigationController(), nullptr);
    EXPECT_EQ(tabs.other->navigationController(), nullptr);
    EXPECT_EQ(tabs.other->tabBarController(), tabs.tab.get());

    auto login = screen("登录");
    auto loginNav = std::make_shared<NavigationController>(login);
    detail->presentViewController(loginNav, false);
    // The presentation belongs to the root-most controller whose content it covers.
    EXPECT_EQ(loginNav->presentingViewController(), tabs.tab.get());
    EXPECT_EQ(login->presentingViewController(), tabs.tab.get());
    EXPECT_EQ(detail->presentedViewController(), loginNav.get());
    EXPECT_EQ(tabs.tab->presentedViewController(), loginNav.get());
    EXPECT_EQ(login->navigationController(), loginNav.get());
    // The presented stack is not a child of the tab controller, so its screen reports no tab
    // controller.
    EXPECT_EQ(login->tabBarController(), nullptr);
    // While something is presented, the stack's visible controller is the presented one rather
    // than its top.
    EXPECT_EQ(tabs.nav->visibleViewController(), loginNav.get());

    login->dismissViewController(false);
    EXPECT_EQ(tabs.tab->presentedViewController(), nullptr);
    EXPECT_EQ(loginNav->presentingViewController(), nullptr);
    // After the dismissal, the stack's visible controller is its own top again.
    EXPECT_EQ(tabs.nav->visibleViewController(), detail.get());
}

TEST_F(ContainerControllersTest, PresentedScreenSlidesUpOverEverythingAndDownAgain) {
    auto root = screen("拨号");
    show(root);
    auto sheet = screen("登录", Color::rgb(255, 240, 220));
    auto* ok = sheet->view()->makeSubview<Button>(Rect{110, 200, 100, 44}, ButtonType::RoundedRect);
    ok->setTitle("确定");
    int taps = 0;
    ok->addTarget(TouchUpInside, [&](Control&) { ++taps; });
    // Something added to the window before the presentation is covered by it.
    auto* earlier = window.makeSubview<Button>(Rect{110, 200, 100, 44}, ButtonType::RoundedRect);
    earlier->setTitle("下面");

    const Rect resting = Screen::main().applicationFrame();
    bool done = false;
    root->presentViewController(sheet, true, [&] { done = true; });
    // The slide starts at y 480, below the bottom of the 480-point screen.
    EXPECT_DOUBLE_EQ(sheet->view()->presentationFrame().y(), 480) << "starts below the screen";
    ui.advance(150ms);
    const double halfway = sheet->view()->presentationFrame().y();
    // Halfway through, the view's on-screen y lies between its resting y and 480.
    EXPECT_GT(halfway, resting.y());
    EXPECT_LT(halfway, 480);
    EXPECT_FALSE(done);
    slide();
    // The completion runs only once the slide has finished.
    EXPECT_TRUE(done);
    EXPECT_EQ(sheet->view()->frame(), resting);
    // The presented view is added as the window's last subview, above anything added earlier.
    EXPECT_EQ(window.subviews().back(), sheet->view());
    EXPECT_FALSE(ui.tap(earlier)) << "covered by the presented screen";
    ASSERT_TRUE(ui.tap(ok));
    EXPECT_EQ(taps, 1);

    auto* presented = sheet.get();
    std::weak_ptr<ViewController> gone = sheet;
    // From here only the presentation keeps the presented controller alive.
    sheet.reset();
    presented->dismissViewController(true);
    ui.advance(150ms);
    EXPECT_FALSE(gone.expired()) << "kept while it slides down";
    slide();
    // The presented controller is released once the downward slide ends.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // With the presented view gone, the earlier button is reachable again.
    EXPECT_TRUE(ui.tap(earlier));
}

TEST_F(ContainerControllersTest, PresentingTwiceIsRefusedAndDismissingNothingCompletes) {
    auto root = screen("拨号");
    show(root);
    auto first = screen("一");
    auto second = screen("二");
    root->presentViewController(first, false);
    bool secondDone = false;
    // A second presentation while one is up is refused. Its completion never runs and its view is
    // never added.
    root->presentViewController(second, false, [&] { secondDone = true; });
    EXPECT_EQ(root->presentedViewController(), first.get());
    EXPECT_FALSE(secondDone);
    EXPECT_EQ(second->view()->superview(), nullptr);
    root->dismissViewController(false);
    bool done = false;
    // Dismissing with nothing presented still calls the completion, at once.
    root->dismissViewController(false, [&] { done = true; });
    EXPECT_TRUE(done);
}

// A navigation stack with a title and bar buttons inside a five-tab bar, drawn as the app
// draws it (bar tint RGB(58,58,58), the tab shell's item images). Look at the PNGs.
// The launch styles the bars of tabs it does not show: their screens must not be built for it.
TEST_F(ContainerControllersTest, StylingTheBarOfAStackNotShownLoadsNoView) {
    auto root = std::make_shared<ViewController>();
    root->setTitle("联系人");
    auto nav = std::make_shared<NavigationController>(root);
    const Color tint = Color::rgb(58, 58, 58);
    nav->setTintColor(tint);
    // Asking for and tinting the bar must not load the stack's view or the root's view.
    NavigationBar* bar = nav->navigationBar();
    EXPECT_FALSE(nav->isViewLoaded());
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_FALSE(bar->isVisible()) << "no window of its own before the stack is shown";

    show(nav);
    EXPECT_TRUE(root->isViewLoaded());
    EXPECT_EQ(nav->navigationBar(), bar) << "the styled bar is the one shown";
    // Once shown, the same bar is a child of the stack's view rather than a top-level window.
    EXPECT_EQ(bar->parentWidget(), nav->view());
    EXPECT_FALSE(bar->isWindow());
    EXPECT_EQ(bar->titleLabel()->text(), "联系人");
    // Sampled where the bar is drawn; within tolerance 14 of the tint passes.
    EXPECT_TRUE(ScreenImage::near(ui.screenImage().colorAt({100, 20 + 40}), tint.toQColor(), 14));
}

TEST_F(ContainerControllersTest, RendersANavigationStackInsideFiveTabs) {
    const Color tint = Color::rgb(58, 58, 58);
    const Color content = Color::rgb(236, 236, 236);
    auto calls = screen("通话记录", content);
    calls->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>("编辑", BarButtonItemStyle::Bordered, [] {}));
    calls->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [] {}));
    auto nav = std::make_shared<NavigationController>(calls);
    nav->setTintColor(tint);
    std::vector<std::shared_ptr<ViewController>> tabs{nav};
    for (const char* title : {"联系人", "充值", "更多", "拨号"}) tabs.push_back(screen(title, content));
    // Each tab gets a `_nor` image for its normal state and a `_pre` image for its selected state.
    for (int i = 0; i < 5; ++i) {
        tabs[static_cast<std::size_t>(i)]->tabBarItem().setImage(Image::named("tab_" + std::to_string(i) + "_nor"));
        tabs[static_cast<std::size_t>(i)]->tabBarItem().setSelectedImage(Image::named("tab_" + std::to_string(i) + "_pre"));
    }
    tabs[1]->tabBarItem().setBadgeValue("3");
    auto tab = std::make_shared<TabBarController>();
    tab->setViewControllers(tabs);
    show(tab);
    // Writes the current screen as a PNG under this name, for looking at by eye.
    ui.savePng("root");

    const ScreenImage shot = ui.screenImage();
    // The bar's lower edge is the tint; the content below it the screen's own colour.
    EXPECT_TRUE(ScreenImage::near(shot.colorAt({100, 20 + 40}), tint.toQColor(), 14));
    EXPECT_TRUE(ScreenImage::near(shot.colorAt({160, 240}), content.toQColor()));
    // The title is drawn in white in the middle of the bar.
    const auto white = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    // More than 40 near-white pixels in a region across the middle of the bar.
    EXPECT_GT(shot.countPixels({120, 24, 80, 36}, white), 40);
    // Tab 0 shows its selected image (the blue glyph), tab 2 its normal one.
    const auto blue = [](QColor c) { return static_cast<bool>(ScreenImage::near(c, QColor(0x3f, 0xb6, 0xef), 30)); };
    // Five tabs share 320 points, 64 each, in a bar from y 431 to 480. So tab 0 spans x 0 to 64
    // and tab 2 x 128 to 192.
    EXPECT_GT(shot.countPixels({0, 431, 64, 49}, blue), 20);
    EXPECT_EQ(shot.countPixels({128, 431, 64, 49}, blue), 0);
    // Tab 1's badge is red.
    const auto red = [](QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    // The top 22 points of tab 1's area, where its badge is drawn.
    EXPECT_GT(shot.countPixels({64, 431, 64, 22}, red), 20);

    auto detail = screen("通话详情", Color::whiteColor());
    detail->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("呼叫", BarButtonItemStyle::Bordered, [] {}));
    nav->pushViewController(detail, true);
    // 150 ms into the push, so the "pushing" PNG shows the slide midway.
    ui.advance(150ms);
    ui.savePng("pushing");
    slide();
    ui.savePng("pushed");
    auto* back = dynamic_cast<Button*>(ui.named("navbar.back"));
    ASSERT_NE(back, nullptr);
    // The back button is named after the root screen's title, since that screen set no back title.
    EXPECT_EQ(back->currentTitle(), "通话记录");

    auto sheet = std::make_shared<NavigationController>(screen("登录", Color::rgb(250, 246, 232)));
    sheet->topViewController()->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [] {}));
    detail->presentViewController(sheet, true);
    ui.advance(150ms);
    // Taken midway through the slide, with the sheet partly over the tab bar.
    ui.savePng("presenting");
    slide();
    ui.savePng("presented");
}

}  // namespace
