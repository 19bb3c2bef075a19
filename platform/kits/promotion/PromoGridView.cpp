/*
 * A paged grid of promoted applications. loadPromoterData fetches the app records, and loaded
 * stores them and tells the load delegate. reloadData asks the data source for the layout numbers
 * and one cell per record, then places the cells page by page in a paging scroll view. A tap on a
 * cell walks up to its grid, which logs the record's title and tells the grid delegate.
 */
#include "platform/kits/promotion/PromoGridView.h"

#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform {

namespace {
constexpr char kAppsPath[] = "/promo/apps";
}

PromoGridCell::PromoGridCell(std::string reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {}

void PromoGridCell::touchesEnded(ui::Point point) {
    // A touch that ends outside the cell is not treated as a tap.
    if (!bounds().contains(point)) return;
    // The walk climbs through every superview because cells sit inside the scroll view, not
    // directly in the grid. The nearest grid gets the tap.
    for (ui::View* view = superview(); view; view = view->superview()) {
        if (auto* grid = dynamic_cast<PromoGridView*>(view)) {
            grid->cellTapped(*this);
            return;
        }
    }
}

PromoGridView::PromoGridView(const ui::Rect& frame, std::string appKey, std::string slotId,
                             std::weak_ptr<ui::ViewController> currentViewController)
    : ui::View(frame),
      appKey_(std::move(appKey)),
      slotId_(std::move(slotId)),
      currentViewController_(std::move(currentViewController)) {
    setObjectName("promotion.grid");
    pagesView_ = makeSubview<ui::ScrollView>(bounds());
    pagesView_->setBackgroundColor(ui::Color::clearColor());
    // Paging makes the scroll view stop at whole pages, one page per section.
    pagesView_->setPagingEnabled(true);
    pagesView_->setShowsHorizontalScrollIndicator(false);
    pagesView_->setShowsVerticalScrollIndicator(false);
    PromotionKit::shared().record("grid.init key=" + appKey_ + " slot=" + slotId_);
}

PromoGridView::~PromoGridView() = default;

void PromoGridView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    // Guards a call made before the scroll view exists. Otherwise a new frame resizes the pages
    // and, when cells exist, redoes their layout for the new width.
    if (!pagesView_) return;
    pagesView_->setFrame(bounds());
    if (!cells_.empty()) reloadData();
}

void PromoGridView::loadPromoterData() {
    PromotionKit::shared().record("grid.load key=" + appKey_);
    load_ = PromotionKit::shared().getJson(kAppsPath, {{"key", appKey_}},
                                           [this](std::optional<Value> answer) { loaded(answer); });
}

void PromoGridView::loaded(const std::optional<Value>& answer) {
    const Value::Array* apps = PromotionKit::listOf(answer, "apps");
    // On failure, records_ keeps whatever an earlier load stored; on success it is replaced whole.
    if (!apps) {
        loadDelegate_.tell([this](PromoGridDataLoadDelegate& d) { d.gridDidFailLoading(*this); });
        return;
    }
    records_ = *apps;
    loadDelegate_.tell([this](PromoGridDataLoadDelegate& d) { d.gridDidFinishLoading(*this); });
}

int PromoGridView::arrayIndexForIndexPath(const ui::IndexPath& indexPath) {
    // With no data source, every index path maps to its row alone. Example: at 8 per page, section
    // 1 row 3 gives 11.
    const int perPage = dataSource_ ? dataSource_.lock()->numberOfAppsPerPageInGrid(*this) : 0;
    return indexPath.section * perPage + indexPath.row;
}

void PromoGridView::reloadData() {
    for (PromoGridCell* cell : cells_) (void)cell->removeFromSuperview();
    cells_.clear();
    auto source = dataSource_.lock();
    if (!source) return;
    // Counts below 1 are raised to 1 so the divisions below never divide by zero.
    const int columns = std::max(1, source->numberOfColumnsInGrid(*this));
    const int perPage = std::max(1, source->numberOfAppsPerPageInGrid(*this));
    const double rowHeight = source->rowHeightInGrid(*this);
    const int count = static_cast<int>(records_.size());
    // Pages round up: 10 records at 8 per page give 2 pages.
    pages_ = (count + perPage - 1) / perPage;
    const double pageWidth = frame().size.width;
    const double cellWidth = pageWidth / columns;
    for (int index = 0; index < count; ++index) {
        // Example, with width 320, 4 columns, 8 per page and rows 90 high: record 10 is path (1,
        // 2), column 2, row 0. Its frame starts at x 480 with width 80.
        const ui::IndexPath path{index / perPage, index % perPage};
        PromoGridCell* cell = source->cellForGrid(*this, path);
        // A record with no cell leaves its slot empty, and later records keep their computed
        // places.
        if (!cell) continue;
        pagesView_->addSubview(cell);
        const int column = path.row % columns;
        const int row = path.row / columns;
        cell->setFrame(ui::Rect{path.section * pageWidth + column * cellWidth, row * rowHeight, cellWidth, rowHeight});
        // The cell lays out its own subviews before the data source fills them in.
        cell->layoutSubviews();
        source->layoutCell(*this, *cell, path);
        cells_.push_back(cell);
    }
    // The content is at least one page wide, so an empty grid still has the view's width.
    pagesView_->setContentSize(ui::Size{std::max(1, pages_) * pageWidth, frame().size.height});
}

void PromoGridView::cellTapped(PromoGridCell& cell) {
    const int index = arrayIndexForIndexPath(cell.indexPath());
    // Only an index inside the records is logged; the delegate is told of the tap either way.
    if (index >= 0 && index < static_cast<int>(records_.size())) {
        PromotionKit::shared().record("grid.open " + records_[static_cast<std::size_t>(index)]["title"].asText());
    }
    delegate_.tell([&](PromoGridDelegate& d) { d.gridDidSelectCell(*this, cell); });
}

}  // namespace platform
