#pragma once
// A table: rows in sections over a scroll view, plain (full-width rows, section headers that
// stay at the top while their rows pass under them, an index strip down the right edge) or
// grouped (rounded white groups on the striped grey-blue background).
//
// Only the rows on screen have cells. A cell that scrolls off goes into a queue under its
// reuse identifier and comes back from dequeueReusableCellWithIdentifier for a row that
// scrolls on, so a table of ten thousand rows holds about a screenful of cells.
//
// The data source and the delegate are not owned (DelegatePointer, as the toolkit's other
// delegates): a screen passes its shared_ptr, table->setDataSource(self), and is held weakly,
// so a screen that is gone gets no calls and the table shows nothing; a view that owns the
// table as a subview may pass itself as a plain pointer.
//
// Row updates are checked: after insertRowsAtIndexPaths / deleteRowsAtIndexPaths the data
// source must count the old rows plus the inserted minus the deleted ones. When it does not,
// the table logs an error, reports it to the inconsistency handler (tests make that fail) and
// reloads everything from the data source instead; it never crashes on it.
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class TableIndexView;

enum class TableViewStyle { Plain, Grouped };

enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// Accepted for the screens' sake; rows appear and go at once.
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    void setDataSource(DelegatePointer<TableViewDataSource> dataSource);
    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    // Also the scroll view's delegate.
    void setDelegate(DelegatePointer<TableViewDelegate> delegate);
    TableViewDelegate* delegate() const { return delegate_.get(); }

    // A new cell, owned by the table from the start (hidden until the table shows it).
    template <class T = TableViewCell, class... Args>
    T* makeCell(Args&&... args) {
        T* cell = contentView()->makeSubview<T>(std::forward<Args>(args)...);
        adoptNewCell(cell);
        return cell;
    }
    // A cell that left the screen, ready to be filled again, or nullptr.
    TableViewCell* dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Asks the data source for everything again; the selection is cleared.
    void reloadData();
    // Loads the data when it has not been loaded since the data source or a layout setting
    // changed (the table also does it on the run loop and when shown).
    void layoutIfNeeded();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                TableViewRowAnimation animation = TableViewRowAnimation::Automatic);
    // Who hears about a data source that disagrees with an update (besides the log).
    using InconsistencyHandler = std::function<void(const std::string& message)>;
    static void setInconsistencyHandler(InconsistencyHandler handler);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    // In content points; empty for a row or section that does not exist.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point contentPoint);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The cell of a row on screen, or nullptr.
    TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath);
    // Top to bottom.
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                bool animated);

    // Selecting or deselecting in code does not call the delegate.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

    // Editing mode: editable rows show the red delete control; tapping it shows "删除".
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // kTableViewAutomaticDimension (the default): from the section's title.
    void setSectionHeaderHeight(double height);
    void setSectionFooterHeight(double height);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);

    // Views above the first section and below the last; the table takes them.
    View* tableHeaderView() const { return tableHeader_.data(); }
    void setTableHeaderView(View* view);
    View* tableFooterView() const { return tableFooter_.data(); }
    void setTableFooterView(View* view);
    // Behind the rows, not scrolling: the stripes of a grouped table by default. nullptr
    // removes it, so the background colour shows.
    View* backgroundView() const { return background_.data(); }
    void setBackgroundView(View* view);

    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    TableIndexView* indexView() const { return index_; }

    // Cells alive in the table: on screen and waiting in the reuse queues.
    std::size_t cellCount() const;

    void setFrame(const Rect& frame) override;

