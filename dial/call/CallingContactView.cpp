/*
 * Builds the contacts overlay of the in-call screen. A navigation controller fills this view, and
 * it shows the contact list that ContactScreens makes. If no ContactScreens is given, or it makes
 * no list, an empty view controller stands in. The list's left bar button closes the overlay's
 * window and brings back the application's window.
 */
#include "dial/call/CallingContactView.h"

#include "dial/call/CallWindow.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screens/ContactScreens.h"

CallingContactView::CallingContactView(const platform::ui::Rect& frame, ContactScreens* contacts) : View(frame) {
    setBackgroundColor(platform::ui::Color::rgb(237, 237, 237));

    pViewAddrList = contacts ? contacts->makeContactList() : nullptr;
    // This fallback keeps the navigation controller and the back button valid when no list exists.
    if (!pViewAddrList) pViewAddrList = std::make_shared<platform::ui::ViewController>();
    pUINavigationController = std::make_shared<platform::ui::NavigationController>(pViewAddrList);
    pUINavigationController->setTintColor(platform::ui::Color::rgb(58, 58, 58));

    pUbbi = std::make_shared<platform::ui::BarButtonItem>(
        "返回", platform::ui::BarButtonItemStyle::Plain, [this] { onBack(); });
    pViewAddrList->navigationItem().setLeftBarButtonItem(pUbbi);

    platform::ui::View* navigationView = pUINavigationController->view();
    navigationView->setFrame(bounds());
    addSubview(navigationView);
}

CallingContactView::~CallingContactView() = default;

void CallingContactView::onBack() {
    // This works only when this view sits directly in a window; otherwise the cast gives null,
    // nothing is released, and only the application's window is restored.
    call_window::releaseAndRestore(dynamic_cast<platform::ui::Window*>(superview()));
}
