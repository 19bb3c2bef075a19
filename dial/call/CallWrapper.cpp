/*
 * Turns a caller's number into an open in-call screen. startToConnect normalises the number,
 * stores it with the name, record and chosen type in the wrapper's fields, puts the stored area
 * code in front where that applies, and hands over to teskCall. teskCall either shows the
 * no-network alert or builds a call window holding a CallingView and starts the call there. The
 * call-setting prompt and the area-code overlay reuse the stored fields, so alertClicked and
 * saveBackAction redial the number last given to startToConnect. Alerts passes alert button taps
 * back to alertClicked.
 */
#include "dial/call/CallWrapper.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/call/CityCodeOverlays.h"
#include "dial/call/CallWindow.h"
#include "dial/call/CallingView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Not owned; the destructor clears it so share() never returns a destroyed wrapper.
CallWrapper* installedWrapper = nullptr;

// The contact store's name for the number; "" when no contact has it.
std::string contactName(const std::string& number) {
    const auto store = ContactDataCollection::share();
    // A missing store yields the empty name, as an unknown number does.
    return store ? store->GetContactName(number) : std::string();
}

// The setting read as an integer: absent or not a number reads as 0.
int callMode() { return std::atoi(CommonFunc::GetLocalDataText("callType").c_str()); }

}  // namespace

class CallWrapper::Alerts : public platform::ui::AlertViewDelegate {
public:
    explicit Alerts(CallWrapper& wrapper) : wrapper_(wrapper) {}
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override {
        wrapper_.alertClicked(alert.tag(), buttonIndex);
    }

private:
    CallWrapper& wrapper_;
};

// Alerts keeps a reference to this wrapper; the one shared delegate serves every alert this
// wrapper shows.
CallWrapper::CallWrapper(const CallLinks& links) : links_(links), alerts_(std::make_shared<Alerts>(*this)) {}

CallWrapper::~CallWrapper() {
    // Only the installed wrapper clears the slot, so destroying another instance leaves the
    // installed one in place.
    if (installedWrapper == this) installedWrapper = nullptr;
}

CallWrapper& CallWrapper::share() {
    if (installedWrapper) return *installedWrapper;
    // Its links are all null, so showCityCodeOverlay returns at once for it.
    static CallWrapper unlinked{CallLinks{}};
    return unlinked;
}

void CallWrapper::setShared(CallWrapper* wrapper) { installedWrapper = wrapper; }

void CallWrapper::startToConnect(const std::string& number, const std::string& name,
                                 int callType, int recordID) {
    callNum_ = PublicFunc::dealWithInternationalPhoneNumber(PublicFunc::DealWithPhoneNumber(number));
    nameStr_ = name;
    recordID_ = recordID;
    // callType_ holds the determined type, not the caller's, and the redials reuse it.
    callType_ = determineTeskCallType(callType);

    std::string dialled = callNum_;
    std::string shownName = name;
    const std::string cityCode = CommonFunc::GetLocalDataText("cityCode");
    // Example: with cityCode "010", a fixed-line "88881234" becomes "01088881234", and the name is
    // looked up again under that number. It comes out empty when no contact has it. callNum_ keeps
    // the form without the prefix.
    const bool startsWithNonZeroDigit = !dialled.empty() && dialled.front() >= '1' && dialled.front() <= '9';
    if (!PublicFunc::IsMobileNumber(dialled) && callType_ != CallTypeNoAreaCode &&
        startsWithNonZeroDigit && !cityCode.empty()) {
        dialled = cityCode + dialled;
        shownName = contactName(dialled);
    }
    teskCall(dialled, shownName, callType_, recordID);
}

