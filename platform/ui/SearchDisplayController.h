#pragma once
// The search display over a screen with a search bar, as the contact lists use it. While the
// person searches, the screen under the bar is dimmed; as soon as the bar holds text a
// second table, the results table, covers it, filled by a data source and delegate that the
// screen supplies. The cancel button, or a tap on the dimmed part, ends the search: the bar
// is emptied and gives up the keyboard, the results table and the dimming go.
//
// The controller belongs to the screen that made it; the dimming and the results table are
// views of the screen's view (they go with it). It listens to the bar besides the bar's own
// delegate, which hears everything first.
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/SearchDisplayDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>

namespace platform::ui {

class SearchBar;
class TableView;
class View;
class ViewController;

class SearchDisplayController : private SearchBarDelegate {
public:
    SearchDisplayController(SearchBar* searchBar, ViewController* contentsController);
    ~SearchDisplayController() override;
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    SearchBar* searchBar() const { return bar_.data(); }
    ViewController* searchContentsController() const { return contents_; }
    // Made on first use, hidden until there are results to show.
    TableView* searchResultsTableView();
    void setSearchResultsDataSource(DelegatePointer<TableViewDataSource> dataSource);
    void setSearchResultsDelegate(DelegatePointer<TableViewDelegate> delegate);
    void setDelegate(DelegatePointer<SearchDisplayDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isActive() const { return active_; }
    // Begins or ends the search as the bar would; ending empties the bar.
    void setActive(bool active, bool animated = false);
    // The dimming over the screen while searching (nullptr when not searching).
    View* dimmingView() const { return dimming_.data(); }

private:
    void searchBarTextDidBeginEditing(SearchBar& bar) override;
    void textDidChange(SearchBar& bar, const std::string& text) override;
    void searchBarCancelButtonClicked(SearchBar& bar) override;

    // Where the dimming and the results go: the screen's view below the bar.
    Rect coveredArea() const;
    void showResultsFor(const std::string& text);

    QPointer<SearchBar> bar_;
    ViewController* contents_ = nullptr;
    QPointer<View> dimming_;
    QPointer<TableView> results_;
    DelegatePointer<TableViewDataSource> resultsDataSource_;
    DelegatePointer<TableViewDelegate> resultsDelegate_;
    DelegatePointer<SearchDisplayDelegate> delegate_;
    bool active_ = false;
};

}  // namespace platform::ui
