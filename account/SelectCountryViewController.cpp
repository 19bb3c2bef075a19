/*
 * Builds the country picker's table in viewDidLoad, then answers as data source and delegate for
 * two tables. One is the main table, laid out from CountryIndex sections of (code, name) pairs.
 * The other is the results table owned by the search display controller, and isResults tells the
 * two apart, so every callback branches on it. Searching refills filteredArray_ with names each
 * time the results table asks for its row count; cells and selection then read that vector by row
 * and look the code up by name. A choice goes through choose, which reports once to the weakly
 * held opener and then pops.
 */
#include "account/SelectCountryViewController.h"

#include "account/AccountFormCells.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"

#include <cstring>
#include <tuple>

using namespace platform::ui;

namespace {

constexpr double kBarHeight = 44;
constexpr double kRowHeight = 40;
const char* const kCellIdentifier = "BaseCell";

}  // namespace

SelectCountryViewController::SelectCountryViewController() = default;

SelectCountryViewController::~SelectCountryViewController() = default;

void SelectCountryViewController::buildCustomNavigationBar(double& top) {
    account_form::addCustomBar(view(), kTitle, "country.back", [this] { back(); });
    // The custom bar is kBarHeight tall, so the table below starts at that y instead of 0.
    top = kBarHeight;
}

void SelectCountryViewController::viewDidLoad() {
    double top = 0;
    // Without the custom bar the navigation controller's own title is used and the table starts at
    // the very top.
    if (IsNeedCustomNavigation_) buildCustomNavigationBar(top);
    else setTitle(kTitle);

    // The index is built here, so the table callbacks and countryIndex() have nothing to read
    // before the view loads.
    index_ = std::make_unique<CountryIndex>();

    view()->setBackgroundColor(Color::white(237 / 255.0));
    // The table is 503 points tall on a tall screen and 415 otherwise.
    const double height = Screen::main().isTall() ? 503 : 415;
    table_ = view()->makeSubview<TableView>(Rect{0, top, 320, height}, TableViewStyle::Plain);
    table_->setObjectName("country.table");
    table_->setRowHeight(kRowHeight);
    table_->setBackgroundColor(Color::whiteColor());
    table_->setSeparatorColor(Color::rgb(194, 194, 194));
    table_->setScrollEnabled(true);

    // The search bar becomes the table's header view, so it scrolls with the rows, and
    // sectionForSectionIndexTitle can scroll back to its frame.
    searchBar_ = new SearchBar(Rect{0, 0, 320, SearchBar::kHeight});
    searchBar_->setObjectName("country.search");
    searchBar_->setAutocorrectionType(TextAutocorrectionType::No);
    searchBar_->setAutocapitalizationType(TextAutocapitalizationType::None);
    searchBar_->setKeyboardType(KeyboardType::Default);
    table_->setTableHeaderView(searchBar_);

    // shared_from_this needs the controller to be owned by a shared_ptr by the time its view
    // loads; the same pointer serves the search display controller and the main table as data
    // source and delegate.
    auto self = std::static_pointer_cast<SelectCountryViewController>(shared_from_this());
    searchDC_ = std::make_unique<SearchDisplayController>(searchBar_, this);
    searchDC_->setDelegate(self);
    searchDC_->setSearchResultsDataSource(self);
    searchDC_->setSearchResultsDelegate(self);
    table_->setDataSource(self);
    table_->setDelegate(self);
}

TableView* SelectCountryViewController::searchResultsTableView() const {
    return searchDC_ ? searchDC_->searchResultsTableView() : nullptr;
}

// Any table other than the main one counts as the results table.
bool SelectCountryViewController::isResults(const TableView& tableView) const { return &tableView != table_; }

int SelectCountryViewController::numberOfSections(TableView& tableView) {
    return isResults(tableView) ? 1 : static_cast<int>(index_->sectionArray().size());
}

