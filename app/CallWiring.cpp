#include "app/CallWiring.h"

#include "Net/BugReportController.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "dial/call/CallWrapper.h"
#include "dial/pad/DialViewController.h"
#include "more/CityCodeContactView.h"
#include "more/MoreViewController.h"
#include "platform/ui/NavigationController.h"

// The area-code overlay tells the call entry through this once a code is saved.
class AppCallLinks::CityCodeSaved : public CityCodeContactViewControllerDelegate {
public:
    void saveBackAction() override {
        if (saved) saved();
    }
    std::function<void()> saved;
};

// Tells the dial tab that its picker closed. The picker holds its delegate weakly and only one
// picker is open at a time, so the last one made is kept.
class AppCallLinks::PickerFinished : public AddresslistViewControllerProtocal {
public:
    explicit PickerFinished(std::function<void()> finished) : finished_(std::move(finished)) {}
    void dismissWithAddSuccessFlag(bool, AddresslistViewController& picker) override {
        picker.setDelegate({});
        if (finished_) finished_();
    }

private:
    std::function<void()> finished_;
};

AppCallLinks::AppCallLinks() : cityCodeSaved_(std::make_unique<CityCodeSaved>()) {}

AppCallLinks::~AppCallLinks() = default;

CallLinks AppCallLinks::callLinks() {
    CallLinks links;
    links.tabs = this;
    links.accounts = this;
    links.dialNumber = this;
    links.reporting = this;
    links.contacts = this;
    links.cityCodes = this;
    return links;
}

void AppCallLinks::selectTab(int tab) {
    if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
}

void AppCallLinks::selectRechargeTabButton() {
    const auto bar = CustomTabBar::shareCustomTabBar();
    if (bar && bar->buttons().size() > 3) bar->selectedTab(*bar->buttons()[3]);
}

void AppCallLinks::setBadgeValue(int value, int tabIndex) {
    if (const auto bar = CustomTabBar::shareCustomTabBar()) bar->setBadgeValue(value, tabIndex);
}

void AppCallLinks::setBadgeImage(int tabIndex, bool show) {
    if (const auto bar = CustomTabBar::shareCustomTabBar()) bar->setBadgeImage(tabIndex, show);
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

void AppCallLinks::clearDialNumber() {
    if (auto dial = DialViewController::share()) dial->clearNumber();
}

void AppCallLinks::startPing() {
    if (DalmoClientAppDelegate* app = DalmoClientAppDelegate::shareAppDelegate()) app->startPing();
}

void AppCallLinks::uploadReport() { BugReportController::instance().uploadReport(); }

void AppCallLinks::displaySwitchAccountWindow() { MoreViewController::share()->DisplaySwitchAccountWindow(); }

platform::ui::View* AppCallLinks::makeCityCodeView(const platform::ui::Rect& frame, std::function<void()> saved) {
    cityCodeSaved_->saved = std::move(saved);
    auto* overlay = new CityCodeContactView(frame);
    overlay->setDelegate(cityCodeSaved_.get());
    return overlay;
}

std::shared_ptr<platform::ui::ViewController> AppCallLinks::makeContactList() {
    return std::make_shared<AddresslistViewController>(1, this);
}

// The call log detail is not told the outcome: the picker closes itself.
std::shared_ptr<platform::ui::ViewController> AppCallLinks::makeAddToContactList(const std::string& number) {
    auto picker = std::make_shared<AddresslistViewController>(0, this);
    picker->view()->setBackgroundColor(platform::ui::Color::whiteColor());
    picker->setAllowsAddingToAddressBook(true);
    picker->setAddNumber(number);
    return picker;
}

std::shared_ptr<platform::ui::ViewController> AppCallLinks::makeContactDetail(int recordId) {
    auto detail = std::make_shared<ContactDetailViewController>(recordId, std::nullopt, 0, this);
    detail->setViewType(0);
    return detail;
}

std::shared_ptr<platform::ui::ViewController> AppCallLinks::makeContactPicker(const std::string& number,
                                                                              std::function<void()> finished) {
    lastPickerFinished_ = std::make_shared<PickerFinished>(std::move(finished));
    auto picker = std::static_pointer_cast<AddresslistViewController>(makeAddToContactList(number));
    picker->setDelegate(lastPickerFinished_);
    return picker;
}

AppCallLinks& appCallLinks() {
    static AppCallLinks links;
    return links;
}

void installCallEntry() {
    static CallWrapper callEntry(appCallLinks().callLinks());
    CallWrapper::setShared(&callEntry);
}
