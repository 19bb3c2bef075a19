// Tables: cells only for the rows on screen and reused while scrolling, sections with their
// titles and the index strip, selection as the delegate allows it, the accessory button.
#include "platform/ui/Label.h"
#include "platform/ui/TableIndexView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/tables/RecordingTableSource.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <memory>

#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::RecordingTableSource;
using netphone::test::UiDriver;

constexpr Rect kTableViewTestFrame{0, 20, 320, 460};
// Rows of 44 in 460 points: at most 12 show at once (11 whole ones and parts of two more).
constexpr int kScreenful = 460 / 44 + 2;

class TableTest : public ::testing::Test {
protected:
    TableTest() {
        TableView::setInconsistencyHandler([](const std::string& message) {
            ADD_FAILURE() << "table inconsistency: " << message;
        });
        window_ = &ui.makeWindow();
        window_->makeKeyAndVisible();
    }
    ~TableTest() override { TableView::setInconsistencyHandler({}); }

    TableView* makeTable(TableViewStyle style = TableViewStyle::Plain) {
        auto* table = window_->makeSubview<TableView>(kTableViewTestFrame, style);
        table->setDataSource(source);
        table->setDelegate(source);
        ui.drain();
        return table;
    }

    // The texts of the rows on screen, top to bottom.
    static std::vector<std::string> shownTexts(TableView* table) {
        std::vector<std::string> texts;
        for (TableViewCell* cell : table->visibleCells())
            texts.push_back(cell->textLabel()->text());
        return texts;
    }

    UiDriver ui;
    Window* window_ = nullptr;
    std::shared_ptr<RecordingTableSource> source = std::make_shared<RecordingTableSource>();
};

TEST_F(TableTest, BuildsCellsOnlyForTheRowsOnScreenAndReusesThemWhileScrolling) {
    source->rows = {RecordingTableSource::numbered("联系人", 10000)};
    TableView* table = makeTable();

    EXPECT_EQ(table->numberOfRowsInSection(0), 10000);
    EXPECT_EQ(table->contentSize().height, 10000 * 44);
    const auto shown = table->indexPathsForVisibleRows();
    ASSERT_EQ(shown.size(), 11u);  // rows 0-10; row 10 is cut by the bottom edge
    EXPECT_EQ(shown.front(), (IndexPath{0, 0}));
    EXPECT_EQ(source->cellRequests, 11);
    EXPECT_EQ(source->cellsMade, 11);

    // Screen by screen to the end: the rows that come on take the cells of those that left.
    const double end = table->maximumContentOffset().y;
    for (double y = 460; y < end; y += 460) {
        table->setContentOffset({0, y});
        ASSERT_LE(table->cellCount(), static_cast<std::size_t>(2 * kScreenful)) << "at " << y;
    }
    table->setContentOffset({0, end});
    ui.drain();
    EXPECT_LE(source->cellsMade, kScreenful);
    const auto widgets = table->contentView()->findChildren<QWidget*>();
    const auto alive = std::count_if(widgets.begin(), widgets.end(), [](QWidget* w) {
        return dynamic_cast<TableViewCell*>(w) != nullptr;
    });
    EXPECT_LE(alive, 2 * kScreenful) << "cells alive after passing every row";
    EXPECT_GE(source->cellRequests, 10000) << "every row was asked for on the way";
    EXPECT_EQ(shownTexts(table).back(), "联系人 9999");
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 9999}));
}

TEST_F(TableTest, ReloadAsksAgainAndShowsTheNewRows) {
    source->rows = {RecordingTableSource::numbered("旧", 3)};
    TableView* table = makeTable();
    EXPECT_EQ(shownTexts(table), (std::vector<std::string>{"旧 0", "旧 1", "旧 2"}));
    table->selectRowAtIndexPath({0, 1}, false, TableViewScrollPosition::None);

    source->rows = {RecordingTableSource::numbered("新", 2)};
    table->reloadData();
    EXPECT_EQ(shownTexts(table), (std::vector<std::string>{"新 0", "新 1"}));
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value()) << "a reload clears the selection";
    EXPECT_EQ(source->cellsMade, 3) << "the rows after the reload reuse the cells";
}

