#pragma once
// Where a tab's sheets slide up: the view of the navigation stack that holds the tab bar
// controller, and that stack's bar shown or hidden while a sheet covers it.

namespace platform::ui {
class View;
}

class SheetHost {
public:
    virtual ~SheetHost() = default;
    // The view sheets slide up in; nullptr: the screen.
    virtual platform::ui::View* tabShellView() = 0;
    virtual void setHiddenNavigation(bool hidden) = 0;
};
