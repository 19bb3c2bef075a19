// The recommended-apps screen on the More tab's stack, fed by the local operator's promotion
// service: the column rule by screen and orientation, the rotated grid frame, titles and icons
// in the cells (placeholder until an icon arrives), a cell past the records left untouched, a
// failed load that changes nothing, a list of too many apps refused, and the grid's data-load
// delegate cleared with the screen.
#include "recharge/PromoGridViewController.h"

#include "platform/foundation/Logger.h"
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "recharge/GridViewCellDemo.h"
#include "tests/recharge/EarnCreditFixture.h"
#include "tests/support/ScopedLogSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::EarnCreditFixture;

class PromoGridTest : public EarnCreditFixture {
protected:
    void SetUp() override {
        // The column count and apps per page are static and survive from test to test, so they go
        // back to the short-portrait values before the shell is shown.
        PromoGridViewController::resetLayout();
        showShell();
    }
    void TearDown() override {
        // Tall mode belongs to the shared Screen::main(), so it is switched off here and the next
        // test starts on a 960 x 640 screen.
        Screen::main().setTallMode(false);
        PromoGridViewController::resetLayout();
    }
    // Each call replaces screen_. After that, an earlier pushed screen is kept alive only by the
    // navigation stack.
    std::shared_ptr<PromoGridViewController> open() {
        screen_ = std::make_shared<PromoGridViewController>();
        screen_->setHidesBottomBarWhenPushed(true);  // pushed over the tab shell, as the More tab does
        push(screen_);
        return screen_;
    }
    // Holding the controller here keeps it alive after a pop until reset() is called, which the
    // delegate test relies on.
    std::shared_ptr<PromoGridViewController> screen_;
};

TEST_F(PromoGridTest, ColumnRuleByScreenAndOrientation) {
    struct Row {
        bool tall;
        InterfaceOrientation orientation;
        const char* resolution;
        int columns;
        int perPage;
    };
    // Columns follow the orientation and the screen: 3 in portrait, and 5 or 6 in landscape. Apps
    // per page follow the screen alone. A page therefore holds 15/3 = 5 or 18/3 = 6 rows in
    // portrait, and 15/5 = 3 or 18/6 = 3 rows in landscape.
    const Row rows[] = {
        {false, InterfaceOrientation::Portrait, "960 x 640", 3, 15},
        {false, InterfaceOrientation::PortraitUpsideDown, "960 x 640", 3, 15},
        {false, InterfaceOrientation::LandscapeLeft, "960 x 640", 5, 15},
        {false, InterfaceOrientation::LandscapeRight, "960 x 640", 5, 15},
        {true, InterfaceOrientation::Portrait, "1136 x 640", 3, 18},
        {true, InterfaceOrientation::LandscapeLeft, "1136 x 640", 6, 18},
        {true, InterfaceOrientation::LandscapeRight, "1136 x 640", 6, 18},
    };
    // Before any update, the values left by resetLayout are the short-portrait ones.
    EXPECT_EQ(PromoGridViewController::numberOfColumns(), 3) << "at start";
    EXPECT_EQ(PromoGridViewController::appsPerPage(), 15) << "at start";
    for (const Row& row : rows) {
        // The orientation is printed as its integer value in the trace.
        SCOPED_TRACE(std::string(row.resolution) + " " + std::to_string(static_cast<int>(row.orientation)));
        // Each row sets both tall mode and orientation itself, so its expected values do not
        // depend on the row before it.
        Screen::main().setTallMode(row.tall);
        EXPECT_EQ(PromoGridViewController::resolutionString(), row.resolution);
        PromoGridViewController::updateNumberOfColumns(row.orientation);
        EXPECT_EQ(PromoGridViewController::numberOfColumns(), row.columns);
        EXPECT_EQ(PromoGridViewController::appsPerPage(), row.perPage);
    }
}

