/*
 * Lays out a scrolling table of sections and rows from a data source and a delegate. reloadData
 * reads counts and titles into Section records, and computeGeometry turns heights into row tops.
 * Only rows in the visible rect are tiled, with cells that are queued and reused. Loading is
 * deferred to a posted task, and any query forces it through layoutIfNeeded; loading_, tiling_ and
 * generation_ guard against re-entrant data source calls. Row inserts and deletes are checked
 * against the new counts, then either remap the cells on screen or reload. Selection, delete
 * confirmation and editing state live in the table and are pushed onto cells as they are placed.
 */
#include "platform/ui/TableView.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableIndexView.h"
#include "platform/ui/TableSectionTitleView.h"

#include <QPainter>
#include <algorithm>
#include <optional>
#include <cmath>
#include <set>

namespace platform::ui {

namespace {

constexpr const char* kTableViewLogTag = "ui.table";
// Grouped rows stand this far in from the table's sides.
constexpr double kGroupInset = 10;
constexpr double kGroupedSpacing = 10;  // header or footer of a grouped section without title
// Queued cells kept per identifier beyond the ones on screen; more are released.
constexpr std::size_t kQueueSlack = 4;

// One handler is shared by every table, held in a function-local static created on first use; it
// stays empty until setInconsistencyHandler sets it.
TableView::InconsistencyHandler& inconsistencyHandler() {
    static TableView::InconsistencyHandler handler;
    return handler;
}

// The stripes of the grouped background: thin light lines on grey-blue.
class GroupedBackgroundView : public View {
public:
    GroupedBackgroundView() { setUserInteractionEnabled(false); }

protected:
    // Fills the base colour, then draws a 3-point stripe every 7 points across the width, at x =
    // 0, 7, 14 and so on.
    void drawContent(QPainter& painter) override {
        const QRectF box(rect());
        painter.fillRect(box, QColor(197, 204, 212));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(203, 210, 217));
        for (double x = 0; x < box.width(); x += 7) painter.drawRect(QRectF(x, 0, 3, box.height()));
    }
};

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    if (style_ == TableViewStyle::Plain) {
        View::setBackgroundColor(Color::whiteColor());
        separatorColor_ = Color::rgb(224, 224, 224);
    } else {
        separatorColor_ = Color::rgb(171, 171, 171);
        // Only grouped tables get the striped background; a plain table paints white.
        background_ = makeFixedSubview<GroupedBackgroundView>(true);
    }
    index_ =
        makeFixedSubview<TableIndexView>(false, [this](int index) { indexTitleTouched(index); });
    // The strip stays hidden until reloadData gets index titles from the data source.
    index_->setVisible(false);
    layoutFixedViews();
}

TableView::~TableView() = default;

void TableView::setInconsistencyHandler(InconsistencyHandler handler) {
    inconsistencyHandler() = std::move(handler);
}

void TableView::reportInconsistency(const std::string& message) {
    Logger::shared().error(kTableViewLogTag, message);
    if (auto& handler = inconsistencyHandler()) handler(message);
}

// ---- data source, delegate, loading ----

void TableView::setDataSource(DelegatePointer<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    setNeedsReload();
}

void TableView::setDelegate(DelegatePointer<TableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    setNeedsReload();
}

void TableView::setNeedsReload() {
    needsReload_ = true;
    // needsReload_ is set at once, but only one task is posted however many calls come before it
    // runs.
    if (reloadPosted_) return;
    reloadPosted_ = true;
    // Screens set the data source, the delegate and the look one after another; the data is
    // loaded once they are done (or earlier, when something asks for it).
    QPointer<TableView> self(this);
    // The QPointer lets a task that outlives the table do nothing.
    RunLoop::main().post([self] {
        if (!self) return;
        // Cleared first, so a setNeedsReload during the load posts again.
        self->reloadPosted_ = false;
        self->layoutIfNeeded();
    });
}

void TableView::layoutIfNeeded() {
    // During a load a request waits: needsReload_ stays set, and the posted task or the next query
    // reloads then.
    if (needsReload_ && !loading_) reloadData();
}

// Showing the table loads it at once rather than waiting for the posted task.
void TableView::showEvent(QShowEvent* event) {
    ScrollView::showEvent(event);
    layoutIfNeeded();
}

