#pragma once
// What the call screens, the call log and the dial pad ask of the rest of the application,
// answered by the tab shell, the application delegate, the More tab and the contacts tab. The
// application makes one set and hands it to those screens where it makes them.
#include "dial/call/AccountSwitching.h"
#include "dial/call/CallLinks.h"
#include "dial/call/CallReporting.h"
#include "dial/call/CityCodeOverlays.h"
#include "screens/ContactScreens.h"
#include "screens/DialNumberReset.h"
#include "screens/SheetHost.h"
#include "screens/TabBadges.h"
#include "screens/TabSwitching.h"

#include <functional>
#include <memory>

class CityCodeContactViewControllerDelegate;

class AppCallLinks : public TabSwitching,
                     public TabBadges,
                     public SheetHost,
                     public DialNumberReset,
                     public CallReporting,
                     public AccountSwitching,
                     public CityCodeOverlays,
                     public ContactScreens {
public:
    AppCallLinks();
    ~AppCallLinks() override;

    // Every link of a call, all answered here.
    CallLinks callLinks();

    // TabSwitching: through the application delegate; the recharge button on the tab bar.
    void selectTab(int tab) override;
    void selectRechargeTabButton() override;
    // TabBadges: the tab bar itself (the delegate's setBadgeValue does nothing).
    void setBadgeValue(int value, int tabIndex) override;
    void setBadgeImage(int tabIndex, bool show) override;
    // SheetHost: the navigation stack that holds the tab bar controller.
    platform::ui::View* tabShellView() override;
    void setHiddenNavigation(bool hidden) override;
    // DialNumberReset: the dial tab, when it exists.
    void clearDialNumber() override;
    // CallReporting: the delegate's ping, the report service.
    void startPing() override;
    void uploadReport() override;
    // AccountSwitching: the More tab's switch-account window.
    void displaySwitchAccountWindow() override;
    // CityCodeOverlays: the More tab's area-code view.
    platform::ui::View* makeCityCodeView(const platform::ui::Rect& frame, std::function<void()> saved) override;
    // ContactScreens: the contacts tab's list and detail.
    std::shared_ptr<platform::ui::ViewController> makeContactList() override;
    std::shared_ptr<platform::ui::ViewController> makeAddToContactList(const std::string& number) override;
    std::shared_ptr<platform::ui::ViewController> makeContactDetail(int recordId) override;
    std::shared_ptr<platform::ui::ViewController> makeContactPicker(const std::string& number,
                                                                    std::function<void()> finished) override;

private:
    class CityCodeSaved;
    class PickerFinished;
    std::unique_ptr<CityCodeSaved> cityCodeSaved_;
    std::shared_ptr<PickerFinished> lastPickerFinished_;
};

// The application's one set of links, made on first use and kept for the program's life.
AppCallLinks& appCallLinks();
// Makes the application's call entry with those links and installs it as CallWrapper::share().
void installCallEntry();
