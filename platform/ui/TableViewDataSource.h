#pragma once
// What a table asks of its data source: how many sections and rows, the cell of a row, the
// sections' titles and the index strip's titles, and whether a row may be deleted. Only the
// row count and the cell are required.
//
// Cells belong to the table: the data source returns one it took from
// tableView.dequeueReusableCellWithIdentifier(...) or made with tableView.makeCell<T>(...)
// (a cell without a superview is taken over as well).
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"

#include <string>
#include <vector>

namespace platform::ui {

class TableView;

// An index title drawn as the search magnifier; a table whose first title it is leaves the
// answer to sectionForSectionIndexTitle (which scrolls to the search bar itself).
inline constexpr char kTableViewIndexSearch[] = "{search}";

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual int numberOfSections(TableView& tableView) { return 1; }
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual TableViewCell* cellForRowAtIndexPath(TableView& tableView,
                                                 const IndexPath& indexPath) = 0;

    // Empty: no title (and, in a plain table, no header).
    virtual std::string titleForHeaderInSection(TableView& tableView, int section) { return {}; }
    virtual std::string titleForFooterInSection(TableView& tableView, int section) { return {}; }

    // The index strip down the right edge of a plain table (empty: none). A tap on a title
    // scrolls the section this answers (by default the title's position) to the top.
    virtual std::vector<std::string> sectionIndexTitles(TableView& tableView) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView& tableView, const std::string& title,
                                            int index) {
        return index;
    }

    // Rows that answer true show the delete control in editing mode and may be swiped to
    // delete. The phone toolkit said yes for every row of a data source that could commit;
    // here a data source that deletes rows says so, the default is no.
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return false;
    }
    // The person confirmed "删除" on the row: remove it from the model, then call
    // tableView.deleteRowsAtIndexPaths with it.
    virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                    const IndexPath& indexPath) {}
};

}  // namespace platform::ui
