/*
 * Builds the default set of screen makers, each producing a named placeholder, and keeps one set
 * for the program in a function-local static; reset restores those defaults.
 */
#include "app/AppScreens.h"

#include "app/PlaceholderViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

AppScreens::Maker placeholder(const char* name) {
    // The name is captured as a pointer, and each call of the maker builds a fresh placeholder.
    return [name] { return std::make_shared<PlaceholderViewController>(name); };
}

Window* openPlaceholderRegistration() {
    auto* window = new Window(Screen::main().bounds());
    window->setWindowLevel(Window::kLevelNormal);
    auto stack = std::make_shared<NavigationController>(std::make_shared<PlaceholderViewController>("RegisterViewController"));
    stack->setNavigationBarHidden(true);
    window->setRootViewController(stack);
    window->makeKeyAndVisible();
    return window;
}

AppScreens placeholders() {
    return AppScreens{placeholder("DialViewController"),
                      placeholder("CallListViewContoller"),
                      placeholder("AddresslistViewController"),
                      placeholder("RechargeMoneyListViewController"),
                      placeholder("MoreViewController"),
                      openPlaceholderRegistration,
                      {}};
}

}  // namespace

AppScreens& AppScreens::shared() {
    static AppScreens screens = placeholders();
    return screens;
}

// Replaces every maker at once, including any installed by installBuiltScreens, and leaves
// morePage and dealWithAutoBackup empty.
void AppScreens::reset() { shared() = placeholders(); }
