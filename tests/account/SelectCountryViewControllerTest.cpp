// The country picker as the login and registration screens open it: the list, the index,
// the search over the Chinese names, choosing a row and leaving without a choice.
#include "Common/PublicFunc.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "account/SelectCountryViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableIndexView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/account/AccountScreenFixture.h"

using namespace std::chrono_literals;
using namespace platform::ui;

namespace account_test {
namespace {

class SelectCountryTest : public AccountScreenTest {
protected:
    // Reads the root of the login window, so every helper here assumes `openLoginWindow` has
    // already run.
    NavigationController* navigation() const {
        return dynamic_cast<NavigationController*>(loginWindow()->rootViewController());
    }
    // Returns whatever is on top of the login navigation stack; the `dynamic_cast` yields null
    // when another screen is on top, which is why every test checks the result before using it.
    SelectCountryViewController* picker() const {
        return dynamic_cast<SelectCountryViewController*>(navigation()->topViewController());
    }
    // Registration -> "直接登录" -> the login screen's country row.
    SelectCountryViewController* openFromLogin(bool tall = false) {
        // The order matters: each 400 ms advance lets a push finish before the next tap, so the
        // tap lands on the screen just pushed. A failed `topLogin` check here does not stop the
        // helper, and the null `picker` it then returns is caught by the caller's assertion.
        openLoginWindow(tall);
        tapNamed("register.login");
        ui_.advance(400ms);
        EXPECT_TRUE(topLogin());
        tapCell(ui_.named("login.table"), {0, 0});
        ui_.advance(400ms);
        return picker();
    }
    void search(const std::string& text) {
        // Tapping the field first makes it take the typed text. A failed assertion here only
        // leaves this helper, and the test goes on.
        ASSERT_TRUE(ui_.tap(picker()->searchBar()->searchField()));
        ui_.advance(300ms);
        ASSERT_TRUE(ui_.typeText(text));
        ui_.advance(300ms);
    }
};

// The index's magnifier stands beside the search field, not on it, on both screens.
class SelectCountryIndexTable : public SelectCountryTest, public ::testing::WithParamInterface<bool> {};

// Builds the magnifier's box in window coordinates from the spacing of the first two title
// centres. For example, centres at y 60 and 75 give a line of 15 and a box from 52.5 to 67.5 down,
// as wide as the index and centred on its x.
TEST_P(SelectCountryIndexTable, TheMagnifierOfTheIndexKeepsOffTheSearchField) {
    SelectCountryViewController* screen = openFromLogin(GetParam());
    ASSERT_NE(screen, nullptr);
    TableIndexView* index = screen->tableView()->indexView();
    ASSERT_NE(index, nullptr);
    // The measurement is only meaningful if title 0 is the search symbol rather than a letter.
    ASSERT_EQ(index->titles().front(), kTableViewIndexSearch);
    const Point centre = index->convertPoint(index->centerOfTitle(0), nullptr);
    const Point below = index->convertPoint(index->centerOfTitle(1), nullptr);
    const double line = below.y - centre.y;
    const Rect magnifier{centre.x - index->frame().width() / 2, centre.y - line / 2, index->frame().width(), line};
    TextField* field = screen->searchBar()->searchField();
    const Rect fieldOnScreen = field->convertRect(field->bounds(), nullptr);
    // Strict comparisons on all four edges, so a field that merely touches the magnifier's edge
    // does not count as overlapping.
    const bool overlaps = fieldOnScreen.x() < magnifier.maxX() && magnifier.x() < fieldOnScreen.maxX() &&
                          fieldOnScreen.y() < magnifier.maxY() && magnifier.y() < fieldOnScreen.maxY();
    EXPECT_FALSE(overlaps) << "the field (" << fieldOnScreen.x() << "-" << fieldOnScreen.maxX() << " across, "
                           << fieldOnScreen.y() << "-" << fieldOnScreen.maxY() << " down) under the magnifier ("
                           << magnifier.x() << "-" << magnifier.maxX() << ", " << magnifier.y() << "-"
                           << magnifier.maxY() << ")";
    ui_.savePng(GetParam() ? "tall" : "standard");
}

// The search bar's bottom border runs between two titles of the index, never through one (the
// magnifier's handle across it was the fault), on both screens.
TEST_P(SelectCountryIndexTable, NoTitleOfTheIndexStandsAcrossTheSearchBarsBottomBorder) {
    SelectCountryViewController* screen = openFromLogin(GetParam());
    ASSERT_NE(screen, nullptr);
    TableIndexView* index = screen->tableView()->indexView();
    ASSERT_NE(index, nullptr);
    // Two titles are needed to derive the line spacing used below.
    ASSERT_GT(index->titles().size(), 1u);
    SearchBar* bar = screen->searchBar();
    const double border = bar->convertRect(bar->bounds(), nullptr).maxY();
    // A difference of two centres in the index's own coordinates, so any offset of the index
    // cancels out.
    const double line = index->centerOfTitle(1).y - index->centerOfTitle(0).y;
    for (int i = 0; i < static_cast<int>(index->titles().size()); ++i) {
        const double middle = index->convertPoint(index->centerOfTitle(i), nullptr).y;
        EXPECT_FALSE(middle - line / 2 + 0.01 < border && border < middle + line / 2 - 0.01)
            << "title " << i << " (" << index->titles()[i] << ") from " << middle - line / 2 << " to "
            << middle + line / 2 << ", the border at " << border;
    }
    // The strip still reaches every title where the driver taps it.
    for (int i : {0, 1, static_cast<int>(index->titles().size()) - 1})
        EXPECT_EQ(index->titleIndexAt(index->centerOfTitle(i).y), i);
    ui_.savePng(GetParam() ? "tall" : "standard");
}

// The naming lambda turns false/true into "standard"/"tall", matching the `savePng` names and the
// `tall` argument of `openFromLogin`.
INSTANTIATE_TEST_SUITE_P(Screens, SelectCountryIndexTable, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "tall" : "standard"); });