void TableView::reloadData() {
    // A data source that reloads the table from inside its own callbacks returns here.
    if (loading_) return;
    loading_ = true;
    needsReload_ = false;
    // Bumping generation_ lets a tileRows pass interrupted by this load notice it and stop.
    ++generation_;
    // The confirmation, the cells on screen and the selection are dropped, because their index
    // paths may name other rows after the load.
    showDeleteConfirmation(std::nullopt);
    enqueueAllCells();
    selected_.reset();

    auto source = dataSource_.lock();
    // The old sections are kept until loadSectionViews has seen the new header and footer views,
    // so views still in use are not removed.
    std::vector<Section> old = std::move(sections_);
    sections_.clear();
    const int count = source ? source->numberOfSections(*this) : 0;
    // A negative count is reported and read as zero. With no data source the count is 0, so the
    // loop below never calls through a null source.
    if (count < 0) {
        reportInconsistency("TableView: the data source gave " + std::to_string(count) +
                            " sections");
    }
    sections_.resize(std::max(0, count));
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const int rows = source->numberOfRowsInSection(*this, s);
        if (rows < 0) {
            reportInconsistency("TableView: the data source gave " + std::to_string(rows) +
                                " rows in section " + std::to_string(s));
        }
        // Negative row counts likewise become zero.
        sections_[s].rows = std::max(0, rows);
        sections_[s].headerTitle = source->titleForHeaderInSection(*this, s);
        sections_[s].footerTitle = source->titleForFooterInSection(*this, s);
    }
    loadSectionViews(sections_, old);
    indexTitles_ = source ? source->sectionIndexTitles(*this) : std::vector<std::string>{};
    index_->setTitles(indexTitles_);
    index_->setVisible(!indexTitles_.empty());
    // A search bar heading the table ends its field before the strip, whose first title (the
    // magnifier) may stand beside it.
    if (auto* bar = dynamic_cast<SearchBar*>(tableHeader_.data()))
        bar->setTrailingRoom(indexTitles_.empty() ? 0 : TableIndexView::kWidth);
    // computeGeometry runs while loading_ is still set, so scroll callbacks caused by the new
    // content size return early.
    computeGeometry();
    loading_ = false;
    // A shorter table may leave the offset past its new end.
    const Point offset = contentOffset();
    const Point limit = maximumContentOffset();
    // While the user drags, the offset is left where it is.
    if (!isDragging() && offset.y > limit.y) {
        setContentOffset({offset.x, limit.y});
    } else {
        layoutCells();
    }
}

void TableView::loadSectionViews(std::vector<Section>& sections, const std::vector<Section>& old) {
    auto delegate = delegate_.lock();
    for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
        Section& section = sections[s];
        const bool grouped = style_ == TableViewStyle::Grouped;
        // The delegate's view comes first. A title view is made only when the delegate gives none
        // and the title is non-empty, and ownHeader records that the table made it, so edgeHeight
        // measures the title rather than the view.
        View* header = delegate ? delegate->viewForHeaderInSection(*this, s) : nullptr;
        if (header) {
            section.header = header;
        } else if (!section.headerTitle.empty()) {
            using Kind = TableSectionTitleView::Kind;
            section.header = contentView()->makeSubview<TableSectionTitleView>(
                grouped ? Kind::GroupedHeader : Kind::PlainHeader, section.headerTitle);
            section.ownHeader = true;
        }
        View* footer = delegate ? delegate->viewForFooterInSection(*this, s) : nullptr;
        if (footer) {
            section.footer = footer;
        } else if (!section.footerTitle.empty()) {
            using Kind = TableSectionTitleView::Kind;
            section.footer = contentView()->makeSubview<TableSectionTitleView>(
                grouped ? Kind::GroupedFooter : Kind::PlainFooter, section.footerTitle);
            section.ownFooter = true;
        }
        // Views not yet under the content view are added to the table.
        for (View* view : {section.header.data(), section.footer.data()}) {
            if (view && view->superview() != contentView()) addSubview(view);
        }
    }
    // This runs after every new section is filled, so a view reused across the reload is not
    // removed.
    releaseUnusedSectionViews(old);
}

void TableView::releaseUnusedSectionViews(const std::vector<Section>& old) {
    std::set<View*> kept;
    for (const Section& section : sections_) {
        kept.insert(section.header.data());
        kept.insert(section.footer.data());
    }
    for (const Section& section : old) {
        for (View* view : {section.header.data(), section.footer.data()}) {
            // Views the table made and views the delegate gave are both removed once no new
            // section uses them; null entries in kept match only null views, which are skipped.
            if (view && !kept.count(view)) (void)view->removeFromSuperview();
        }
    }
}

double TableView::headerHeightFor(int section, const Section& s) const {
    std::optional<double> asked;
    // The const_cast is needed because delegate callbacks take a non-const table.
    if (auto delegate = delegate_.lock()) asked = delegate->heightForHeaderInSection(const_cast<TableView&>(*this), section);
    return edgeHeight(asked, sectionHeaderHeight_, s.header.data(), s.ownHeader, s.headerTitle, true);
}

double TableView::footerHeightFor(int section, const Section& s) const {
    std::optional<double> asked;
    if (auto delegate = delegate_.lock()) asked = delegate->heightForFooterInSection(const_cast<TableView&>(*this), section);
    return edgeHeight(asked, sectionFooterHeight_, s.footer.data(), s.ownFooter, s.footerTitle, false);
}

// A header's or footer's height: the delegate's answer, else the table's fixed height, else
// the height of the view it was given, else what its title needs, else the style's spacing.
double TableView::edgeHeight(std::optional<double> asked, double fixed, const View* view, bool ownView,
                             const std::string& title, bool header) const {
    // A negative value means unset at each step. A delegate answer of -1 and a fixed height of -1
    // fall through to the view or the title.
    if (asked && *asked >= 0) return *asked;
    if (fixed >= 0) return fixed;
    using Kind = TableSectionTitleView::Kind;
    const bool grouped = style_ == TableViewStyle::Grouped;
    if (view && !ownView) {
        const double own = view->frame().height();
        // A given view with zero height still gets the style's default: 10 in grouped tables, 22
        // in plain ones.
        return own > 0 ? own : (grouped ? kGroupedSpacing : 22);
    }
    if (!title.empty()) {
        const Kind kind = grouped ? (header ? Kind::GroupedHeader : Kind::GroupedFooter)
                                  : (header ? Kind::PlainHeader : Kind::PlainFooter);
        // Measured at the table's full width, which heightFor narrows by the title insets.
        return TableSectionTitleView::heightFor(kind, title, frame().width());
    }
    // An untitled section keeps a 10-point gap in a grouped table and none in a plain one.
    return grouped ? kGroupedSpacing : 0;
}