int SelectCountryViewController::numberOfRowsInSection(TableView& tableView, int section) {
    if (isResults(tableView)) {
        // The filter runs again on every row count of the results table, so filteredArray_ matches
        // the bar's current text when cells and selection read it afterwards.
        filteredArray_ = index_->search(searchBar_->text());
        return static_cast<int>(filteredArray_.size());
    }
    return static_cast<int>(index_->sectionArray().at(section).size());
}

TableViewCell* SelectCountryViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
        cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    }
    std::string name;
    std::string code;
    if (isResults(tableView)) {
        name = filteredArray_.at(indexPath.row);
        code = index_->codeOf(name);
    } else {
        // Section entries hold the code first and the name second.
        std::tie(code, name) = index_->sectionArray().at(indexPath.section).at(indexPath.row);
    }
    cell->textLabel()->setText(name);
    cell->detailTextLabel()->setText("+" + code);
    return cell;
}

std::string SelectCountryViewController::titleForHeaderInSection(TableView& tableView, int section) {
    // Empty letter sections get no header, and the results table gets none at all.
    if (isResults(tableView) || index_->sectionArray().at(section).empty()) return {};
    return std::string(1, CountryIndex::kLetters[section]);
}

std::vector<std::string> SelectCountryViewController::sectionIndexTitles(TableView& tableView) {
    if (isResults(tableView)) return {};
    // The search symbol leads the index, then one letter for each non-empty section, so a letter's
    // position in the index can differ from its section number.
    std::vector<std::string> titles{kTableViewIndexSearch};
    for (std::size_t i = 0; i < index_->sectionArray().size(); ++i)
        if (!index_->sectionArray()[i].empty()) titles.emplace_back(1, CountryIndex::kLetters[i]);
    return titles;
}

int SelectCountryViewController::sectionForSectionIndexTitle(TableView& tableView, const std::string& title, int) {
    // Choosing the search symbol scrolls to the very top and returns -1, so the table does not
    // also jump to a section.
    if (title == kTableViewIndexSearch) {
        tableView.scrollRectToVisible(searchBar_->frame(), false);
        tableView.setContentOffset({0, 0});
        return -1;
    }
    // An empty title searches for '\0', which strchr finds at the string's terminator; the *letter
    // check below turns that into -1, as it does for a letter not in kLetters. Otherwise the
    // letter's offset in kLetters is its section number, the same mapping the headers and index
    // use.
    const char* letter = std::strchr(CountryIndex::kLetters, title.empty() ? '\0' : title.front());
    return letter && *letter ? static_cast<int>(letter - CountryIndex::kLetters) : -1;
}

double SelectCountryViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

void SelectCountryViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    if (isResults(tableView)) {
        const std::string name = filteredArray_.at(indexPath.row);
        choose(name, index_->codeOf(name));
    } else {
        const auto& [code, name] = index_->sectionArray().at(indexPath.section).at(indexPath.row);
        choose(name, code);
    }
}

void SelectCountryViewController::choose(const std::string& name, const std::string& code) {
    // chosen_ makes the first choice the only one, so a second tap while the pop runs neither
    // reports nor pops again.
    if (chosen_) return;
    chosen_ = true;
    auto keep = shared_from_this();  // popping releases the picker
    // The opener receives the code with a leading '+', so code 86 reaches it as "+86"; an opener
    // already gone is skipped and the picker still pops.
    if (auto opener = delegate_.lock()) opener->selectedCountry(name, "+" + code);
    if (navigationController()) navigationController()->popViewController(true);
}

void SelectCountryViewController::back() {
    if (navigationController()) navigationController()->popViewController(true);
}

void SelectCountryViewController::searchBarCancelButtonClicked() {
    // With a search display controller, leaving search mode is its job; the bar's text is cleared
    // directly only when there is none.
    if (searchDC_) searchDC_->setActive(false);
    else if (searchBar_) searchBar_->setText({});
}
