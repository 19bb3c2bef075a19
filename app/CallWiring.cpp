/*
 * Implements the application's call links. Host calls reach the tab bar navigation through the
 * application delegate, reports go to the report service, and account switching goes to the More
 * tab; area-code overlays are made here. One static AppCallLinks serves every caller, and
 * installCallEntry builds a static CallWrapper from its links and makes it the shared entry.
 */
#include "app/CallWiring.h"

#include "Net/BugReportController.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/MoreTabWiring.h"
#include "app/TabWiring.h"
#include "contacts/ContactsTabScreens.h"
#include "dial/call/CallWrapper.h"
#include "more/CityCodeContactView.h"
#include "more/MoreViewController.h"
#include "platform/ui/NavigationController.h"

// The area-code overlay tells the call entry through this once a code is saved.
class AppCallLinks::CityCodeSaved : public CityCodeContactViewControllerDelegate {
public:
    void saveBackAction() override {
        // An empty callback is skipped, so a save before any overlay was made does nothing.
        if (saved) saved();
    }
    std::function<void()> saved;
};

AppCallLinks::AppCallLinks() : cityCodeSaved_(std::make_unique<CityCodeSaved>()) {}

AppCallLinks::~AppCallLinks() = default;

CallLinks AppCallLinks::callLinks() {
    CallLinks links;
    links.tabs = &appTabSwitching();
    links.accounts = this;
    links.dialNumber = &appDialNumberReset();
    links.reporting = this;
    links.contacts = &contactsTabScreens();
    links.cityCodes = this;
    return links;
}

platform::ui::View* AppCallLinks::tabShellView() {
    DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
    const auto navigation = app ? app->tabBarNavigation() : nullptr;
    return navigation ? navigation->view() : nullptr;
}

void AppCallLinks::setHiddenNavigation(bool hidden) {
    DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate();
    if (const auto navigation = app ? app->tabBarNavigation() : nullptr) navigation->setNavigationBarHidden(hidden);
}

void AppCallLinks::startPing() {
    if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->startPing();
}

void AppCallLinks::uploadReport() { BugReportController::instance().uploadReport(); }

void AppCallLinks::displaySwitchAccountWindow() { moreTab()->DisplaySwitchAccountWindow(); }

platform::ui::View* AppCallLinks::makeCityCodeView(const platform::ui::Rect& frame, std::function<void()> saved) {
    // All overlays share one listener, so each new overlay replaces the callback of the one
    // before.
    cityCodeSaved_->saved = std::move(saved);
    auto* overlay = new CityCodeContactView(frame, appMainWindow());
    overlay->setDelegate(cityCodeSaved_.get());
    return overlay;
}

AppCallLinks& appCallLinks() {
    static AppCallLinks links;
    return links;
}

void installCallEntry() {
    // Built once on the first call; later calls only set the same entry as shared again.
    static CallWrapper callEntry(appCallLinks().callLinks());
    CallWrapper::setShared(&callEntry);
}
