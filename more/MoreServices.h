#pragma once
// What the More tab needs from the parts of the application above it or beside it: the tab
// shell and the application delegate (app/), the dial tab, the call entry, the login window
// and the screens other folders build (balance, account manager, contact backup, offers,
// earn-credit, promotion grid, account switch, password change, announcements). app/ fills
// these in at start-up (installBuiltScreens); the More tab only calls them. A screen whose
// maker is missing opens as a plain page titled with the menu row's title until its folder
// provides it.
//
// Everything here is read and called on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

class MoreServices {
public:
    using ScreenMaker = std::function<std::shared_ptr<platform::ui::ViewController>()>;

    static MoreServices& shared();
    // Tests: every member empty again.
    static void reset();

    // The application delegate selects a tab (0 dial ... 3 recharge, 4 More).
    std::function<void(int tab)> selectTab;
    // The application delegate's new-version alert (when a newer version is announced).
    std::function<void()> displayUpdateView;
    // The dial tab, when it exists, forgets the typed digits.
    std::function<void()> clearDialNumber;
    // Opens the login window after a logout: a window of the screen's size at the normal
    // level, the registration screen at the root of its stack (bar hidden, tinted), which
    // has already pushed the login form; key and visible. The login flow closes it.
    std::function<void()> openLoginWindow;
    // The application delegate's main window becomes key and visible again (an overlay window
    // closed).
    std::function<void()> restoreMainWindow;
    // The call entry places a call (number, display name, requested call type, record id).
    std::function<void(const std::string& number, const std::string& name, int callType, int recordId)>
        startToConnect;

    // Screens of other folders, by class name ("QueryTheBalanceViewController", ...).
    std::map<std::string, ScreenMaker> screens;

    // The screen of that class, or a plain page with the title when none is provided.
    std::shared_ptr<platform::ui::ViewController> makeScreen(const std::string& className,
                                                             const std::string& title) const;
};
