/*
 * Fills the body of an action sheet with a grid of icon cells taken from the delegate. reloadItems
 * removes the old cells, asks the delegate for the count and for each item, builds one Button per
 * item holding an ImageView and then a Label, and calls relayout. The body layout then places the
 * cells kColumns to a row from the given top and returns the body's bottom edge. A tap on a cell
 * reports its index to the delegate and then dismisses the sheet through the cancel button's
 * index.
 */
#include "platform/ui/IconActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace platform::ui {

namespace {

constexpr double kCellHeight = 90;
constexpr double kIconTop = 6;
constexpr double kIconActionSheetTitleGap = 4;
constexpr double kIconActionSheetTitleHeight = 16;

}  // namespace

IconActionSheet::IconActionSheet(std::weak_ptr<IconActionSheetDelegate> delegate, const std::string& title,
                                 const std::string& cancelButtonTitle)
    : ActionSheet(title, {}, cancelButtonTitle, {}), iconDelegate_(std::move(delegate)) {
    setObjectName(QStringLiteral("iconSheet"));
}

void IconActionSheet::reloadItems() {
    for (View* cell : cells_) (void)cell->removeFromSuperview();  // released on the loop
    cells_.clear();
    items_.clear();
    // Without a live delegate the grid stays empty.
    if (auto delegate = iconDelegate_.lock()) {
        // A negative count from the delegate is taken as zero.
        const int count = std::max(0, delegate->numberOfItemsInIconActionSheet(*this));
        for (int i = 0; i < count; ++i) items_.push_back(delegate->iconActionSheetItemAtIndex(*this, i));
    }
    // Each cell is one button, so the icon and its title answer a tap alike.
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const IconActionSheetItem& item = items_[static_cast<std::size_t>(i)];
        auto* cell = makeSubview<Button>();
        cell->setObjectName(QStringLiteral("iconSheet.item%1").arg(i));
        cell->setShowsTouchWhenHighlighted(true);
        auto* icon = cell->makeSubview<ImageView>(Rect{}, item.icon);
        icon->setContentMode(ContentMode::ScaleAspectFit);
        auto* title = cell->makeSubview<Label>(Rect{}, item.title);
        title->setFont(Font::systemFontOfSize(12));
        title->setTextColor(Color::whiteColor());
        title->setShadow(Color::blackColor().withAlpha(0.6), {0, -1});
        title->setTextAlignment(TextAlignment::Center);
        // The index is captured by value, so each cell reports its own position in items_.
        cell->addTarget(TouchUpInside, [this, i](Control&) { itemTapped(i); });
        cells_.push_back(cell);
    }
    relayout();
}

double IconActionSheet::layoutBody(double top, double width) {
    // With no cells the body takes no height, and the returned top is unchanged.
    if (cells_.empty()) return top;
    // A width of 320 gives cells 80 wide, and the icon's x is (80 - 57) / 2 = 11.5.
    const double cellWidth = width / kColumns;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double x = static_cast<double>(i % kColumns) * cellWidth;
        // Cell 5 falls in column 1 of row 1: x = 80, y = top + 90.
        const double y = top + static_cast<double>(i / kColumns) * kCellHeight;
        View* cell = cells_[i];
        cell->setFrame({x, y, cellWidth, kCellHeight});
        const auto subviews = cell->subviews();
        // The icon is subview 0 and the title subview 1 because reloadItems creates them in that
        // order. The title starts at 6 + 57 + 4 = 67 and is 16 high, so it ends at 83, inside the
        // 90-point cell.
        subviews[0]->setFrame({(cellWidth - kIconSize) / 2, kIconTop, kIconSize, kIconSize});
        subviews[1]->setFrame({2, kIconTop + kIconSize + kIconActionSheetTitleGap, cellWidth - 4, kIconActionSheetTitleHeight});
    }
    // Rows round up: 5 cells give (5 + 3) / 4 = 2 rows, so the body ends at top + 180.
    const auto rows = static_cast<double>((cells_.size() + kColumns - 1) / kColumns);
    return top + rows * kCellHeight;
}

void IconActionSheet::itemTapped(int index) {
    // A tap that arrives once the sheet is no longer visible is ignored.
    if (!visible()) return;
    // The delegate's call may dismiss or destroy the sheet; the guarded pointer tells whether it
    // still exists afterwards.
    QPointer<IconActionSheet> self(this);
    if (auto delegate = iconDelegate_.lock()) delegate->iconActionSheetDidTapItemAtIndex(*this, index);
    // The sheet is dismissed as if cancel were tapped, and only if it survived and is still
    // showing.
    if (self && visible()) dismissWithClickedButtonIndex(cancelButtonIndex(), true);
}

}  // namespace platform::ui