// A delegate that gives every section a header view of its own, new on every reload.
class HeaderViews : public RecordingTableSource {
public:
    View* viewForHeaderInSection(TableView&, int section) override {
        auto label =
            std::make_unique<Label>(Rect{0, 0, 320, 30}, "第 " + std::to_string(section) + " 组");
        made.emplace_back(label.get());
        return label.release();  // the table takes it
    }
    double heightForHeaderInSection(TableView&, int) override { return 30; }
    std::vector<QPointer<View>> made;
};

TEST_F(TableTest, HeaderAndFooterViewsFrameTheRowsAndSectionViewsLastUntilReplaced) {
    auto views = std::make_shared<HeaderViews>();
    views->rows = {RecordingTableSource::numbered("甲", 2),
                   RecordingTableSource::numbered("乙", 1)};
    auto* table = window_->makeSubview<TableView>(kTableViewTestFrame, TableViewStyle::Grouped);
    table->setDataSource(views);
    table->setDelegate(views);
    auto* header = std::make_unique<View>(Rect{0, 0, 320, 44}).release();
    header->setBackgroundColor(Color::rgb(200, 230, 200));
    table->setTableHeaderView(header);  // the table takes it
    auto* footer = std::make_unique<View>(Rect{0, 0, 320, 100}).release();
    footer->setBackgroundColor(Color::rgb(230, 200, 200));
    table->setTableFooterView(footer);
    // Screens put their own views into a table's content too; they scroll with the rows.
    auto* note = table->makeSubview<Label>(Rect{20, 300, 280, 30}, "请输入您要登录的账号和密码");
    ui.drain();

    // header 44 | section 0: header 30, rows 44 + 44, footer 10 | section 1: 30, 44, 10 | footer
    // 100
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 44 + 30);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 44 + 30 + 88 + 10 + 30);
    EXPECT_EQ(footer->frame().y(), 44 + 30 + 88 + 10 + 30 + 44 + 10);
    EXPECT_EQ(table->contentSize().height, footer->frame().maxY());
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(note->superview(), table->contentView());
    ASSERT_EQ(views->made.size(), 2u);
    EXPECT_EQ(views->made[1]->frame(), (Rect{0, 44 + 30 + 88 + 10, 320, 30}));

    // A reload takes the new header views and lets the old ones go.
    table->reloadData();
    ui.drain();
    ASSERT_EQ(views->made.size(), 4u);
    EXPECT_TRUE(views->made[0].isNull() && views->made[1].isNull())
        << "the replaced header views are released";
    EXPECT_FALSE(views->made[2].isNull() || views->made[3].isNull());
    ui.savePng("grouped");
}

struct IndexCase {
    const char* title;
    int section;  // the section the title stands for
    bool atEnd;   // the last sections cannot come to the top: the table stops at its end
};

