#pragma once
// What the account screens ask of the application shell. app/ implements it and hands it to
// the account screens it makes (a screen given none skips the shell's part); the screens
// never include app/.
#include <functional>

namespace platform::ui {
class Window;
}

class AccountShell {
public:
    virtual ~AccountShell() = default;

    // The main window with the five tabs; made key when the login window closes.
    virtual platform::ui::Window* mainWindow() = 0;
    // The share-text template configuration and the recharge goods list of the account now
    // stored.
    virtual void getTempletConfigure() = 0;
    virtual void getRecharegeListData() = 0;
    // The service configuration of the account now stored.
    virtual void getDynamicConfigure() = 0;
    // Selects a tab of the main window as a tap on it would (3 recharge, 4 More).
    virtual void setSelectedTab(int tab) = 0;
    // Caller-number display request: 0 search, 1 open, 2 stop.
    virtual void setDisplayPhoneServer(int operation) = 0;
    // The service-configuration retries: their limit, their counter, and the 6-second timer.
    virtual void setNeedCountRequest(int limit) = 0;
    virtual void setICountRequest(int count) = 0;
    virtual void requestOutTimer() = 0;
    // Sends displaySwitchView to the key window's view with that tag.
    virtual void displayView(int tag) = 0;
    // Whether the device-id upload has settled; `settled` runs once on the main loop when it
    // has (posted at once when it already has).
    virtual bool bUploadMacFlag() const = 0;
    virtual void whenUploadMacSettled(std::function<void()> settled) = 0;
};