TEST_F(SelectCountryTest, ListsTheTableByPinyinWithOnlyFilledLettersIndexed) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    TableView* table = screen->tableView();
    // There is one section per letter A–Z, whether or not it has rows.
    EXPECT_EQ(table->numberOfSections(), 26);
    int rows = 0;
    std::vector<std::string> expectedIndex{kTableViewIndexSearch};
    // Sums the rows while building the expected index: the search symbol, then only the letters
    // whose sections have rows. An empty section must also have an empty header title.
    for (int s = 0; s < 26; ++s) {
        rows += table->numberOfRowsInSection(s);
        const std::string letter(1, CountryIndex::kLetters[s]);
        if (table->numberOfRowsInSection(s) > 0) expectedIndex.push_back(letter);
        EXPECT_EQ(screen->titleForHeaderInSection(*table, s), table->numberOfRowsInSection(s) ? letter : "");
    }
    EXPECT_EQ(rows, 233);
    EXPECT_EQ(table->sectionIndexTitles(), expectedIndex);
    EXPECT_EQ(std::count(expectedIndex.begin(), expectedIndex.end(), "I"), 0);

    TableViewCell* first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "BaseCell");
    EXPECT_EQ(first->textLabel()->text(), "阿尔巴尼亚");
    EXPECT_TRUE(first->textLabel()->font().isBold());
    EXPECT_EQ(first->textLabel()->font().pointSize(), 17);
    EXPECT_EQ(first->detailTextLabel()->text(), "+355");
    EXPECT_TRUE(ui_.label("选择国家和地区"));
    // The table starts under the 44-point bar and takes the rest of the standard screen's height.
    EXPECT_EQ(table->frame(), (Rect{0, 44, 320, 415}));
    saveScreen("list");

    // The index: a letter goes to its section, the search symbol back up to the search bar.
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, "M", 11), 'M' - 'A');
    // Scrolls away from the top first, so the later offset of 0 proves the search symbol scrolled
    // back up as well as returning −1.
    table->scrollToRowAtIndexPath({'Z' - 'A', 0}, TableViewScrollPosition::Top, false);
    ui_.drain();
    EXPECT_GT(table->contentOffset().y, 0);
    EXPECT_EQ(screen->sectionForSectionIndexTitle(*table, kTableViewIndexSearch, 0), -1);
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(SelectCountryTest, ChoosingTheUnitedStatesMakesTheLoginAnEmailLogin) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    // Canada's code is "1", the same as the United States', so the chosen row is identified by
    // name; the Canada test checks the label keeps the name that was tapped.
    EXPECT_EQ(screen->countryIndex()->codeOf("加拿大"), "1");
    tapCell(screen->tableView(), countryRow(*screen, "美国"));
    ui_.advance(400ms);

    ASSERT_TRUE(topLogin());
    EXPECT_EQ(labelText("login.country"), "美国+1");
    auto* account = textField("login.account");
    // Choosing a country other than China turns the account field into an email field.
    EXPECT_EQ(account->placeholder(), "输入真实邮箱地址");
    EXPECT_EQ(account->keyboardType(), KeyboardType::EmailAddress);
    // The choice is stored both through `PublicFunc` and in the settings, each time as the name
    // and the code with its plus sign.
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+1");
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), "美国");
    EXPECT_FALSE(PublicFunc::isAccountCHN());
    EXPECT_EQ(setting("countrycode"), "+1");
    EXPECT_EQ(setting("countryname"), "美国");
}

