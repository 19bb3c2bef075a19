/*
 * Serves a table view its sections, rows, headers and index titles from the public vectors, and as
 * its delegate appends a short text to events for each selection, editing and scrolling call, so a
 * test can compare what the table did with a fixed list. A test fills rows, headers and the
 * optional hooks before attaching the object as data source and delegate. The counters and events
 * only grow as the table calls in, until the test clears them. Rows are indexed unchecked, so the
 * table may only ask for sections and rows that exist in rows.
 */
#pragma once
// A table's data source and delegate over a list of sections of row texts, recording what the
// table asks and tells, for the table tests.
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netphone::test {

class RecordingTableSource : public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
public:
    using IndexPath = platform::ui::IndexPath;
    using TableView = platform::ui::TableView;
    using TableViewCell = platform::ui::TableViewCell;

    // One inner vector per section: its count is the number of sections and each inner size is
    // that section's row count, both read without bounds checks.
    std::vector<std::vector<std::string>> rows;  // per section
    // May be shorter than rows; a section past its end gets an empty header title.
    std::vector<std::string> headers;
    std::vector<std::string> indexTitles;
    // Index titles that stand for another section than their position (title -> section).
    std::function<int(const std::string&, int)> sectionForTitle;
    // The single answer canEditRowAtIndexPath gives for every row; false lets no row be edited.
    bool editable = false;
    // Applied to every cell handed out, reused or new, so a reused cell never keeps an earlier
    // accessory.
    platform::ui::TableViewCellAccessoryType accessory =
        platform::ui::TableViewCellAccessoryType::None;
    // When set, its result is what willSelectRowAtIndexPath returns: another path to redirect the
    // selection, or an empty optional. When unset, the asked path comes back unchanged.
    std::function<std::optional<IndexPath>(const IndexPath&)> willSelect;
    // Runs after the commit is recorded, so a test can change rows and tell the table about it in
    // the same call.
    std::function<void(TableView&, const IndexPath&)> onCommit;

    // cellRequests counts every cellForRowAtIndexPath call, while cellsMade counts only those
    // where no cell could be dequeued. The difference between the two is the number of reuses.
    int cellRequests = 0;
    int cellsMade = 0;
    // Delegate calls in order: "willSelect 0,1", "didSelect 0,1", "didScroll", ...
    std::vector<std::string> events;

    // The events with each run of didScroll folded into one "didScroll".
    std::vector<std::string> foldedEvents() const {
        // For willBeginDragging, didScroll, didScroll, didScroll, didEndDragging the result is
        // willBeginDragging, didScroll, didEndDragging; a didScroll after any other event starts a
        // new run and is kept.
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e == "didScroll" && !out.empty() && out.back() == "didScroll") continue;
            out.push_back(e);
        }
        return out;
    }

    int numberOfSections(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int section) override {
        return static_cast<int>(rows[static_cast<std::size_t>(section)].size());
    }
    TableViewCell* cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        ++cellRequests;
        // Every cell uses the identifier row, so any cell the table puts back can serve any row of
        // any section.
        TableViewCell* cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = table.makeCell(platform::ui::TableViewCellStyle::Default, "row");
            ++cellsMade;
        }
        cell->setAccessoryType(accessory);
        cell->textLabel()->setText(
            rows[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    std::string titleForHeaderInSection(TableView&, int section) override {
        return section < static_cast<int>(headers.size())
                   ? headers[static_cast<std::size_t>(section)]
                   : "";
    }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return indexTitles; }
    int sectionForSectionIndexTitle(TableView& table, const std::string& title,
                                    int index) override {
        // Without the hook, each title maps to the section at its own position in indexTitles.
        return sectionForTitle ? sectionForTitle(title, index) : index;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return editable; }
    void commitEditingStyle(TableView& table, platform::ui::TableViewCellEditingStyle,
                            const IndexPath& ip) override {
        events.push_back("commit " + key(ip));
        if (onCommit) onCommit(table, ip);
    }

    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        events.push_back("willSelect " + key(ip));
        return willSelect ? willSelect(ip) : std::optional<IndexPath>(ip);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        events.push_back("didSelect " + key(ip));
    }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        events.push_back("didDeselect " + key(ip));
    }
    void accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& ip) override {
        events.push_back("accessory " + key(ip));
    }
    void scrollViewDidScroll(platform::ui::ScrollView&) override { events.push_back("didScroll"); }
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override {
        events.push_back("willBeginDragging");
    }
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool decelerate) override {
        // The decelerate flag goes into the text, so a drag that glides on is told apart from one
        // that stops at release.
        events.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView&) override {
        events.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override {
        events.push_back("didEndDecelerating");
    }
    void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView&) override {
        events.push_back("didEndScrollingAnimation");
    }

    // Section first, then row: section 0, row 2 gives 0,2.
    static std::string key(const IndexPath& ip) {
        return std::to_string(ip.section) + "," + std::to_string(ip.row);
    }

    // Rows "<prefix> 0" ... in one section.
    static std::vector<std::string> numbered(const std::string& prefix, int count) {
        std::vector<std::string> out;
        // numbered("消息", 3) gives 消息 0, 消息 1, 消息 2; a count of zero or less gives an empty list.
        for (int i = 0; i < count; ++i) out.push_back(prefix + " " + std::to_string(i));
        return out;
    }
};

}  // namespace netphone::test