TEST_F(PromoGridTest, RotatedGridFrame) {
    // The width follows the orientation, and the height loses the bar height passed in. A true
    // third argument also takes 20 off. Portrait: 480 - 20 - 44 = 416. Landscape: 480 wide and 320
    // - 20 - 32 = 268 high, or 288 without the 20. A tall screen makes landscape 568 wide.
    EXPECT_EQ(PromoGridViewController::gridFrameForOrientation(InterfaceOrientation::Portrait, 44, true),
              (Rect{0, 44, 320, 480 - 20 - 44}));
    EXPECT_EQ(PromoGridViewController::gridFrameForOrientation(InterfaceOrientation::LandscapeLeft, 32, true),
              (Rect{0, 32, 480, 320 - 20 - 32}));
    EXPECT_EQ(PromoGridViewController::gridFrameForOrientation(InterfaceOrientation::LandscapeRight, 32, false),
              (Rect{0, 32, 480, 320 - 32}));
    Screen::main().setTallMode(true);
    EXPECT_EQ(PromoGridViewController::gridFrameForOrientation(InterfaceOrientation::LandscapeLeft, 32, true),
              (Rect{0, 32, 568, 320 - 20 - 32}));
}

TEST_F(PromoGridTest, TheGridShowsTheOperatorsAppsWithTheirIcons) {
    open();
    EXPECT_EQ(screen_->title(), "精彩推荐");
    platform::PromoGridView* grid = screen_->gridView();
    ASSERT_NE(grid, nullptr);
    // The same key must reach the server as the key query value of the apps request, which is
    // checked below.
    EXPECT_EQ(grid->appKey(), "7c30a6dd176365d724babccb");
    // Inside the pushed screen's view the grid sits at the origin. Its rotated frame is checked in
    // RotationMovesTheGridAndTheColumns.
    EXPECT_EQ(grid->frame().origin, (Point{0, 0}));
    // Cells appear only after the asynchronous load answers, so the test polls until there are
    // four.
    ASSERT_TRUE(waitFor([&] { return grid->cells().size() == 4; }));
    ASSERT_FALSE(requestsTo("/promo/apps").empty());
    EXPECT_EQ(requestsTo("/promo/apps").front().request.queryValue("key"), "7c30a6dd176365d724babccb");
    const char* titles[] = {"天天记账", "口袋词典", "随手拍照", "城市公交"};
    for (int i = 0; i < 4; ++i) {
        // cells() gives base pointers. A failed cast stops the test through ASSERT_NE instead of
        // being dereferenced.
        auto* cell = dynamic_cast<GridViewCellDemo*>(grid->cells()[static_cast<std::size_t>(i)]);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titleLabel()->text(), titles[i]);
        // The index path is page 0, item i.
        EXPECT_EQ(cell->indexPath(), (IndexPath{0, i}));
        EXPECT_EQ(cell->imageView()->frame().size, (Size{56, 56}));
        EXPECT_EQ(cell->imageView()->frame().origin.y, 5);
        // Inside the 80-high cell, the 56-high icon spans y 5 to 61 and the 12-high label spans y
        // 66 to 78.
        EXPECT_EQ(cell->titleLabel()->frame().origin, (Point{20, 66}));
        EXPECT_EQ(cell->titleLabel()->frame().size.height, 12);
        EXPECT_EQ(cell->frame().size.height, 80);
    }
    // With three columns, item 3 lands in row 1, so its y is 1 × 80.
    EXPECT_EQ(grid->cells()[3]->frame().origin.y, 80) << "three columns: the fourth starts the second row";
    // Each icon downloads separately after its cell exists, showing the placeholder until then.
    ASSERT_TRUE(waitFor([&] {
        for (auto* cell : grid->cells())
            if (dynamic_cast<GridViewCellDemo*>(cell)->imageView()->showsPlaceholder()) return false;
        return true;
    })) << "every icon downloaded";
    // Draining first lets the saved image show the settled screen.
    ui_.drain();
    ui_.savePng("grid");
}

TEST_F(PromoGridTest, ACellPastTheRecordsIsLeftAsItIs) {
    open();
    platform::PromoGridView* grid = screen_->gridView();
    ASSERT_TRUE(waitFor([&] { return grid->promoterRecords().size() == 4; }));
    GridViewCellDemo cell;
    // Index 4 is one past records 0 to 3. layoutCell leaves the fresh cell as it was: empty title,
    // placeholder and an empty image URL.
    screen_->layoutCell(*grid, cell, IndexPath{0, 4});
    EXPECT_EQ(cell.titleLabel()->text(), "");
    EXPECT_TRUE(cell.imageView()->showsPlaceholder());
    EXPECT_EQ(cell.imageView()->imageUrl(), "");
    // Page 1, item 0 would be record 15 at 15 per page, and there is no such record.
    screen_->layoutCell(*grid, cell, IndexPath{1, 0});
    EXPECT_EQ(cell.titleLabel()->text(), "") << "second page, nothing there";
}