TEST_F(SelectCountryTest, CanadaReportsPlusOneUnderItsOwnName) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    tapCell(screen->tableView(), countryRow(*screen, "加拿大"));
    ui_.advance(400ms);
    EXPECT_EQ(labelText("login.country"), "加拿大+1");
}

TEST_F(SelectCountryTest, SearchListsTheMatchingChineseNamesSortedAndChoosesFromThem) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    search("中国");
    TableView* results = screen->searchResultsTableView();
    ASSERT_TRUE(results);
    // Only three names contain the text, listed in that sorted order, which puts Hong Kong in row
    // 2.
    ASSERT_EQ(results->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->filteredArray(),
              (std::vector<std::string>{"中国", "中国澳门特别行政区", "中国香港特别行政区"}));
    TableViewCell* hongKong = results->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(hongKong);
    EXPECT_EQ(hongKong->detailTextLabel()->text(), "+852");
    saveScreen("search");

    ASSERT_TRUE(ui_.tap(hongKong));
    ui_.advance(400ms);
    ASSERT_TRUE(topLogin());
    EXPECT_EQ(labelText("login.country"), "中国香港特别行政区+852");
}

TEST_F(SelectCountryTest, ACodeOrAnEnglishNameFindsNothing) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    for (const char* text : {"86", "China"}) {
        SCOPED_TRACE(text);
        // Clears the text left by the previous pass before typing the next search; cancelling at
        // the end of each pass closes the search so the next tap starts it afresh.
        screen->searchBar()->setText({});
        search(text);
        EXPECT_TRUE(screen->filteredArray().empty());
        EXPECT_EQ(screen->searchResultsTableView()->numberOfRowsInSection(0), 0);
        screen->searchBarCancelButtonClicked();
        ui_.advance(300ms);
    }
}

TEST_F(SelectCountryTest, BackReportsNothing) {
    SelectCountryViewController* screen = openFromLogin();
    ASSERT_TRUE(screen);
    tapNamed("country.back");
    ui_.advance(400ms);
    ASSERT_TRUE(topLogin());
    // With no row chosen, the login keeps the China +86 it had before the picker opened.
    EXPECT_EQ(labelText("login.country"), "中国+86");
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+86");
}

TEST_F(SelectCountryTest, TallScreenListsUnderItsBar) {
    SelectCountryViewController* screen = openFromLogin(true);
    ASSERT_TRUE(screen);
    // The tall screen adds 88 points to the list's height (503 against 415); the top stays under
    // the bar.
    EXPECT_EQ(screen->tableView()->frame(), (Rect{0, 44, 320, 503}));
    saveScreen("list_tall");
    search("中国");
    saveScreen("search_tall");
}

TEST_F(SelectCountryTest, ChoosingChinaOnTheRegistrationSwitchesItToTheChinaMode) {
    // Setting the United States first makes the registration open in its other-country mode, whose
    // table's first row opens the picker.
    PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    openLoginWindow();
    auto registration = registerScreen();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->mode(), RegisterViewController::Mode::OtherCountry);
    tapCell(ui_.named("register.otherTable"), {0, 0});
    ui_.advance(400ms);
    ASSERT_TRUE(picker());
    tapCell(picker()->tableView(), countryRow(*picker(), "中国"));
    ui_.advance(400ms);
    // Choosing China swaps the shown table and replaces the email field with the phone field.
    EXPECT_EQ(registration->mode(), RegisterViewController::Mode::China);
    EXPECT_FALSE(ui_.named("register.chinaTable")->hidden());
    EXPECT_TRUE(ui_.named("register.otherTable")->hidden());
    EXPECT_FALSE(ui_.named("register.phone")->hidden());
    EXPECT_TRUE(ui_.named("register.email")->hidden());
    EXPECT_TRUE(PublicFunc::isAccountCHN());
}

}  // namespace
}  // namespace account_test
