// The first-run guide, driven by drags, indicator taps, the wheel and the arrow keys as a person
// pages through it.
#include "tests/app/AppTestFixture.h"

#include "app/PageControlViewController.h"
#include "app/PlaceholderViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"

#include <QPointer>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

namespace {

using namespace platform::ui;
using std::chrono::milliseconds;

// Every test starts from a launch whose guide window must exist. guide and pages are QPointers, so
// they read null once the guide's objects are destroyed, which the end-of-guide checks rely on.
class GuideTest : public AppTest {
protected:
    void SetUp() override {
        app = &launch();
        guide = app->guideWindow();
        ASSERT_NE(guide, nullptr);
        pages = dynamic_cast<PageScrollView*>(ui.named("guide"));
        ASSERT_TRUE(pages);
    }
    PageControl* indicator() { return pages->pageControl(); }
    // Drags one page to the left and lets it settle.
    void nextPage() {
        // A 200-point drag from right to left across the scroll view. The 400 ms advance lets the
        // page animation settle.
        ASSERT_TRUE(ui.drag(pages->scrollView(), {250, 200}, {50, 200}));
        ui.advance(milliseconds(400));
    }

    DalmoClientAppDelegate* app = nullptr;
    QPointer<Window> guide;
    QPointer<PageScrollView> pages;
};

TEST_F(GuideTest, FourPagesAndAnEmptyOne) {
    EXPECT_EQ(pages->getPages().size(), 4u);
    // The content is five pages wide: four pictures plus an empty fifth page that ends the guide.
    // The indicator counts only the four pictures.
    EXPECT_EQ(pages->scrollView()->contentSize(), (Size{320 * 5, 460}));
    EXPECT_EQ(indicator()->numberOfPages(), 4);
    EXPECT_EQ(indicator()->frame(), (Rect{0, 430, 320, 30}));
    auto* first = static_cast<ImageView*>(ui.named("guide.page1"));
    EXPECT_EQ(first->image().name(), "slidingscreen01.png");
    // Page four sits at x 960, three page widths from the start.
    EXPECT_EQ(static_cast<ImageView*>(ui.named("guide.page4"))->frame(), (Rect{960, 0, 320, 460}));
    ui.savePng();
}

TEST_F(GuideTest, PagingPastTheMiddleAndBackHidesTheIndicatorButKeepsTheGuide) {
    for (int page = 1; page <= 3; ++page) {
        nextPage();
        EXPECT_EQ(pages->getCurrentPage(), page);
        EXPECT_EQ(indicator()->currentPage(), page);
    }
    EXPECT_FALSE(indicator()->hidden());
    // Past the middle of the last picture, then a quick move back before letting go: the
    // finger's flick brings the last picture back.
    View* area = pages->scrollView();
    // The drag is built from a raw press, moves and release on the screen window, so the timing
    // between moves can be set. Points are converted from scroll-view to window coordinates.
    QWindow* screen = ui.screenWidget().windowHandle();
    const auto at = [area](double x) { return area->convertPoint({x, 240}, nullptr); };
    QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(int(at(315).x), int(at(315).y)));
    ui.drain();
    // Moving to x 60 goes past the middle of the last picture. The 150 ms pause followed by two
    // quick moves back to the right makes a flick toward that picture.
    for (double x : {250.0, 150.0, 60.0}) ui.moveTo(at(x));
    ui.advance(milliseconds(150));
    ui.moveTo(at(80));
    ui.advance(milliseconds(20));
    ui.moveTo(at(100));
    QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(int(at(100).x), int(at(100).y)));
    ui.drain();
    ui.advance(milliseconds(400));
    ASSERT_TRUE(guide) << "the flick back kept the guide";
    // Passing the middle hid the indicator. The flick back returned to page 3 but did not show the
    // indicator again.
    EXPECT_TRUE(indicator()->hidden());
    EXPECT_EQ(pages->getCurrentPage(), 3);
    EXPECT_FALSE(guide->hidden());

    // Letting go short of the middle does not bring the indicator back.
    ASSERT_TRUE(ui.drag(area, {200, 200}, {150, 200}));
    ui.advance(milliseconds(400));
    EXPECT_EQ(pages->getCurrentPage(), 3);
    EXPECT_TRUE(indicator()->hidden());
    EXPECT_TRUE(guide);
}

