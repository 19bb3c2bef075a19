// Deleting rows as a person does (the red control and "删除" in editing mode, or a swipe), and
// the row updates the table checks against its data source: a data source that disagrees is
// reported, logged and reloaded, never a crash.
#include "platform/foundation/Logger.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/tables/RecordingTableSource.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::RecordingTableSource;
using netphone::test::UiDriver;

// expectShowsTheModel compares the visible cells with every row, so all rows a test creates must
// fit in this frame.
constexpr Rect kTableEditingTestFrame{0, 20, 320, 460};

class TableEditingTest : public ::testing::Test {
protected:
    TableEditingTest() {
        // Set on the class rather than on one table; reports are collected here and cleared in the
        // destructor.
        TableView::setInconsistencyHandler(
            [this](const std::string& message) { reports.push_back(message); });
        // Only Error lines are kept; the inconsistency tests look for invalid update in the last
        // one.
        platform::Logger::shared().setSink(
            [this](platform::LogLevel level, const std::string& line) {
                if (level == platform::LogLevel::Error) errors.push_back(line);
            });
        window_ = &ui.makeWindow();
        window_->makeKeyAndVisible();
        // Six rows, 消息 0 to 消息 5, in one section, all editable.
        source->rows = {RecordingTableSource::numbered("消息", 6)};
        source->editable = true;
        // The model loses the row, then the table is told.
        source->onCommit = [this](TableView& table, const IndexPath& ip) {
            auto& rows = source->rows[static_cast<std::size_t>(ip.section)];
            rows.erase(rows.begin() + ip.row);
            // The row is erased before the table is told, so the model is already one row shorter
            // when the table checks it.
            table.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
        };
        table = window_->makeSubview<TableView>(kTableEditingTestFrame);
        table->setDataSource(source);
        table->setDelegate(source);
        // Lets the table load its six cells, so cellRequests starts every test at 6.
        ui.drain();
    }
    // The handler and sink capture this fixture; clearing them stops later tests from calling into
    // a destroyed object.
    ~TableEditingTest() override {
        TableView::setInconsistencyHandler({});
        platform::Logger::shared().setSink(nullptr);
    }

    // Texts of the cells shown now, in visibleCells order.
    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        for (TableViewCell* cell : table->visibleCells())
            texts.push_back(cell->textLabel()->text());
        return texts;
    }
    // What the table shows is the model, row for row.
    void expectShowsTheModel() {
        // An ASSERT, so a section-count mismatch stops the check before the per-section loop runs.
        ASSERT_EQ(table->numberOfSections(), static_cast<int>(source->rows.size()));
        std::vector<std::string> all;
        for (std::size_t s = 0; s < source->rows.size(); ++s) {
            EXPECT_EQ(table->numberOfRowsInSection(static_cast<int>(s)),
                      static_cast<int>(source->rows[s].size()));
            all.insert(all.end(), source->rows[s].begin(), source->rows[s].end());
        }
        EXPECT_EQ(shownTexts(), all);
    }

    UiDriver ui;
    Window* window_ = nullptr;
    TableView* table = nullptr;
    std::shared_ptr<RecordingTableSource> source = std::make_shared<RecordingTableSource>();
    std::vector<std::string> reports;
    std::vector<std::string> errors;
};

