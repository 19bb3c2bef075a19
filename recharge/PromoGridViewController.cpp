/*
 * Drives the recommended-apps grid. viewDidLoad sets the portrait column rule and points the
 * promotion kit at its server. It then builds the grid with this controller as data source,
 * delegate and load delegate before asking it to load. The column and apps-per-page answers come
 * from two process-wide values that updateNumberOfColumns rewrites, so every instance sees the
 * latest rotation. When loading ends the grid reloads, which calls cellForGrid and layoutCell.
 */
#include "recharge/PromoGridViewController.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "recharge/GridViewCellDemo.h"
#include "recharge/PromotionSettings.h"

#include <algorithm>
#include <cmath>

using namespace platform::ui;

namespace {

constexpr char kTallResolution[] = "1136 x 640";
constexpr int kStartColumns = 3;
constexpr int kStartAppsPerPage = 15;

// Held in function statics, so they start at 3 and 15 and persist across instances until
// updateNumberOfColumns or resetLayout changes them.
int& sharedColumns() {
    static int columns = kStartColumns;
    return columns;
}

int& sharedAppsPerPage() {
    static int apps = kStartAppsPerPage;
    return apps;
}

bool isLandscape(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

}  // namespace

PromoGridViewController::~PromoGridViewController() {
    if (gridView_) {
        // Detaches this controller as load delegate before the grid leaves the view, so the grid
        // no longer holds it.
        gridView_->setDataLoadDelegate(nullptr);
        (void)gridView_->removeFromSuperview();
    }
}

std::string PromoGridViewController::resolutionString() {
    const Screen& screen = Screen::main();
    // A non-positive scale counts as 1. Example: a 320 by 568 point screen at scale 2 gives "1136
    // x 640".
    const double scale = screen.scale() > 0 ? screen.scale() : 1;
    const int height = static_cast<int>(std::lround(screen.bounds().height() * scale));
    const int width = static_cast<int>(std::lround(screen.bounds().width() * scale));
    return std::to_string(height) + " x " + std::to_string(width);
}

void PromoGridViewController::updateNumberOfColumns(InterfaceOrientation orientation) {
    const bool tall = resolutionString() == kTallResolution;
    // Landscape gets 6 columns on the tall screen and 5 otherwise; either portrait orientation
    // gets 3. Apps per page depend only on the screen: 18 tall, 15 otherwise.
    sharedColumns() = isLandscape(orientation) ? (tall ? 6 : 5) : 3;
    sharedAppsPerPage() = tall ? 18 : 15;
}

int PromoGridViewController::numberOfColumns() { return sharedColumns(); }

int PromoGridViewController::appsPerPage() { return sharedAppsPerPage(); }

void PromoGridViewController::resetLayout() {
    sharedColumns() = kStartColumns;
    sharedAppsPerPage() = kStartAppsPerPage;
}

Rect PromoGridViewController::gridFrameForOrientation(InterfaceOrientation orientation, double navigationBarHeight,
                                                      bool statusBarShown) {
    const Rect screen = Screen::main().bounds();
    const bool landscape = isLandscape(orientation);
    // The status bar runs along the long side in landscape: its smaller side is its height.
    const double statusBar = statusBarShown ? Screen::kStatusBarHeight : 0;
    // Landscape swaps the screen's sides. Example: a 320 by 480 portrait screen with a 44-point
    // bar gives {0, 44, 320, 480 − kStatusBarHeight − 44}; in landscape the width becomes 480 and
    // the height 320 − kStatusBarHeight − 44.
    const double available = (landscape ? screen.width() : screen.height()) - statusBar;
    return Rect{0, navigationBarHeight, landscape ? screen.height() : screen.width(), available - navigationBarHeight};
}

void PromoGridViewController::viewDidLoad() {
    setTitle("精彩推荐");
    view()->setBackgroundColor(Color::white(0.921));
    // Runs before the grid exists, so the grid's first data-source answers match the portrait
    // start.
    updateNumberOfColumns(InterfaceOrientation::Portrait);

    promotion_settings::configureKits();
    gridView_ = view()->makeSubview<platform::PromoGridView>(Rect{0, 0, view()->frame().size.width,
                                                                  view()->frame().size.height},
                                                             promotion_settings::bannerKey(), "", weak_from_this());
    auto self = std::static_pointer_cast<PromoGridViewController>(shared_from_this());
    gridView_->setDataSource(std::static_pointer_cast<platform::PromoGridDataSource>(self));
    gridView_->setDelegate(std::static_pointer_cast<platform::PromoGridDelegate>(self));
    gridView_->setDataLoadDelegate(std::static_pointer_cast<platform::PromoGridDataLoadDelegate>(self));
    // Called only after all three delegates are set, so the end of the load reaches
    // gridDidFinishLoading.
    gridView_->loadPromoterData();
}

void PromoGridViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation) {
    updateNumberOfColumns(orientation);
    NavigationController* navigation = navigationController();
    // Without a navigation controller the grid starts at the top.
    const double barHeight = navigation ? navigation->navigationBar()->frame().size.height : 0;
    if (gridView_) gridView_->setFrame(gridFrameForOrientation(orientation, barHeight, true));
}

platform::PromoGridCell* PromoGridViewController::cellForGrid(platform::PromoGridView&, const IndexPath&) {
    // A new cell on every call; this controller does no reuse.
    return new GridViewCellDemo();
}

void PromoGridViewController::layoutCell(platform::PromoGridView& grid, platform::PromoGridCell& cell,
                                         const IndexPath& indexPath) {
    const int index = grid.arrayIndexForIndexPath(indexPath);
    const auto& records = grid.promoterRecords();
    // Index paths beyond the loaded records, and cells of another class, are left as they are.
    if (index < 0 || index >= static_cast<int>(records.size())) return;
    auto* demo = dynamic_cast<GridViewCellDemo*>(&cell);
    if (!demo) return;
    const platform::Value& record = records[static_cast<std::size_t>(index)];
    demo->setIndexPath(indexPath);
    demo->titleLabel()->setText(record["title"].asText());
    demo->imageView()->setImageWithUrl(record["icon"].asText());
}

void PromoGridViewController::gridDidFinishLoading(platform::PromoGridView& grid) { grid.reloadData(); }
