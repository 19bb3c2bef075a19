#pragma once
// What a table tells its delegate and asks of it besides the data: row and section heights,
// section header and footer views, selection (which the delegate may redirect or refuse),
// the accessory button, editing. It is a scroll view delegate as well. Every callback is
// optional.
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TableViewCell.h"

#include <optional>
#include <string>

namespace platform::ui {

class TableView;
class View;

// A height answered with this means "the table's own": its rowHeight, or the height the
// section's title needs.
inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        return kTableViewAutomaticDimension;
    }
    virtual double heightForHeaderInSection(TableView& tableView, int section) {
        return kTableViewAutomaticDimension;
    }
    virtual double heightForFooterInSection(TableView& tableView, int section) {
        return kTableViewAutomaticDimension;
    }
    // A view instead of the title. The table takes it into its content and keeps it until a
    // reload no longer returns it; returning the same view again is fine.
    virtual View* viewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
    virtual View* viewForFooterInSection(TableView& tableView, int section) { return nullptr; }

    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell,
                                 const IndexPath& indexPath) {}

    // The row to select instead (the same row by default), or nothing to refuse the tap.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView,
                                                              const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tableView,
                                                          const IndexPath& indexPath) {}

    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView,
                                                                    const IndexPath& indexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView& tableView, const IndexPath& indexPath) {
        return "删除";
    }
};

}  // namespace platform::ui
