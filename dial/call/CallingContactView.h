#pragma once
// The contacts list shown over a running call (the in-call contacts key): the list in its
// browsing style, which places no call, under a dark bar whose "返回" goes back to the call.
#include "platform/ui/View.h"

#include <memory>

class ContactScreens;

namespace platform::ui {
class BarButtonItem;
class NavigationController;
class ViewController;
}  // namespace platform::ui

class CallingContactView : public platform::ui::View {
public:
    // `contacts` null: the overlay shows an empty screen under its bar.
    CallingContactView(const platform::ui::Rect& frame, ContactScreens* contacts);
    ~CallingContactView() override;

    platform::ui::NavigationController* navigationController() const { return pUINavigationController.get(); }

private:
    // Closes the overlay's window; the call screen under it is as it was.
    void onBack();

    std::shared_ptr<platform::ui::ViewController> pViewAddrList;
    std::shared_ptr<platform::ui::NavigationController> pUINavigationController;
    std::shared_ptr<platform::ui::BarButtonItem> pUbbi;
};