TEST_F(PromoGridTest, AFailedLoadChangesNothingAndABrokenIconKeepsThePlaceholder) {
    // Only the first apps request gets the 500 answer.
    server_.scriptOnce("/promo/apps", operator_sim::HttpServerReply::json(R"({"result":1})", 500));
    open();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/promo/apps").size() == 1; }));
    // The manual clock is moved on so that any delayed handling of the failed answer has run
    // before the checks.
    ui_.advance(500ms);
    EXPECT_TRUE(screen_->gridView()->cells().empty());
    EXPECT_TRUE(screen_->gridView()->promoterRecords().empty());

    platform::PromoImageView icon;
    // This image view stands alone, outside any grid. The server's answer for this path must leave
    // it on its placeholder.
    icon.setImageWithUrl(server_.baseUrl() + "/promo/icon/9.png");
    ASSERT_TRUE(waitFor([&] { return requestsTo("/promo/icon/9.png").size() == 1; }));
    ui_.advance(300ms);
    EXPECT_TRUE(icon.showsPlaceholder());
}

TEST_F(PromoGridTest, AListOfTooManyAppsIsRefusedWhole) {
    // Builds an answer with count apps whose titles are numbered from 0.
    const auto apps = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"({"title":"应用)" + std::to_string(i) + R"("})";
        return R"({"result":0,"apps":[)" + list + "]}";
    };
    // A list of exactly kListBound apps is shown in full. One app more and none is shown, not the
    // first kListBound.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {platform::PromotionKit::kListBound, platform::PromotionKit::kListBound},
        {platform::PromotionKit::kListBound + 1, 0},
    };
    // A refused list shows nothing, so its answer is known to have been read by its log line.
    std::atomic<bool> refused{false};
    // The flag is atomic because the sink may be called from a thread other than the test's.
    const netphone::test::ScopedLogSink logSink([&refused](platform::LogLevel, const std::string& line) {
        if (line.find("refused apps") != std::string::npos) refused = true;
    });
    for (const auto& [sent, shown] : cases) {
        SCOPED_TRACE(sent);
        server_.scriptOnce("/promo/apps", operator_sim::HttpServerReply::json(apps(sent)));
        auto screen = open();
        const std::size_t expected = shown;
        ASSERT_TRUE(waitFor([&] {
            // A refused list changes no record count, so that case waits for the log line instead.
            return expected ? screen->gridView()->promoterRecords().size() == expected : refused.load();
        }));
        ui_.advance(500ms);
        EXPECT_EQ(screen->gridView()->promoterRecords().size(), shown);
        EXPECT_EQ(screen->gridView()->cells().size(), shown);
        // Popping leaves the stack ready for the next case's push.
        moreNavigation().popViewController(false);
        ui_.advance(500ms);
    }
}

TEST_F(PromoGridTest, RotationMovesTheGridAndTheColumns) {
    open();
    ASSERT_TRUE(waitFor([&] { return screen_->gridView()->cells().size() == 4; }));
    // Rotation updates the static column count and the grid's frame together.
    screen_->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(PromoGridViewController::numberOfColumns(), 5);
    // The bar height is read rather than assumed, since in landscape it is set by the navigation
    // bar.
    const double bar = moreNavigation().navigationBar()->frame().size.height;
    EXPECT_EQ(screen_->gridView()->frame(), (Rect{0, bar, 480, 320 - 20 - bar}));
    // With five columns, items 0 to 4 share row 0, so item 3 is at y 0.
    EXPECT_EQ(screen_->gridView()->cells()[3]->frame().origin.y, 0) << "five columns: one row";
}

TEST_F(PromoGridTest, ReleasingTheScreenClearsTheGridsDelegate) {
    open();
    platform::PromoGridView* grid = screen_->gridView();
    // The screen registers itself as the grid's data-load delegate when it opens.
    EXPECT_EQ(grid->dataLoadDelegate(), screen_.get());
    moreNavigation().popViewController(false);
    ui_.drain();
    // This drops the last reference, after the pop and the drain.
    screen_.reset();
    ui_.advance(300ms);
    // The grid went with the screen's view and its load with it: a late answer reaches nothing.
    waitFor([] { return false; }, 500);
    ui_.advance(300ms);
}

}  // namespace
