#pragma once
// What the call screens need from the parts of the application above them: the tab shell and
// the application delegate (app/), the dial tab, the account switch of the More tab, report
// upload, the contacts list and the area-code overlay. Those folders fill these in at
// start-up; the call screens only call them. Each one left empty does nothing (the contacts
// overlay then shows an empty screen).
//
// Set everything before the first call; the members are read from the main thread, and
// startPing also from the soft phone's event thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace platform::ui {
class View;
class ViewController;
class Window;
}  // namespace platform::ui

class CallServices {
public:
    static CallServices& shared();
    // Tests: every member empty again.
    static void reset();

    // The application delegate selects a tab (0 dial ... 3 recharge, 4 More).
    std::function<void(int tab)> selectTab;
    // The tab bar selects its fourth button, the recharge tab.
    std::function<void()> selectRechargeTabButton;
    // The application delegate's ping of the servers after a server failure.
    std::function<void()> startPing;
    // The dial tab, when it exists, forgets the typed number.
    std::function<void()> clearDialNumber;
    // The More tab opens the account switch.
    std::function<void()> displaySwitchAccountWindow;
    // The stored call reports go to the report service.
    std::function<void()> uploadReport;
    // The contacts list in its non-calling style, the root of the in-call contacts overlay.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeContactList;
    // The area-code overlay: a view filling the frame that calls `saved` once an area code
    // is stored. Empty: the call-setting prompt's "call_setting" button opens nothing.
    std::function<platform::ui::View*(const platform::ui::Rect& frame, std::function<void()> saved)>
        makeCityCodeView;

    // The call log's needs of the shell: the tab bar's badge of a tab (the delegate's
    // setBadgeValue), the view of the navigation stack that holds the tab bar controller (its
    // sheets slide up in it; empty: the screen) and that stack's bar shown or hidden.
    std::function<void(int value, int tabIndex)> setBadgeValue;
    std::function<platform::ui::View*()> tabShellView;
    std::function<void(bool hidden)> setHiddenNavigation;
    // The contacts list in its adding style offering the number to a contact it picks (the
    // call log detail's "添加到现有联系人"). Empty: nothing opens.
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& number)> makeAddToContactList;

    // The application's own window: the first window at the normal level.
    static platform::ui::Window* applicationWindow();
    // Makes the application's window key and visible again after a call window.
    static void restoreApplicationWindow();
};