protected:
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const override { return delegate_.lock(); }
    void visibleRectDidChange() override;
    void drawContentUnderlay(QPainter& painter, const Rect& visible) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TableViewCell;
    struct Section {
        int rows = 0;
        double top = 0;  // the header's top
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;  // rows + 1 edges, the last is the rows' bottom
        std::string headerTitle;
        std::string footerTitle;
        QPointer<View> header;
        QPointer<View> footer;
        bool ownHeader = false;  // made by the table from the title
        bool ownFooter = false;
        double rowsBottom() const { return rowTops.back(); }
        double bottom() const { return rowsBottom() + footerHeight; }
    };

    // The cell's reports.
    bool cellMayHighlight(const TableViewCell* cell) const;
    void cellWasTapped(TableViewCell* cell);
    void cellDidSwipeLeft(TableViewCell* cell);
    void cellAccessoryTapped(TableViewCell* cell);
    void cellEditingControlTapped(TableViewCell* cell);
    void cellDeleteConfirmed(TableViewCell* cell);

    void setNeedsReload();
    void loadSectionViews(std::vector<Section>& sections, const std::vector<Section>& old);
    void releaseUnusedSectionViews(const std::vector<Section>& old);
    void computeGeometry();
    double headerHeightFor(int section, const Section& s) const;
    double footerHeightFor(int section, const Section& s) const;
    void replaceScrollingView(QPointer<View>& slot, View* view);
    double edgeHeight(std::optional<double> asked, double fixed, const View* view, bool ownView,
                      const std::string& title, bool header) const;
    void layoutCells();
    void tileRows();
    void layoutSectionViews();
    void layoutFixedViews();
    void placeCell(TableViewCell* cell, const IndexPath& indexPath);
    TableViewCell* requestCell(const IndexPath& indexPath);
    void adoptNewCell(TableViewCell* cell);
    void enqueue(TableViewCell* cell);
    void enqueueAllCells();
    bool validIndexPath(const IndexPath& indexPath) const;
    bool rowEditable(const IndexPath& indexPath);
    std::optional<std::pair<IndexPath, IndexPath>> visibleRange() const;
    Rect rowRect(const IndexPath& indexPath) const;
    double rowX() const;
    double rowWidth() const;
    TableViewCell::GroupPosition groupPosition(const IndexPath& indexPath) const;
    void scrollToSection(int section);
    void indexTitleTouched(int index);
    void showDeleteConfirmation(std::optional<IndexPath> indexPath);
    std::string deleteTitle(const IndexPath& indexPath);
    // The cell of a row on screen, without loading anything first.
    TableViewCell* cellOnScreen(const IndexPath& indexPath) const;
    using RowMap = std::function<std::optional<IndexPath>(const IndexPath&)>;
    bool applyRowUpdate(const std::vector<IndexPath>& indexPaths, int sign, const char* what);
    void remapRows(const RowMap& map);
    void reportInconsistency(const std::string& message);

    TableViewStyle style_;
    DelegatePointer<TableViewDataSource> dataSource_;
    DelegatePointer<TableViewDelegate> delegate_;
    std::vector<Section> sections_;
    std::map<IndexPath, QPointer<TableViewCell>> visible_;
    std::map<std::string, std::vector<QPointer<TableViewCell>>> queue_;
    // Cells made or dequeued during a cellForRowAtIndexPath call, until it returns one.
    std::vector<QPointer<TableViewCell>> handedOut_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> confirming_;
    std::vector<std::string> indexTitles_;
    TableIndexView* index_ = nullptr;
    QPointer<View> background_;
    QPointer<View> tableHeader_;
    QPointer<View> tableFooter_;
    double rowHeight_ = 44;
    double sectionHeaderHeight_ = kTableViewAutomaticDimension;
    double sectionFooterHeight_ = kTableViewAutomaticDimension;
    Color separatorColor_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    bool needsReload_ = true;
    bool reloadPosted_ = false;
    bool loading_ = false;
    // The most rows shown at once: the reuse queues keep about that many cells.
    std::size_t peakVisible_ = 0;
    bool tiling_ = false;
    bool retile_ = false;
    // Counts reloads, so a tiling pass notices one that happened inside a data source call.
    unsigned generation_ = 0;
};

}  // namespace platform::ui