// One way of reaching the delete confirmation, run on the loaded table.
struct DeleteCase {
    const char* name;
    // Brings up the "删除" button of row 2.
    std::function<::testing::AssertionResult(UiDriver&, TableView&)> ask;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class TableDeleteTest : public TableEditingTest,
                        public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(TableDeleteTest, DeletesTheRowThroughTheDataSource) {
    ASSERT_TRUE(GetParam().ask(ui, *table));
    TableViewCell* cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    auto* confirm = cell->findChild<View*>("table.deleteConfirmation");
    // Saves a picture of the confirmation for each way, named after that way.
    ui.savePng(std::string(GetParam().name) + "_confirm");
    ASSERT_TRUE(ui.tap(confirm));

    // Only the commit is recorded: the tap on the confirmation neither selects nor deselects.
    EXPECT_EQ(source->events, (std::vector<std::string>{"commit 0,2"}));
    EXPECT_EQ(source->rows[0],
              (std::vector<std::string>{"消息 0", "消息 1", "消息 3", "消息 4", "消息 5"}));
    expectShowsTheModel();
    EXPECT_TRUE(reports.empty()) << reports.front();
    // Six from the first load and none since, so the deletion asks for no new cell.
    EXPECT_EQ(source->cellRequests, 6) << "the rows that stayed keep their cells";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TableDeleteTest,
    ::testing::Values(
        DeleteCase{"EditingMode",
                   [](UiDriver& ui, TableView& table) {
                       table.setEditing(true);
                       // In editing mode, tapping row 2's red control brings up its confirmation.
                       return ui.tap(table.cellForRowAtIndexPath({0, 2})->findChild<View*>(
                           "table.editingControl"));
                   }},
        DeleteCase{"SwipeLeft",
                   [](UiDriver& ui, TableView& table) {
                       // A 100-point leftward swipe across row 2, drifting 2 points down on the
                       // way.
                       return ui.drag(table.cellForRowAtIndexPath({0, 2}), {260, 22}, {160, 24});
                   }}),
    netphone::test::RowName{});

TEST_F(TableEditingTest, AFirstTapElsewherePutsTheDeleteButtonAway) {
    // A swipe on row 1 shows its delete button.
    ASSERT_TRUE(ui.drag(table->cellForRowAtIndexPath({0, 1}), {260, 22}, {160, 22}));
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    // A tap on row 4 only puts the button away: no willSelect or didSelect is recorded.
    ASSERT_TRUE(ui.tap(table->cellForRowAtIndexPath({0, 4})));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    EXPECT_TRUE(source->events.empty()) << "neither deleted nor selected";

    // Rows the data source does not let go show no control.
    source->editable = false;
    // With editable false, canEditRowAtIndexPath answers false for every row.
    table->setEditing(true);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->findChild<View*>("table.editingControl"),
              nullptr);
}

TEST_F(TableEditingTest, InsertedRowsGetCellsAndTheOthersMove) {
    auto& rows = source->rows[0];
    // The second insert counts the already grown list, so the new rows sit at 0,1 and 0,4, the
    // paths given to the table.
    rows.insert(rows.begin() + 1, "新 A");
    rows.insert(rows.begin() + 4, "新 B");
    table->insertRowsAtIndexPaths({{0, 1}, {0, 4}});
    expectShowsTheModel();
    EXPECT_EQ(source->cellRequests, 6 + 2) << "only the new rows are asked for";
    EXPECT_TRUE(reports.empty()) << reports.front();
}

struct InconsistentCase {
    const char* name;
    std::function<void(RecordingTableSource&, TableView&)> update;
};

void PrintTo(const InconsistentCase& c, std::ostream* out) { *out << c.name; }

class TableInconsistencyTest : public TableEditingTest,
                               public ::testing::WithParamInterface<InconsistentCase> {};

TEST_P(TableInconsistencyTest, IsReportedAndTheTableShowsTheDataSource) {
    table->selectRowAtIndexPath({0, 0}, false, TableViewScrollPosition::None);
    GetParam().update(*source, *table);
    // Exactly one report per bad update, plus an Error log line with the same words.
    ASSERT_EQ(reports.size(), 1u) << "the handler hears of it once";
    EXPECT_NE(reports[0].find("invalid update"), std::string::npos) << reports[0];
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("invalid update"), std::string::npos)
        << "and the log: " << errors.back();
    // After the report, the table must show exactly what the data source holds.
    expectShowsTheModel();
    ui.savePng();
}

INSTANTIATE_TEST_SUITE_P(
    Updates, TableInconsistencyTest,
    ::testing::Values(InconsistentCase{"DeleteButTheModelKeepsTheRow",
                                       [](RecordingTableSource&, TableView& table) {
                                           // The model still has six rows after the table is told
                                           // that one went.
                                           table.deleteRowsAtIndexPaths({{0, 1}});
                                       }},
                      InconsistentCase{"InsertOneButTheModelGainedTwo",
                                       [](RecordingTableSource& source, TableView& table) {
                                           source.rows[0].push_back("新 A");
                                           source.rows[0].push_back("新 B");
                                           // The model grew from 6 to 8 rows while the table was
                                           // told of one insertion.
                                           table.insertRowsAtIndexPaths({{0, 6}});
                                       }},
                      InconsistentCase{"DeleteARowThatWasNeverThere",
                                       [](RecordingTableSource& source, TableView& table) {
                                           source.rows[0].pop_back();
                                           // Row 40 is past the six rows, and the model did lose
                                           // one.
                                           table.deleteRowsAtIndexPaths({{0, 40}});
                                       }},
                      InconsistentCase{"DeleteWhileTheModelGainedASection",
                                       [](RecordingTableSource& source, TableView& table) {
                                           source.rows[0].erase(source.rows[0].begin());
                                           source.rows.push_back({"另一组"});
                                           // Section 0's count matches after the deletion, but the
                                           // section count went from 1 to 2.
                                           table.deleteRowsAtIndexPaths({{0, 0}});
                                       }}),
    netphone::test::RowName{});

}  // namespace