TEST_F(TableTest, SectionsShowTheirTitlesAndTheIndexJumpsToASection) {
    const std::vector<std::string> letters{"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "L",
                                           "M", "N", "P", "Q", "R", "S", "T", "W", "X", "Y", "Z"};
    for (std::size_t s = 0; s < letters.size(); ++s) {
        source->rows.push_back(
            RecordingTableSource::numbered(letters[s], 2 + static_cast<int>(s % 4)));
        source->headers.push_back(letters[s]);
    }
    source->indexTitles = letters;
    source->indexTitles.push_back("#");
    source->sectionForTitle = [&](const std::string& title, int index) {
        return title == "#" ? static_cast<int>(letters.size()) - 1 : index;
    };
    TableView* table = makeTable();
    ASSERT_EQ(table->numberOfSections(), static_cast<int>(letters.size()));
    TableIndexView* strip = table->indexView();
    ASSERT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->titles(), source->indexTitles);

    const IndexCase cases[] = {
        {"M", 11, false}, {"C", 2, false}, {"#", 21, true}, {"Z", 21, true}, {"A", 0, false}};
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.title);
        const int i = static_cast<int>(
            std::find(source->indexTitles.begin(), source->indexTitles.end(), c.title) -
            source->indexTitles.begin());
        ui.tapAt(strip->convertPoint(strip->centerOfTitle(i), nullptr));
        const double top = table->rectForHeaderInSection(c.section).y();
        if (c.atEnd) {
            EXPECT_EQ(table->contentOffset().y, table->maximumContentOffset().y);
            EXPECT_LT(table->contentOffset().y, top);
        } else {
            EXPECT_EQ(table->contentOffset().y, top) << "the section's header at the top";
            EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{c.section, 0}));
        }
    }

    // Sliding down the strip passes the sections under the finger; the content does not
    // follow the finger itself.
    source->events.clear();
    ASSERT_TRUE(ui.drag(strip, strip->centerOfTitle(1), strip->centerOfTitle(5)));
    EXPECT_EQ(table->contentOffset().y, table->rectForHeaderInSection(5).y());
    for (const auto& e : source->events) EXPECT_NE(e, "willBeginDragging");

    // In the middle of a section its header stays at the top, over the rows passing under it.
    const Rect c = table->rectForSection(2);
    table->setContentOffset({0, c.y() + 30});
    const auto titles = table->contentView()->findChildren<View*>();
    View* header = nullptr;
    for (View* v : titles) {
        if (v->describe().find("\"C\"") != std::string::npos && !v->isHidden()) header = v;
    }
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame().y(), c.y() + 30);
    const auto children = table->contentView()->subviews();
    const auto headerAt = std::find(children.begin(), children.end(), header);
    for (TableViewCell* cell : table->visibleCells()) {
        EXPECT_LT(std::find(children.begin(), children.end(), cell), headerAt)
            << "rows pass under the header";
    }
    ui.savePng("sticky_header");
}

// The index strip's titles, together in the middle of the strip, move the shorter way when the
// table header's bottom edge would run through one of them: a search bar's border line then
// passes between two titles. 22 titles of 16 points in 460 start at 54 in the middle.
TEST_F(TableTest, TheIndexTitlesKeepOffTheBottomEdgeOfTheTableHeader) {
    std::vector<std::string> titles{kTableViewIndexSearch};
    for (char letter = 'A'; titles.size() < 22; ++letter) titles.emplace_back(1, letter);
    for (const std::string& title : titles) {
        source->rows.push_back(RecordingTableSource::numbered(title, 1));
        source->headers.push_back(title);
    }
    source->indexTitles = titles;
    struct Case {
        double header;  // 0: none
        double firstTop;
    };
    const Case cases[] = {
        {0, 54},   // no header
        {44, 54},  // the edge above the titles
        {60, 60},  // 6 points into the first title: down 6 rather than up 10
        {80, 48},  // 10 points into the second: up 6 rather than down 10
        {70, 54},  // already between the first and the second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        TableView* table = makeTable();
        if (c.header > 0) table->setTableHeaderView(std::make_unique<View>(Rect{0, 0, 320, c.header}).release());
        ui.drain();
        TableIndexView* strip = table->indexView();
        ASSERT_EQ(strip->titles().size(), titles.size());
        const double line = strip->centerOfTitle(1).y - strip->centerOfTitle(0).y;
        ASSERT_EQ(line, 16);
        EXPECT_EQ(strip->centerOfTitle(0).y - line / 2, c.firstTop);
        for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
            const double top = strip->centerOfTitle(i).y - line / 2;
            EXPECT_FALSE(top < c.header && c.header < top + line) << "title " << i << " at " << top;
            EXPECT_EQ(strip->titleIndexAt(top + line / 2), i);
        }
        (void)table->removeFromSuperview();
    }
}