TEST_F(GuideTest, IndicatorTapsPageWithAnimationButNeverEndTheGuide) {
    // The right half of the indicator moves one page on.
    for (int expected = 1; expected <= 3; ++expected) {
        // x 300 lies in the right half of the 320-wide indicator.
        ui.tapAt(indicator()->convertPoint({300, 15}, nullptr));
        ui.advance(milliseconds(400));
        EXPECT_EQ(indicator()->currentPage(), expected);
        EXPECT_EQ(pages->getCurrentPage(), expected);
    }
    // A fourth tap on the last picture stays on page 3 and keeps the guide.
    ui.tapAt(indicator()->convertPoint({300, 15}, nullptr));
    ui.advance(milliseconds(400));
    EXPECT_EQ(pages->getCurrentPage(), 3);
    EXPECT_TRUE(guide);
}

TEST_F(GuideTest, SettlingOnTheEmptyPageEndsTheGuideAndUncoversRegistration) {
    // The fourth drag lands on the empty fifth page.
    for (int page = 1; page <= 4; ++page) nextPage();
    ui.advance(milliseconds(100));
    EXPECT_FALSE(guide) << "the guide's window is released";
    EXPECT_EQ(app->guideWindow(), nullptr);
    Window* registration = app->registrationWindow();
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(registration->isKeyWindow());
    EXPECT_TRUE(ui.tappable(ui.named("placeholder.RegisterViewController")));
    ui.savePng("registration");
}

// On the desktop the wheel and the arrow keys page the guide as a drag does: the indicator
// follows, back goes back, and a turn past the last picture ends the guide.
struct DesktopPaging {
    const char* name;
    // Receives +1 to page on and -1 to page back.
    std::function<void(netphone::test::UiDriver&, PageScrollView&, int)> turn;  // +1 on, -1 back
};

class GuideDesktopPagingTest : public GuideTest, public ::testing::WithParamInterface<DesktopPaging> {};

TEST_P(GuideDesktopPagingTest, PagesAndEndsTheGuide) {
    const auto turn = [&](int way) {
        GetParam().turn(ui, *pages, way);
        ui.advance(milliseconds(400));
    };
    for (int page = 1; page <= 3; ++page) {
        turn(1);
        EXPECT_EQ(pages->getCurrentPage(), page);
        EXPECT_EQ(indicator()->currentPage(), page);
    }
    // Back from page 3 to page 2, with the indicator following.
    turn(-1);
    EXPECT_EQ(pages->getCurrentPage(), 2);
    EXPECT_EQ(indicator()->currentPage(), 2);
    turn(1);
    ASSERT_TRUE(guide) << "the last picture keeps the guide";
    EXPECT_EQ(pages->getCurrentPage(), 3);
    turn(1);
    EXPECT_FALSE(guide) << "a turn past the last picture ends the guide";
    ASSERT_NE(app->registrationWindow(), nullptr);
    EXPECT_TRUE(app->registrationWindow()->isKeyWindow());
}

INSTANTIATE_TEST_SUITE_P(
    WheelAndKeys, GuideDesktopPagingTest,
    ::testing::Values(
        DesktopPaging{"wheel",
                      [](netphone::test::UiDriver& ui, PageScrollView& pages, int way) {
                          // The wheel is turned over the middle of the scroll view, and way gives
                          // the direction.
                          ui.turnWheel(pages.scrollView()->convertPoint({160, 200}, nullptr), way);
                      }},
        DesktopPaging{"arrowKeys",
                      [](netphone::test::UiDriver& ui, PageScrollView&, int way) {
                          ui.pressKey(way > 0 ? Qt::Key_Right : Qt::Key_Left);
                      }}),
    netphone::test::RowName{});

// Uses the plain fixture, because tall mode must be set and the application reset before launch so
// the guide is built for the taller screen.
TEST_F(AppTest, TheTallGuideUsesItsOwnPictures) {
    Screen::main().setTallMode(true);
    Application::reset();
    Application::shared().screenWidget().show();
    ui.drain();
    auto& app = launch();
    ASSERT_NE(app.guideWindow(), nullptr);
    EXPECT_EQ(app.guideWindow()->frame(), (Rect{0, 20, 320, 568}));
    auto* pages = dynamic_cast<PageScrollView*>(ui.named("guide"));
    ASSERT_NE(pages, nullptr);
    // The page view is 548 high, the 568 window height minus its 20-point top offset.
    EXPECT_EQ(pages->frame(), (Rect{0, 0, 320, 548}));
    for (int i = 1; i <= 4; ++i) {
        auto* page = static_cast<ImageView*>(ui.named("guide.page" + std::to_string(i)));
        // Tall pictures carry an "-os5" suffix, for example slidingscreen02-os5.png for page 2,
        // and each one must exist.
        EXPECT_EQ(page->image().name(), "slidingscreen0" + std::to_string(i) + "-os5.png");
        EXPECT_FALSE(page->image().isMissing());
    }
    EXPECT_EQ(app.registrationWindow()->frame(), (Rect{0, 0, 320, 568}));
    ui.savePng("tall");
}

}  // namespace
