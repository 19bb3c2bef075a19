#pragma once
// The application's bar look (background image, tint) for a navigation stack a screen presents
// modally.

namespace platform::ui {
class NavigationController;
}

class ModalNavigationStyle {
public:
    virtual ~ModalNavigationStyle() = default;
    virtual void styleModalNavigation(platform::ui::NavigationController& stack) = 0;
};
