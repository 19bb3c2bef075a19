#pragma once
// What a search display controller tells its delegate; every callback is optional.
#include <string>

namespace platform::ui {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController& controller) {}
    // The search text changed; answering yes reloads the results table.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController& controller,
                                                  const std::string& searchString) {
        return true;
    }
};

}  // namespace platform::ui