TEST_F(TableTest, SelectionFollowsWhatWillSelectAnswers) {
    source->rows = {RecordingTableSource::numbered("行", 5)};
    source->willSelect = [](const IndexPath& ip) -> std::optional<IndexPath> {
        if (ip.row == 1) return std::nullopt;     // refused
        if (ip.row == 2) return IndexPath{0, 3};  // redirected
        return ip;
    };
    TableView* table = makeTable();

    struct Step {
        int tapped;
        std::vector<std::string> events;
        std::optional<IndexPath> selected;
    };
    const Step steps[] = {
        {1, {"willSelect 0,1"}, std::nullopt},
        {2, {"willSelect 0,2", "didSelect 0,3"}, IndexPath{0, 3}},
        {0, {"willSelect 0,0", "didDeselect 0,3", "didSelect 0,0"}, IndexPath{0, 0}},
        {0, {"willSelect 0,0", "didSelect 0,0"}, IndexPath{0, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("tap row " + std::to_string(step.tapped));
        source->events.clear();
        ASSERT_TRUE(ui.tap(table->cellForRowAtIndexPath({0, step.tapped})));
        EXPECT_EQ(source->events, step.events);
        EXPECT_EQ(table->indexPathForSelectedRow(), step.selected);
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(table->cellForRowAtIndexPath({0, row})->isSelected(),
                      (step.selected == IndexPath{0, row}))
                << "row " << row;
            EXPECT_FALSE(table->cellForRowAtIndexPath({0, row})->isHighlighted()) << "row " << row;
        }
    }

    // Deselecting in code tells nobody; the animated look fades out on the clock.
    const Point inRow0{300, kTableViewTestFrame.y() + 3};
    const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    EXPECT_TRUE(blue(ui.screenImage().colorAt(inRow0))) << "a selected row is blue";
    source->events.clear();
    table->deselectRowAtIndexPath({0, 0}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    EXPECT_TRUE(source->events.empty());
    EXPECT_TRUE(blue(ui.screenImage().colorAt(inRow0))) << "the look stays a moment";
    ui.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(netphone::test::ScreenImage::near(ui.screenImage().colorAt(inRow0), Qt::white));

    // With selection off a tap selects nothing and asks nothing.
    table->setAllowsSelection(false);
    ASSERT_TRUE(ui.tap(table->cellForRowAtIndexPath({0, 4})));
    EXPECT_TRUE(source->events.empty());
}

TEST_F(TableTest, ADragOverTheRowsScrollsThemWithoutSelectingAny) {
    source->rows = {RecordingTableSource::numbered("行", 100)};
    TableView* table = makeTable();
    source->events.clear();
    ASSERT_TRUE(ui.drag(table, {160, 400}, {160, 100}));
    EXPECT_EQ(table->contentOffset(), (Point{0, 300}));
    EXPECT_EQ(source->foldedEvents(),
              (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging"}));
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    for (TableViewCell* cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 300 / 44}));
}

TEST_F(TableTest, TheDetailButtonTellsTheDelegateWithoutSelecting) {
    source->rows = {RecordingTableSource::numbered("通话", 3)};
    source->accessory = TableViewCellAccessoryType::DetailDisclosureButton;
    TableView* table = makeTable();
    auto* button =
        table->cellForRowAtIndexPath({0, 2})->findChild<View*>("table.detailDisclosureButton");
    ASSERT_TRUE(ui.tap(button));
    EXPECT_EQ(source->events, (std::vector<std::string>{"accessory 0,2"}));
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

struct ScrollCase {
    TableViewScrollPosition position;
    int row;
    double offset;  // rows of 44 in 460 points, 100 rows
};

TEST_F(TableTest, ScrollsARowToTheAskedPosition) {
    source->rows = {RecordingTableSource::numbered("行", 100)};
    TableView* table = makeTable();
    const ScrollCase cases[] = {
        {TableViewScrollPosition::Top, 50, 50 * 44},
        {TableViewScrollPosition::Middle, 50, 50 * 44 + 22 - 230},
        {TableViewScrollPosition::Bottom, 50, 51 * 44 - 460},
        {TableViewScrollPosition::None, 30, 30 * 44},        // above: comes in at the top
        {TableViewScrollPosition::None, 31, 30 * 44},        // showing: stays
        {TableViewScrollPosition::None, 60, 61 * 44 - 460},  // below: comes in at the bottom
        {TableViewScrollPosition::Top, 99, 100 * 44 - 460},  // the end stops it
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.row);
        table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset);
        EXPECT_NE(table->cellForRowAtIndexPath({0, c.row}), nullptr) << "the row has its cell";
    }
}

}  // namespace
