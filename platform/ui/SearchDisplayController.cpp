/*
 * Runs the search display over a contents view. When the bar starts editing or its text changes,
 * setActive(true) has the bar show its cancel button, lays a dimming view over the contents view
 * below the bar, and shows results if the bar holds text. showResultsFor places the lazily made
 * results table over the same area, raises it, and reloads it when the delegate allows.
 * setActive(false), from the cancel button or a tap on the dimming, empties the bar, takes its
 * keyboard, removes the dimming and hides the table.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {

// The dimming ends the search when tapped, like the phone's.
class Dimming : public View {
public:
    // Black at 0.8 alpha, so the screen below shows through faintly.
    Dimming(const Rect& frame, std::function<void()> tapped) : View(frame), tapped_(std::move(tapped)) {
        setBackgroundColor(Color::blackColor().withAlpha(0.8));
        setObjectName(QStringLiteral("searchDisplay.dimming"));
    }

protected:
    bool touchesBegan(Point) override { return true; }
    void touchesEnded(Point point) override {
        // Only a touch lifted inside the dimming counts as a tap; a finger dragged off and lifted
        // outside does nothing.
        if (bounds().contains(point) && tapped_) tapped_();
    }

private:
    std::function<void()> tapped_;
};

}  // namespace

SearchDisplayController::SearchDisplayController(SearchBar* searchBar, ViewController* contentsController)
    : bar_(searchBar), contents_(contentsController) {
    // Registering as the listener makes the controller hear each bar notice after the bar's
    // delegate.
    if (bar_) bar_->setListener(this);
}

SearchDisplayController::~SearchDisplayController() {
    if (bar_) bar_->setListener(nullptr);
    // Both views are removed and freed here; the dimming's tap handler captures this controller,
    // so it must not outlive it.
    if (dimming_) dimming_->removeFromSuperview().reset();
    if (results_) results_->removeFromSuperview().reset();
}

TableView* SearchDisplayController::searchResultsTableView() {
    if (!results_ && contents_) {
        // Returns nullptr when there is no contents controller. The table takes whatever data
        // source and delegate are set so far and stays hidden until showResultsFor has text.
        results_ = contents_->view()->makeSubview<TableView>(coveredArea(), TableViewStyle::Plain);
        results_->setObjectName(QStringLiteral("searchDisplay.results"));
        results_->setDataSource(resultsDataSource_);
        results_->setDelegate(resultsDelegate_);
        results_->setVisible(false);
    }
    return results_.data();
}

// Stored so a table made later picks it up, and handed on at once if the table already exists.
void SearchDisplayController::setSearchResultsDataSource(DelegatePointer<TableViewDataSource> dataSource) {
    resultsDataSource_ = std::move(dataSource);
    if (results_) results_->setDataSource(resultsDataSource_);
}

void SearchDisplayController::setSearchResultsDelegate(DelegatePointer<TableViewDelegate> delegate) {
    resultsDelegate_ = std::move(delegate);
    if (results_) results_->setDelegate(resultsDelegate_);
}

// A contents view 320 by 480 with a 44-tall bar at its top gives {0, 44, 320, 436}; when the bar
// is not inside the view, the whole view is covered.
Rect SearchDisplayController::coveredArea() const {
    if (!contents_) return {};
    View* view = contents_->view();
    double top = 0;
    if (bar_ && bar_->isDescendantOfView(view)) top = std::max(0.0, bar_->convertRect(bar_->bounds(), view).maxY());
    return {0, top, view->frame().width(), std::max(0.0, view->frame().height() - top)};
}

// The animated flag is ignored; asking for the current state, or having no contents controller,
// does nothing.
void SearchDisplayController::setActive(bool active, bool) {
    if (active == active_ || !contents_) return;
    QPointer<SearchBar> bar = bar_;
    if (active) {
        delegate_.tell([&](SearchDisplayDelegate& d) { d.searchDisplayControllerWillBeginSearch(*this); });
        // Set before any bar call, so a nested setActive(true) stops at the guard.
        active_ = true;
        if (bar) bar->setShowsCancelButton(true);
        dimming_ = contents_->view()->makeSubview<Dimming>(coveredArea(), [this] { setActive(false); });
        // An existing table is raised above the new dimming; showResultsFor hides it again when
        // the bar is empty.
        if (results_) contents_->view()->bringSubviewToFront(results_);
        if (bar) showResultsFor(bar->text());
        delegate_.tell([&](SearchDisplayDelegate& d) { d.searchDisplayControllerDidBeginSearch(*this); });
        return;
    }
    delegate_.tell([&](SearchDisplayDelegate& d) { d.searchDisplayControllerWillEndSearch(*this); });
    active_ = false;
    if (bar) {
        // setText raises no textDidChange, so emptying the bar does not start the search again.
        bar->setText({});
        bar->resignFirstResponder();
        bar->setShowsCancelButton(false);
    }
    // The dimming is destroyed, while the results table is only hidden and kept for the next
    // search.
    if (dimming_) dimming_->removeFromSuperview().reset();
    if (results_) results_->setVisible(false);
    delegate_.tell([&](SearchDisplayDelegate& d) { d.searchDisplayControllerDidEndSearch(*this); });
}

// Empty text hides the table but leaves the dimming in place.
void SearchDisplayController::showResultsFor(const std::string& text) {
    if (text.empty()) {
        if (results_) results_->setVisible(false);
        return;
    }
    TableView* table = searchResultsTableView();
    if (!table) return;
    table->setFrame(coveredArea());
    contents_->view()->bringSubviewToFront(table);
    // The delegate may skip the reload; the table is shown either way.
    const bool reload = delegate_.ask(true, [&](SearchDisplayDelegate& d) {
        return d.shouldReloadTableForSearchString(*this, text);
    });
    if (reload) table->reloadData();
    table->setVisible(true);
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar&) { setActive(true); }

void SearchDisplayController::textDidChange(SearchBar&, const std::string& text) {
    if (!active_) {
        // setActive(true) already shows results for the bar's text, so returning avoids doing it
        // twice.
        setActive(true);  // shows the results for the text as well
        return;
    }
    showResultsFor(text);
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) { setActive(false); }

}  // namespace platform::ui
