// The search display as the contact list uses it: beginning to edit dims the screen under
// the bar, text brings up the results table filled by the screen's data source, a result row
// reaches the screen's delegate, and cancel (or a tap on the dimming) ends the search.
#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// Five names, three of which start with "zh": "zhang san", "zhao liu" and "zhou qi", in that
// order, so row 1 of the "zh" results is "zhao liu".
const std::vector<std::string> kNames = {"zhang san", "zhao liu", "li si", "wang wu", "zhou qi"};

// One object serves as the screen, the results table's data source and delegate, and the search
// display's delegate; the fixture hands the same shared object to the controller under each of
// these three roles.
class ContactsScreen : public ViewController, public TableViewDataSource, public TableViewDelegate,
                       public SearchDisplayDelegate {
public:
    // bar stays null until this runs; SetUp reads it only after the window has the screen as root
    // and is shown.
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::whiteColor());
        bar = view()->makeSubview<SearchBar>(Rect{0, 0, 320, 44});
        bar->setPlaceholder("可按数字，拼音，拼音首字母搜索");
        auto* list = view()->makeSubview<Label>(Rect{10, 60, 300, 30}, "通讯录 (5)");
        list->setBackgroundColor(Color::whiteColor());
    }

    // The row count is the size of hits, so it reflects only the last search string.
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(hits.size()); }
    // Reuses a cell with identifier "hit" when the table has one, and makes one otherwise; the row
    // indexes hits directly, so it must be below the count that numberOfRowsInSection reported.
    TableViewCell* cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override {
        TableViewCell* cell = table.dequeueReusableCellWithIdentifier("hit");
        if (!cell) cell = table.makeCell<TableViewCell>(TableViewCellStyle::Default, "hit");
        cell->textLabel()->setText(hits[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override {
        picked = hits[static_cast<std::size_t>(indexPath.row)];
    }
    // Keeps the names that start with text, because rfind(text, 0) only matches at position 0:
    // "zh" keeps "zhang san" but not "li si". It records the string asked about and returns true
    // so the controller reloads the results table.
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override {
        hits.clear();
        for (const auto& name : kNames) {
            if (name.rfind(text, 0) == 0) hits.push_back(name);
        }
        // Lets a test check that there is one request per key, such as "z" and then "zh".
        asked.push_back(text);
        return true;
    }
    // Counts ended searches, so a test can see that ending happens exactly once.
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override { ++ended; }

    SearchBar* bar = nullptr;
    std::vector<std::string> hits;
    std::vector<std::string> asked;
    std::string picked;
    int ended = 0;
};

class SearchDisplayTest : public ::testing::Test {
protected:
    // The order matters: the screen is the window's root and shown before screen_->bar is read to
    // build the controller. The controller gets the screen as a plain pointer, while screen_ keeps
    // ownership.
    void SetUp() override {
        Keyboard::reset();
        screen_ = std::make_shared<ContactsScreen>();
        window_ = &ui_.makeWindow();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        display_ = std::make_unique<SearchDisplayController>(screen_->bar, screen_.get());
        display_->setDelegate(std::static_pointer_cast<SearchDisplayDelegate>(screen_));
        display_->setSearchResultsDataSource(std::static_pointer_cast<TableViewDataSource>(screen_));
        display_->setSearchResultsDelegate(std::static_pointer_cast<TableViewDelegate>(screen_));
        ui_.drain();
    }
    // Destroys the controller at the end of each test, before the fixture's screen and driver.
    void TearDown() override { display_.reset(); }

    UiDriver ui_;
    std::shared_ptr<ContactsScreen> screen_;
    Window* window_ = nullptr;
    std::unique_ptr<SearchDisplayController> display_;
};

TEST_F(SearchDisplayTest, TypingShowsResultsAndCancelEndsTheSearch) {
    ASSERT_TRUE(ui_.tap(screen_->bar->searchField()));
    EXPECT_TRUE(display_->isActive());
    ASSERT_NE(display_->dimmingView(), nullptr);
    // The dimming starts at y 44, just under the 44-point-high bar, and covers the screen's view
    // below it.
    EXPECT_EQ(display_->dimmingView()->frame(), (Rect{0, 44, 320, 416})) << "the screen's view under the bar";
    EXPECT_TRUE(screen_->bar->cancelButtonShown());
    ui_.savePng("dimmed");

    ASSERT_TRUE(ui_.typeText("zh"));
    // One shouldReload call per typed key, each carrying the text so far.
    EXPECT_EQ(screen_->asked, (std::vector<std::string>{"z", "zh"}));
    TableView* results = display_->searchResultsTableView();
    ASSERT_FALSE(results->hidden());
    // Three of the five names begin with "zh".
    EXPECT_EQ(results->numberOfRowsInSection(0), 3);
    ui_.savePng("results");

    // Row 1 of section 0 is the second hit, and tapping it reaches didSelectRowAtIndexPath.
    ASSERT_TRUE(ui_.tap(results->cellForRowAtIndexPath({0, 1})));
    EXPECT_EQ(screen_->picked, "zhao liu");

    // Cancel ends everything at once: one didEndSearch, the dimming view removed, the same results
    // table now hidden, the bar emptied, the keyboard given up and the cancel button hidden.
    ASSERT_TRUE(ui_.tap(screen_->bar->cancelButton()));
    EXPECT_FALSE(display_->isActive());
    EXPECT_EQ(screen_->ended, 1);
    EXPECT_EQ(display_->dimmingView(), nullptr);
    EXPECT_TRUE(results->hidden());
    EXPECT_EQ(screen_->bar->text(), "");
    EXPECT_FALSE(screen_->bar->isFirstResponder());
    EXPECT_FALSE(screen_->bar->cancelButtonShown());
}

TEST_F(SearchDisplayTest, TapOnTheDimmingEndsTheSearch) {
    ASSERT_TRUE(ui_.tap(screen_->bar->searchField()));
    ASSERT_NE(display_->dimmingView(), nullptr);
    // A tap on the dimming view ends the search just as cancel does, and also takes the keyboard
    // down.
    ASSERT_TRUE(ui_.tap(display_->dimmingView()));
    EXPECT_FALSE(display_->isActive());
    EXPECT_EQ(screen_->ended, 1);
    EXPECT_FALSE(Keyboard::isVisible());
}

}  // namespace
