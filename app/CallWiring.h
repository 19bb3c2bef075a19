#pragma once
// What the call screens, the call log and the dial pad ask of the rest of the application that
// the shell's and the tabs' wiring (TabWiring.h) does not already answer: the sheets' host, the
// server ping and report upload, the More tab's account switch and area-code overlay. A call's
// links take tab switching, the dial number reset and the contact screens from that wiring.
// The application makes one set and hands it to those screens where it makes them.
#include "dial/call/AccountSwitching.h"
#include "dial/call/CallLinks.h"
#include "dial/call/CallReporting.h"
#include "dial/call/CityCodeOverlays.h"
#include "screens/SheetHost.h"

#include <functional>
#include <memory>

class AppCallLinks : public SheetHost, public CallReporting, public AccountSwitching, public CityCodeOverlays {
public:
    AppCallLinks();
    ~AppCallLinks() override;

    // Every link of a call: these, and the application's tab switching, dial number reset and
    // contacts tab screens.
    CallLinks callLinks();

    // SheetHost: the navigation stack that holds the tab bar controller.
    platform::ui::View* tabShellView() override;
    void setHiddenNavigation(bool hidden) override;
    // CallReporting: the delegate's ping, the report service.
    void startPing() override;
    void uploadReport() override;
    // AccountSwitching: the More tab's switch-account window.
    void displaySwitchAccountWindow() override;
    // CityCodeOverlays: the More tab's area-code view.
    platform::ui::View* makeCityCodeView(const platform::ui::Rect& frame, std::function<void()> saved) override;

private:
    class CityCodeSaved;
    std::unique_ptr<CityCodeSaved> cityCodeSaved_;
};

// The application's one set of links, made on first use and kept for the program's life.
AppCallLinks& appCallLinks();
// Makes the application's call entry with those links and installs it as CallWrapper::share().
void installCallEntry();