// Heights of every row and section, from the delegate (or the table's defaults); the content
// size follows.
void TableView::computeGeometry() {
    auto delegate = delegate_.lock();
    const double width = frame().width();
    double y = 0;
    if (tableHeader_) {
        // The header spans the table's width but keeps its own height, and sections start below
        // it.
        tableHeader_->setFrame({0, 0, width, tableHeader_->frame().height()});
        y = tableHeader_->frame().height();
    }
    // The clear line is the header's bottom in the strip's coordinates at rest. For example, a
    // 44-point search bar with a 20-point top inset gives 64.
    index_->setClearLine(tableHeader_ ? contentInset().top + y : 0);
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        Section& section = sections_[s];
        section.top = y;
        // Heights are clamped at zero, so tops never go backwards.
        section.headerHeight = std::max(0.0, headerHeightFor(s, section));
        y += section.headerHeight;
        // rowTops holds rows + 1 entries: row r spans rowTops[r] to rowTops[r + 1], and the last
        // entry is the rows' bottom, where the footer starts. Two 44-point rows starting at 22
        // give 22, 66 and 110.
        section.rowTops.resize(static_cast<std::size_t>(section.rows) + 1);
        for (int r = 0; r < section.rows; ++r) {
            section.rowTops[r] = y;
            double h = delegate ? delegate->heightForRowAtIndexPath(*this, {s, r})
                                : kTableViewAutomaticDimension;
            // Any negative height falls back to rowHeight_.
            if (h < 0) h = rowHeight_;
            y += h;
        }
        section.rowTops[section.rows] = y;
        section.footerHeight = std::max(0.0, footerHeightFor(s, section));
        y += section.footerHeight;
    }
    if (tableFooter_) {
        tableFooter_->setFrame({0, y, width, tableFooter_->frame().height()});
        y += tableFooter_->frame().height();
    }
    // The previous value is restored, so a call from reloadData stays inside its load.
    const bool wasLoading = loading_;
    loading_ = true;  // the content size change must not tile rows half computed
    setContentSize({width, y});
    loading_ = wasLoading;
    layoutSectionViews();
}

void TableView::visibleRectDidChange() {
    // Scroll notifications during a load are ignored, and a pending reload runs first and tiles on
    // its own.
    if (loading_) return;
    if (needsReload_) {
        layoutIfNeeded();
        return;
    }
    // A drag over the table puts away a row's "删除" button.
    if (confirming_ && isDragging()) showDeleteConfirmation(std::nullopt);
    layoutCells();
}

void TableView::setFrame(const Rect& frame) {
    const double oldWidth = this->frame().width();
    ScrollView::setFrame(frame);
    if (!index_) return;  // still being built
    layoutFixedViews();
    // Only a width change needs new geometry; a height change only shows more or fewer rows.
    if (frame.width() != oldWidth && !needsReload_ && !loading_) {
        // Titles wrap differently and every row changes width.
        computeGeometry();
        for (auto& [indexPath, cell] : visible_) {
            // Cells already on screen are resized here, because tileRows only places rows that are
            // new.
            if (cell) cell->setFrame(rowRect(indexPath));
        }
        layoutCells();
    }
}

void TableView::layoutFixedViews() {
    const Rect bounds = this->bounds();
    if (background_) background_->setFrame(bounds);
    index_->setFrame(
        {bounds.width() - TableIndexView::kWidth, 0, TableIndexView::kWidth, bounds.height()});
}

// ---- rows on screen ----

double TableView::rowX() const { return style_ == TableViewStyle::Grouped ? kGroupInset : 0; }

double TableView::rowWidth() const {
    // For example, a 320-wide grouped table with an index is 320 - 20 = 300, less 30 - 10 = 20,
    // giving 280, because the right group inset already covers 10 of the strip's 30.
    double width = frame().width() - 2 * rowX();
    // Rows leave the index strip its room, so their text never runs under it.
    if (!indexTitles_.empty()) {
        width -= style_ == TableViewStyle::Grouped ? TableIndexView::kWidth - kGroupInset
                                                   : TableIndexView::kWidth;
    }
    return std::max(0.0, width);
}

Rect TableView::rowRect(const IndexPath& ip) const {
    // Expects a valid index path; it does not check bounds.
    const Section& section = sections_[ip.section];
    const double top = section.rowTops[ip.row];
    return {rowX(), top, rowWidth(), section.rowTops[ip.row + 1] - top};
}

// Plain tables have no groups. Otherwise a one-row section is Single, and other rows are Top,
// Middle or Bottom by position.
TableViewCell::GroupPosition TableView::groupPosition(const IndexPath& ip) const {
    if (style_ != TableViewStyle::Grouped) return TableViewCell::GroupPosition::None;
    const int rows = sections_[ip.section].rows;
    if (rows == 1) return TableViewCell::GroupPosition::Single;
    if (ip.row == 0) return TableViewCell::GroupPosition::Top;
    if (ip.row == rows - 1) return TableViewCell::GroupPosition::Bottom;
    return TableViewCell::GroupPosition::Middle;
}

bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[ip.section].rows;
}

