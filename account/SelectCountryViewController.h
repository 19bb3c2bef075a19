#pragma once
// The picker of the account's country and calling code: the built-in table grouped A to Z by
// the pinyin of the Chinese names, an index with the search symbol, and a search field over
// the names. Choosing a row tells the opener the name and "+code" and pops the picker; the
// back button pops it without a word.
#include "account/CountryIndex.h"
#include "account/SelectCountryViewDelegate.h"
#include "platform/ui/SearchDisplayDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class SearchBar;
class SearchDisplayController;
class TableView;
}  // namespace platform::ui

class SelectCountryViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::SearchDisplayDelegate {
public:
    static constexpr const char* kTitle = "选择国家和地区";

    SelectCountryViewController();
    ~SelectCountryViewController() override;

    void setIsNeedCustomNavigation(bool custom) { IsNeedCustomNavigation_ = custom; }
    // Held weakly: an opener that is gone hears nothing.
    void setDelegate(std::weak_ptr<SelectCountryViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void back();
    void searchBarCancelButtonClicked();

    // What the picker shows, once its view is built.
    const CountryIndex* countryIndex() const { return index_.get(); }
    const std::vector<std::string>& filteredArray() const { return filteredArray_; }
    platform::ui::TableView* tableView() const { return table_; }
    platform::ui::SearchBar* searchBar() const { return searchBar_; }
    platform::ui::TableView* searchResultsTableView() const;

    void viewDidLoad() override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView& tableView) override;
    int sectionForSectionIndexTitle(platform::ui::TableView& tableView, const std::string& title,
                                    int index) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

private:
    void buildCustomNavigationBar(double& top);
    bool isResults(const platform::ui::TableView& tableView) const;
    void choose(const std::string& name, const std::string& code);

    std::unique_ptr<CountryIndex> index_;
    std::vector<std::string> filteredArray_;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::SearchBar* searchBar_ = nullptr;
    std::unique_ptr<platform::ui::SearchDisplayController> searchDC_;
    std::weak_ptr<SelectCountryViewDelegate> delegate_;
    bool IsNeedCustomNavigation_ = false;
    bool chosen_ = false;
};