int CallWrapper::determineTeskCallType(int callType) const {
    const int network = CommonFunc::GetCurrentPhoneNetType();
    const int mode = callMode();
    // An absent setting reads as 0, which is smart mode; only a value outside 0 to 2 keeps the
    // caller's type, and that happens even with no network.
    if (mode != CallModeSmart && mode != CallModeDirect && mode != CallModeCallBack) return callType;
    // A network type of 0 makes every one of the three modes unavailable.
    if (network == 0) return CallTypeUnavailable;
    switch (mode) {
        // Smart mode calls directly only on network type 1; any other non-zero type gets a
        // call-back.
        case CallModeSmart: return network == 1 ? CallTypeDirect : CallTypeCallBack;
        case CallModeDirect: return CallTypeDirect;
        default: return CallTypeCallBack;
    }
}

void CallWrapper::teskCall(const std::string& number, const std::string& name, int callType,
                           int recordID) {
    // alertClicked ignores this tag, so the alert only informs.
    if (callType == CallTypeUnavailable) {
        auto* alert = new platform::ui::AlertView("", platform::localized("call_net_error"), alerts_, "",
                                                  {platform::localized("que_ding")});
        alert->setTag(kTagNoNetwork);
        alert->show();
        return;
    }
    std::string blankless = name;
    blankless.erase(std::remove(blankless.begin(), blankless.end(), ' '), blankless.end());
    // A name that is empty or made only of spaces shows the number instead.
    const std::string shown = blankless.empty() ? number : name;

    platform::ui::Window* window = call_window::make();
    // The view is in place before the window becomes key, and the call starts only after the
    // screen is showing.
    auto* screen = window->makeSubview<CallingView>(window->bounds(), shown, recordID, links_);
    window->makeKeyAndVisible();
    screen->call(number, callType);
}

void CallWrapper::showCallSettingBox(const std::string& text) {
    auto* alert = new platform::ui::AlertView(
        platform::localized("xuan_ze"), "", alerts_, platform::localized("qu_xiao"),
        {platform::localized("call") + text, platform::localized("call_setting")});
    alert->setTag(kTagCallSetting);
    alert->show();
}

void CallWrapper::alertClicked(int tag, int buttonIndex) {
    if (tag != kTagCallSetting) return;
    // Button 1 is the first button after cancel (call with the area code), and 2 is the setting
    // button; cancel does nothing.
    if (buttonIndex == 1) {
        // Reads the area code at tap time and reuses the stored type without checking the network
        // again.
        teskCall(CommonFunc::GetLocalDataText("cityCode") + callNum_, nameStr_, callType_, recordID_);
    } else if (buttonIndex == 2) {
        showCityCodeOverlay();
    }
}

void CallWrapper::showCityCodeOverlay() {
    // Without the cityCodes link, as for the unlinked fallback, no overlay opens.
    if (!links_.cityCodes) return;
    platform::ui::Window* window = call_window::make();
    platform::ui::View* overlay =
        links_.cityCodes->makeCityCodeView(window->bounds(), [this] { saveBackAction(); });
    // If no view is made, an empty call-level window is still shown.
    if (overlay) window->addSubview(overlay);
    window->makeKeyAndVisible();
}

void CallWrapper::saveBackAction() {
    const std::string number = CommonFunc::GetLocalDataText("cityCode") + callNum_;
    // nameStr_ is replaced by the contact name for the prefixed number; an empty one makes
    // teskCall show the number.
    nameStr_ = contactName(number);
    teskCall(number, nameStr_, callType_, recordID_);
}

bool CallWrapper::isSystemCanCall(const std::string& number) const {
    return platform::ui::Application::shared().canOpenURL("tel://" + number);
}

void CallWrapper::systemCall(const std::string& number) {
    // An empty number is dropped without an alert.
    if (number.empty()) return;
    if (isSystemCanCall(number)) {
        platform::ui::Application::shared().openURL("tel://" + number);
        return;
    }
    // This alert has only the dismiss button, so a tap changes nothing.
    auto* alert = new platform::ui::AlertView("", platform::localized("call_error"), alerts_, platform::localized("zhi_dao"));
    alert->show();
}