// The first and last rows that show: every row between them shows too, since rows follow
// each other down the content.
std::optional<std::pair<IndexPath, IndexPath>> TableView::visibleRange() const {
    const Rect visible = visibleContentRect();
    const double top = visible.minY();
    const double bottom = visible.maxY();
    std::optional<IndexPath> first;
    std::optional<IndexPath> last;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const Section& section = sections_[s];
        if (section.rows == 0) continue;
        // Sections run down the content in order, so once one starts at or below the bottom, none
        // after it can show.
        if (section.rowTops.front() >= bottom) break;
        if (section.rowsBottom() <= top) continue;
        const auto& tops = section.rowTops;
        // The first row whose bottom edge is below the top, the last whose top is above the bottom.
        const auto begin = std::upper_bound(tops.begin() + 1, tops.end(), top) - 1;
        const auto end = std::lower_bound(tops.begin(), tops.end() - 1, bottom);
        const int firstRow = static_cast<int>(begin - tops.begin());
        const int lastRow = static_cast<int>(end - tops.begin()) - 1;
        if (lastRow < firstRow) continue;
        if (!first) first = IndexPath{s, firstRow};
        last = IndexPath{s, lastRow};
    }
    if (!first) return std::nullopt;
    return std::make_pair(*first, *last);
}

void TableView::layoutCells() {
    // Nothing is tiled from stale sections while loading or while a reload is pending.
    if (loading_ || needsReload_) return;
    // A data source or delegate may scroll or reload while a row is being filled; the pass
    // then starts over with what is visible after it.
    if (tiling_) {
        retile_ = true;
        return;
    }
    tiling_ = true;
    // The loop repeats until a pass runs uninterrupted, or stops when a load starts, which tiles
    // on its own.
    do {
        retile_ = false;
        tileRows();
    } while (retile_ && !loading_ && !needsReload_);
    tiling_ = false;
    // Sticky headers follow the new offset after each pass.
    layoutSectionViews();
}

