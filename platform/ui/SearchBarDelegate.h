#pragma once
// What a search bar asks and tells its delegate; every callback is optional.
#include "platform/ui/TextRange.h"

#include <string>

namespace platform::ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
    virtual bool searchBarShouldEndEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
    // Before a change a person makes to the search text; refusing keeps the text.
    virtual bool shouldChangeTextInRange(SearchBar& bar, TextRange range, const std::string& text) {
        return true;
    }
    // After each change a person made (typing, deleting, the clear button).
    virtual void textDidChange(SearchBar& bar, const std::string& searchText) {}
    // The keyboard's search (return) key.
    virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
};

}  // namespace platform::ui