// Queues the cells of rows that left the screen and asks for the rows that came on.
void TableView::tileRows() {
    const auto range = visibleRange();
    for (auto it = visible_.begin(); it != visible_.end();) {
        // Null cells and cells outside the range leave the map, and live ones go to the queue.
        if (!it->second || !range || it->first < range->first || range->second < it->first) {
            if (it->second) enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (!range) return;
    // If the data source's callbacks reload the table, generation_ changes and ip may no longer
    // fit sections_. The pass then stops, and layoutCells starts another.
    const unsigned generation = generation_;
    for (IndexPath ip = range->first; !(range->second < ip);) {
        if (!visible_.count(ip)) {
            TableViewCell* cell = requestCell(ip);
            if (generation != generation_ || loading_ || needsReload_) {
                retile_ = true;
                return;
            }
            if (cell) placeCell(cell, ip);
        }
        // Moves to row 0 of the next section that has rows; the loop condition also ends the walk
        // at the range's last row.
        if (++ip.row >= sections_[ip.section].rows) {
            ip.row = 0;
            do {
                ++ip.section;
            } while (ip.section < static_cast<int>(sections_.size()) &&
                     sections_[ip.section].rows == 0);
            if (ip.section >= static_cast<int>(sections_.size())) break;
        }
    }
}

TableViewCell* TableView::requestCell(const IndexPath& ip) {
    auto source = dataSource_.lock();
    if (!source) return nullptr;
    QPointer<TableView> alive(this);
    TableViewCell* cell = source->cellForRowAtIndexPath(*this, ip);
    // The data source's callback may destroy the table.
    if (!alive) return nullptr;
    // Cells handed out but not returned go back to the queue.
    std::vector<QPointer<TableViewCell>> handed;
    // The list is swapped out empty, so the next request starts with no handed-out cells.
    handed.swap(handedOut_);
    for (auto& other : handed) {
        if (other && other != cell) enqueue(other);
    }
    bool duplicate = false;
    // A cell already shown at another row cannot show at two rows. It is refused, and a blank cell
    // is used instead.
    for (const auto& [shownAt, shown] : visible_) {
        if (cell && shown == cell) {
            duplicate = true;
            reportInconsistency("TableView: the data source gave the cell of row " +
                                shownAt.toString() + " again for row " + ip.toString());
            cell = nullptr;
            break;
        }
    }
    if (!cell) {
        if (!duplicate) {
            reportInconsistency("TableView: the data source gave no cell for row " + ip.toString());
        }
        // A blank row stands in, so the table still shows every row.
        cell = contentView()->makeSubview<TableViewCell>();
        // Blank cells go under headers, like every row.
        cell->lower();
    }
    // A cell the data source made outside the table is added and lowered here.
    if (cell->superview() != contentView()) {
        addSubview(cell);
        cell->lower();
    }
    // A cell the data source kept from the queue without dequeuing it leaves the queue now.
    auto& queued = queue_[cell->reuseIdentifier()];
    queued.erase(std::remove(queued.begin(), queued.end(), cell), queued.end());
    return cell;
}

void TableView::placeCell(TableViewCell* cell, const IndexPath& ip) {
    // Every placement reapplies group position, separators, editing, confirmation and selection,
    // because a reused cell may carry another row's state.
    cell->attach(this, groupPosition(ip), separatorColor_, separatorStyle_);
    cell->setEditing(editing_ && rowEditable(ip));
    if (confirming_ == ip) cell->setShowingDeleteConfirmation(true, deleteTitle(ip));
    cell->setSelected(selected_ == ip);
    cell->setFrame(rowRect(ip));
    if (cell->hidden()) cell->setVisible(true);
    visible_[ip] = cell;
    // peakVisible_ only grows, and it sets how many queued cells enqueue keeps per identifier.
    peakVisible_ = std::max(peakVisible_, visible_.size());
    if (auto delegate = delegate_.lock()) delegate->willDisplayCell(*this, *cell, ip);
}

void TableView::adoptNewCell(TableViewCell* cell) {
    // A new cell stays hidden until placeCell shows it. Listing it in handedOut_ lets requestCell
    // queue it again if the data source does not return it.
    cell->setVisible(false);
    // Rows lie under the section headers and whatever else the screen put into the table.
    cell->lower();
    handedOut_.emplace_back(cell);
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = queue_.find(identifier);
    if (it == queue_.end()) return nullptr;
    auto& cells = it->second;
    while (!cells.empty()) {
        // Takes the most recently queued cell and skips cells already destroyed.
        QPointer<TableViewCell> cell = cells.back();
        cells.pop_back();
        if (!cell) continue;
        cell->prepareForReuse();
        // prepareForReuse may destroy the cell, so the pointer is checked again.
        if (cell) {
            handedOut_.push_back(cell);
            return cell;
        }
    }
    return nullptr;
}

void TableView::enqueue(TableViewCell* cell) {
    cell->resetForQueue();
    if (!cell->hidden()) cell->setVisible(false);
    auto& cells = queue_[cell->reuseIdentifier()];
    // For example, with at most 8 rows ever on screen, each identifier keeps up to 12 queued
    // cells, and the 13th is removed from the table.
    if (cell->reuseIdentifier().empty() || cells.size() >= peakVisible_ + kQueueSlack) {
        // Nobody asks for cells without an identifier again, and a screen that makes a new
        // cell for every row would fill the queue without end.
        (void)cell->removeFromSuperview();
        return;
    }
    cells.emplace_back(cell);
}

void TableView::enqueueAllCells() {
    // The map is moved out before it is walked, so nothing called from enqueue can change it
    // mid-loop.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : cells) {
        if (cell) enqueue(cell);
    }
}

// Counts live cells on screen and in the queue, but not cells handed out and not yet returned.
std::size_t TableView::cellCount() const {
    std::size_t count = 0;
    for (const auto& [ip, cell] : visible_) count += cell ? 1 : 0;
    for (const auto& [id, cells] : queue_) {
        for (const auto& cell : cells) count += cell ? 1 : 0;
    }
    return count;
}

void TableView::layoutSectionViews() {
    const bool plain = style_ == TableViewStyle::Plain;
    // Plain headers and footers stop before the index strip; grouped ones keep the full width.
    const double width =
        frame().width() - (plain && !indexTitles_.empty() ? TableIndexView::kWidth : 0);
    const double visibleTop = contentOffset().y + contentInset().top;
    for (const Section& section : sections_) {
        if (section.header) {
            double y = section.top;
            // A plain table's header stays at the top while its rows pass under it, and is
            // pushed up by the next section's.
            if (plain) {
                // For example, with section top 100, header 22, rows ending at 400 and visibleTop
                // 250, y = max(100, min(250, 378)) = 250. At visibleTop 390, y = 378, so the
                // header rides up with the section's last row.
                y = std::max(y, std::min(visibleTop, section.rowsBottom() - section.headerHeight));
            }
            const Rect frame{0, y, width, section.headerHeight};
            // Frames and visibility are set only when they differ, because this runs on every
            // scroll.
            if (section.header->frame() != frame) section.header->setFrame(frame);
            // When hidden() equals "has height", the state is wrong: a zero-height header must be
            // hidden, and any other shown.
            if (section.header->hidden() == (section.headerHeight > 0)) {
                section.header->setVisible(section.headerHeight > 0);
            }
        }
        if (section.footer) {
            const Rect frame{0, section.rowsBottom(), width, section.footerHeight};
            if (section.footer->frame() != frame) section.footer->setFrame(frame);
            if (section.footer->hidden() == (section.footerHeight > 0)) {
                section.footer->setVisible(section.footerHeight > 0);
            }
        }
    }
}

void TableView::drawContentUnderlay(QPainter& painter, const Rect& visible) {
    // A plain table ruled to the bottom of the screen, as the phone draws empty rows, unless
    // a footer view ends it.
    if (style_ != TableViewStyle::Plain || separatorStyle_ == TableViewCellSeparatorStyle::None ||
        tableFooter_ || rowHeight_ <= 0 || needsReload_) {
        return;
    }
    // Ruling starts after the lower of the content's end and the last section's bottom.
    double y = contentSize().height;
    if (!sections_.empty()) y = std::max(y, sections_.back().bottom());
    painter.setPen(QPen(separatorColor_.toQColor(), 1));
    const double width = frame().width();
    // Lines fall at each rowHeight_ past the start. With start 500 and 44-point rows, they fall at
    // 544, 588 and onward until a row's top passes the visible bottom, and lines above the visible
    // top are skipped.
    for (y += rowHeight_; y - rowHeight_ < visible.maxY(); y += rowHeight_) {
        if (y < visible.minY()) continue;
        painter.drawLine(QPointF(0, y - 0.5), QPointF(width, y - 0.5));
    }
}

// ---- queries ----

int TableView::numberOfSections() {
    // Each query runs a pending reload first, so it answers from the data source's current counts.
    layoutIfNeeded();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    layoutIfNeeded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return sections_[section].rows;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    layoutIfNeeded();
    if (!validIndexPath(ip)) return {};
    const Section& section = sections_[ip.section];
    const double top = section.rowTops[ip.row];
    // Unlike rowRect, this spans the table's whole width, with no group inset and no room for the
    // index.
    return {0, top, frame().width(), section.rowTops[ip.row + 1] - top};
}

Rect TableView::rectForSection(int section) {
    layoutIfNeeded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    const Section& s = sections_[section];
    return {0, s.top, frame().width(), s.bottom() - s.top};
}

Rect TableView::rectForHeaderInSection(int section) {
    layoutIfNeeded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return {0, sections_[section].top, frame().width(), sections_[section].headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    layoutIfNeeded();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        // For example, with tops {0, 44, 88} and y = 50, upper_bound finds 88 at index 2, and one
        // back gives row 1. A y of 88 lies past the section's rows, so the section is skipped.
        if (sections_[s].rows == 0 || point.y < tops.front() || point.y >= tops.back()) continue;
        const int row =
            static_cast<int>(std::upper_bound(tops.begin(), tops.end(), point.y) - tops.begin()) -
            1;
        return IndexPath{s, row};
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    // Only rows on screen have cells, so a queued cell gives no index path.
    for (const auto& [ip, shown] : visible_) {
        if (shown == cell) return ip;
    }
    return std::nullopt;
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    layoutIfNeeded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second.data();
}

std::vector<TableViewCell*> TableView::visibleCells() {
    layoutIfNeeded();
    std::vector<TableViewCell*> cells;
    for (const auto& [ip, cell] : visible_) {
        if (cell) cells.push_back(cell);
    }
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    std::vector<IndexPath> rows;
    for (const auto& [ip, cell] : visible_) rows.push_back(ip);
    return rows;
}

// ---- scrolling to rows and sections ----

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position,
                                       bool animated) {
    layoutIfNeeded();
    if (!validIndexPath(ip)) {
        Logger::shared().warning(kTableViewLogTag, "scrollToRowAtIndexPath: no row " + ip.toString());
        return;
    }
    const Rect row = rowRect(ip);
    const EdgeInsets inset = contentInset();
    // In a plain table the section's header stays over the top rows.
    const double covered = style_ == TableViewStyle::Plain ? sections_[ip.section].headerHeight : 0;
    const double visibleTop = contentOffset().y + inset.top + covered;
    const double visibleBottom = contentOffset().y + frame().height() - inset.bottom;
    // With None, the table scrolls only when the row is not wholly visible, and then by the least
    // amount: to Top when the row sits above, otherwise to Bottom.
    if (position == TableViewScrollPosition::None) {
        if (row.minY() >= visibleTop && row.maxY() <= visibleBottom) return;
        position = row.minY() < visibleTop ? TableViewScrollPosition::Top
                                           : TableViewScrollPosition::Bottom;
    }
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            y = row.minY() - inset.top - covered;
            break;
        case TableViewScrollPosition::Middle:
            // For example, a row with midY 500, no insets and a 400-tall frame gives y = 300,
            // which centres the row.
            y = row.midY() - inset.top - (frame().height() - inset.top - inset.bottom) / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = row.maxY() - frame().height() + inset.bottom;
            break;
        case TableViewScrollPosition::None:
            break;
    }
    // Rows near either end cannot scroll past the content's limits.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

void TableView::scrollToSection(int section) {
    // No layoutIfNeeded here; indexTitleTouched runs it before calling.
    if (section < 0 || section >= static_cast<int>(sections_.size())) return;
    const double y = std::clamp(sections_[section].top - contentInset().top,
                                minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y});
}

void TableView::indexTitleTouched(int index) {
    layoutIfNeeded();
    if (index < 0 || index >= static_cast<int>(indexTitles_.size())) return;
    auto source = dataSource_.lock();
    if (!source) return;
    // The data source maps the title to a section, and scrollToSection ignores an out-of-range
    // answer.
    const int section = source->sectionForSectionIndexTitle(*this, indexTitles_[index], index);
    scrollToSection(section);
}

// ---- selection ----

bool TableView::cellMayHighlight(const TableViewCell* cell) const {
    // No highlighting while a delete button shows, so a tap then only puts the button away.
    if (!allowsSelection_ || confirming_) return false;
    return !editing_ || allowsSelectionDuringEditing_;
}

void TableView::cellWasTapped(TableViewCell* cell) {
    // tapped tracks whether the delegate destroys the cell during its callback.
    QPointer<TableViewCell> tapped(cell);
    const auto ip = indexPathForCell(cell);
    if (confirming_) {
        // The first tap only puts the "删除" button away.
        showDeleteConfirmation(std::nullopt);
        cell->setHighlighted(false);
        return;
    }
    if (!ip || !cellMayHighlight(cell)) {
        cell->setHighlighted(false);
        return;
    }
    QPointer<TableView> alive(this);
    auto delegate = delegate_.lock();
    std::optional<IndexPath> target = *ip;
    // The delegate may redirect the selection to another row, or cancel it by answering nullopt.
    if (delegate) target = delegate->willSelectRowAtIndexPath(*this, *ip);
    if (!alive) return;
    if (tapped) tapped->setHighlighted(false);
    if (!target) return;
    if (!validIndexPath(*target)) {
        Logger::shared().warning(kTableViewLogTag,
                                 "willSelectRowAtIndexPath answered no row " + target->toString());
        return;
    }
    // Only a different row is deselected and reported. Tapping the selected row selects it again
    // without a deselect callback.
    if (selected_ && *selected_ != *target) {
        const IndexPath previous = *selected_;
        deselectRowAtIndexPath(previous, false);
        if (delegate) delegate->didDeselectRowAtIndexPath(*this, previous);
        if (!alive) return;
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
    if (delegate) delegate->didSelectRowAtIndexPath(*this, *target);
}

void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated,
                                     TableViewScrollPosition position) {
    layoutIfNeeded();
    if (!validIndexPath(ip)) return;
    // At most one row is selected at a time.
    if (selected_ && *selected_ != ip) {
        if (TableViewCell* old = cellForRowAtIndexPath(*selected_)) old->setSelected(false);
    }
    selected_ = ip;
    // Rows off screen are not touched here; placeCell marks them selected when they appear.
    if (TableViewCell* cell = cellForRowAtIndexPath(ip)) cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    // Only the selected row can be deselected; any other path does nothing.
    if (selected_ != ip) return;
    selected_.reset();
    if (TableViewCell* cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void TableView::cellAccessoryTapped(TableViewCell* cell) {
    const auto ip = indexPathForCell(cell);
    if (!ip) return;
    if (auto delegate = delegate_.lock()) {
        delegate->accessoryButtonTappedForRowWithIndexPath(*this, *ip);
    }
}

// ---- editing and deleting ----

bool TableView::rowEditable(const IndexPath& ip) {
    // A row is editable when the data source allows it and the delegate's style is not None; with
    // no delegate, the style is Delete.
    auto source = dataSource_.lock();
    if (!source || !source->canEditRowAtIndexPath(*this, ip)) return false;
    auto delegate = delegate_.lock();
    const auto style = delegate ? delegate->editingStyleForRowAtIndexPath(*this, ip)
                                : TableViewCellEditingStyle::Delete;
    return style != TableViewCellEditingStyle::None;
}

void TableView::setEditing(bool editing, bool animated) {
    layoutIfNeeded();
    showDeleteConfirmation(std::nullopt);
    editing_ = editing;
    for (auto& [ip, cell] : visible_) {
        // Rows off screen take their editing state in placeCell.
        if (cell) cell->setEditing(editing && rowEditable(ip), animated);
    }
}

TableViewCell* TableView::cellOnScreen(const IndexPath& ip) const {
    const auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second.data();
}

std::string TableView::deleteTitle(const IndexPath& ip) {
    auto delegate = delegate_.lock();
    return delegate ? delegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip)
                    : std::string("删除");
}

void TableView::showDeleteConfirmation(std::optional<IndexPath> ip) {
    // Showing one row's button hides any other, so at most one shows, and nullopt hides it.
    if (confirming_ == ip) return;
    if (confirming_) {
        // Rows off screen have no cell; placeCell restores the button when they return.
        if (TableViewCell* cell = cellOnScreen(*confirming_)) {
            cell->setShowingDeleteConfirmation(false, {});
        }
    }
    confirming_ = ip;
    if (!ip) return;
    if (TableViewCell* cell = cellOnScreen(*ip)) {
        cell->setShowingDeleteConfirmation(true, deleteTitle(*ip));
    }
}

void TableView::cellDidSwipeLeft(TableViewCell* cell) {
    const auto ip = indexPathForCell(cell);
    // Swipes are ignored in editing mode, where the editing control shows the button.
    if (!ip || editing_ || !rowEditable(*ip)) return;
    showDeleteConfirmation(*ip);
}

void TableView::cellEditingControlTapped(TableViewCell* cell) {
    const auto ip = indexPathForCell(cell);
    if (!ip) return;
    // Tapping the control again on the row that shows the button hides it.
    showDeleteConfirmation(confirming_ == ip ? std::nullopt : ip);
}

void TableView::cellDeleteConfirmed(TableViewCell* cell) {
    const auto ip = indexPathForCell(cell);
    if (!ip) return;
    // The button is hidden first; the table changes no rows here and leaves that to the data
    // source.
    showDeleteConfirmation(std::nullopt);
    if (auto source = dataSource_.lock()) {
        source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *ip);
    }
}

// ---- row updates ----

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
    // On false, the check has already reloaded the table or had nothing to update.
    if (!applyRowUpdate(indexPaths, +1, "inserted")) return;
    // Old rows move down past every inserted row at or above them, in insertion order.
    std::map<int, std::vector<int>> inserted;
    for (const IndexPath& ip : indexPaths) inserted[ip.section].push_back(ip.row);
    for (auto& [s, rows] : inserted) std::sort(rows.begin(), rows.end());
    remapRows([&](const IndexPath& ip) -> std::optional<IndexPath> {
        auto it = inserted.find(ip.section);
        if (it == inserted.end()) return ip;
        int row = ip.row;
        for (int at : it->second) {
            // Rows must be sorted for this. For example, with inserts at 1 and 3, old rows 0, 1
            // and 2 become 0, 2 and 4, which leaves 1 and 3 for the new rows.
            if (at <= row) ++row;
        }
        return IndexPath{ip.section, row};
    });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation) {
    if (!applyRowUpdate(indexPaths, -1, "deleted")) return;
    std::map<int, std::set<int>> deleted;
    for (const IndexPath& ip : indexPaths) deleted[ip.section].insert(ip.row);
    remapRows([&](const IndexPath& ip) -> std::optional<IndexPath> {
        auto it = deleted.find(ip.section);
        if (it == deleted.end()) return ip;
        if (it->second.count(ip.row)) return std::nullopt;
        // For example, when rows 1 and 3 are deleted, old row 2 becomes 1 and old row 4 becomes 2.
        const auto below = std::distance(it->second.begin(), it->second.lower_bound(ip.row));
        return IndexPath{ip.section, ip.row - static_cast<int>(below)};
    });
}

// Checks an update against the data source: the paths must name rows (old ones for a
// deletion, new ones for an insertion) and each section's new count must be its old count
// changed by the update. On any disagreement the table reports it and reloads.
bool TableView::applyRowUpdate(const std::vector<IndexPath>& indexPaths, int sign,
                               const char* what) {
    if (needsReload_) {
        // Nothing shown yet to update: the next load reads the data source as it is.
        layoutIfNeeded();
        return false;
    }
    auto source = dataSource_.lock();
    if (!source) return false;
    const auto fail = [&](const std::string& why) {
        reportInconsistency("TableView: invalid update (" + std::string(what) + " rows): " + why +
                            "; reloading from the data source");
        // The reload happens inside the check, so callers only return on false.
        reloadData();
        return false;
    };
    const int sections = source->numberOfSections(*this);
    if (sections != static_cast<int>(sections_.size())) {
        return fail("the data source has " + std::to_string(sections) +
                    " sections, the table had " + std::to_string(sections_.size()));
    }
    std::map<int, std::set<int>> changes;
    for (const IndexPath& ip : indexPaths) {
        if (ip.section < 0 || ip.section >= sections || ip.row < 0) {
            return fail("no row " + ip.toString());
        }
        // A path given twice would count twice against the data source's new count.
        if (!changes[ip.section].insert(ip.row).second) {
            return fail("row " + ip.toString() + " given twice");
        }
    }
    std::vector<int> counts(sections_.size());
    for (int s = 0; s < sections; ++s) {
        const int before = sections_[s].rows;
        const int changed = changes.count(s) ? static_cast<int>(changes[s].size()) : 0;
        // For example, a section of 5 rows with 2 deleted must now report 3.
        const int expected = before + sign * changed;
        const int now = source->numberOfRowsInSection(*this, s);
        if (now != expected) {
            return fail("section " + std::to_string(s) + " had " + std::to_string(before) +
                        " rows, " + std::to_string(changed) + " " + what +
                        ", but the data source now has " + std::to_string(now));
        }
        // Deleted rows are old rows; inserted rows are rows of the new count.
        const int limit = sign < 0 ? before : now;
        // The set is sorted, so only its largest row needs checking. Inserting row 5 into a
        // section that now has 5 rows fails.
        if (changed && *changes[s].rbegin() >= limit) {
            return fail("no row " + IndexPath{s, *changes[s].rbegin()}.toString());
        }
        counts[s] = now;
    }
    // Counts change only after every section has passed.
    for (int s = 0; s < sections; ++s) sections_[s].rows = counts[s];
    return true;
}

// Moves the cells on screen, the selection and the confirmation to their rows after an
// update; the rows' heights and the content size are asked for again.
void TableView::remapRows(const RowMap& map) {
    // The confirmation is dropped rather than moved.
    showDeleteConfirmation(std::nullopt);
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : cells) {
        if (!cell) continue;
        // Cells of deleted rows go to the queue, and the rest move to their new paths.
        if (auto moved = map(ip)) {
            visible_[*moved] = cell;
        } else {
            enqueue(cell);
        }
    }
    // A deleted selected row leaves no selection.
    if (selected_) selected_ = map(*selected_);
    computeGeometry();
    // Cells are resized here, because tileRows only handles rows it newly places.
    for (auto& [ip, cell] : visible_) {
        // The rows around a change may have become a group's first or last.
        cell->attach(this, groupPosition(ip), separatorColor_, separatorStyle_);
        cell->setFrame(rowRect(ip));
        cell->update();
    }
    const Point offset = contentOffset();
    const Point limit = maximumContentOffset();
    if (!isDragging() && offset.y > limit.y) {
        setContentOffset({offset.x, limit.y});
    } else {
        layoutCells();
    }
}

// ---- look ----

void TableView::setRowHeight(double height) {
    // Negative row heights become 0, and at 0 drawContentUnderlay draws no ruled lines.
    rowHeight_ = std::max(0.0, height);
    setNeedsReload();
}

void TableView::setSectionHeaderHeight(double height) {
    // A negative value means unset and lets edgeHeight fall back to views or titles.
    sectionHeaderHeight_ = height;
    setNeedsReload();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    setNeedsReload();
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [ip, cell] : visible_) {
        if (!cell) continue;
        cell->attach(this, groupPosition(ip), separatorColor_, separatorStyle_);
        cell->update();
    }
    contentView()->update();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // setSeparatorColor reattaches every visible cell with the new style before the cells are laid
    // out again.
    setSeparatorColor(separatorColor_);
    for (auto& [ip, cell] : visible_) {
        if (cell) cell->layoutSubviews();
    }
}

// The table's header and footer views scroll with the rows; a replaced one is released.
void TableView::replaceScrollingView(QPointer<View>& slot, View* view) {
    // Setting the same view does nothing; a replaced view is removed from the table.
    if (view == slot) return;
    if (slot) (void)slot->removeFromSuperview();
    slot = view;
    if (view) addSubview(view);
    setNeedsReload();
}

void TableView::setTableHeaderView(View* view) { replaceScrollingView(tableHeader_, view); }

void TableView::setTableFooterView(View* view) { replaceScrollingView(tableFooter_, view); }

void TableView::setBackgroundView(View* view) {
    // The background is a fixed subview sized to the bounds; in a grouped table this replaces the
    // striped view.
    if (view == background_) return;
    if (background_) (void)background_->removeFromSuperview();
    background_ = view;
    if (view) addFixedSubview(view, true);
    layoutFixedViews();
}

}  // namespace platform::ui
