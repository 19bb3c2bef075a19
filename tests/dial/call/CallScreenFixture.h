#pragma once
// What every test of the call screens sets up: the logged-in test account, the network the
// call entry point sees, real alert views for the message boxes, the recording sound player,
// and the call entry installed with links to the rest of the application that record what
// the call screens ask of them.
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/call/CallLinks.h"
#include "platform/device/SoundPlayer.h"
#include "platform/net/Reachability.h"
#include "tests/support/FakeAddressBook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CallWrapper;
class CallingView;

namespace platform::ui {
class AlertView;
}

namespace netphone::test {

class UiDriver;

// What the call screens asked of the shell, the dial tab, the More tab and the servers.
struct RecordedServices {
    std::vector<int> selectedTabs;
    int rechargeButtonSelections = 0;
    std::atomic<int> pings{0};  // asked on the soft phone's event thread
    int dialNumberClears = 0;
    int accountSwitches = 0;
    int reportUploads = 0;
};

// The links of a call, recording into `recorded` while it lives: the tab shell, the account
// switch, the dial tab and the report service (no contacts list, no area-code overlay).
CallLinks recordingCallLinks(const std::shared_ptr<RecordedServices>& recorded);

class CallScreenEnvironment {
public:
    static constexpr const char* kAccount = "13800138000";
    static constexpr const char* kPassword = "123456";

    CallScreenEnvironment();
    ~CallScreenEnvironment();

    void setNetwork(platform::NetworkType type) { reachability_->setType(type); }
    // Writes a person into the address book and builds the contact store again.
    void addContact(const std::string& familyName, const std::string& givenName, const std::string& number);
    RecordedServices& services() { return *services_; }
    // The links the installed call entry hands to its screens.
    const CallLinks& links() const { return links_; }
    platform::RecordingSoundPlayer& sounds() { return *sounds_; }
    // The call log of the test account, newest first.
    std::vector<CallRecord> callLog() const;

private:
    FakeAddressBook addressBook_;
    std::shared_ptr<platform::FixedReachability> reachability_ =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    std::shared_ptr<platform::RecordingSoundPlayer> sounds_ =
        std::make_shared<platform::RecordingSoundPlayer>();
    std::shared_ptr<RecordedServices> services_ = std::make_shared<RecordedServices>();
    CallLinks links_ = recordingCallLinks(services_);
    std::unique_ptr<CallWrapper> callEntry_;
};

// The in-call screen on the screen now, if any.
CallingView* callingView(UiDriver& ui);
// The alert on the screen now, if any.
platform::ui::AlertView* visibleAlert();
// The text of a labelled view of the in-call screen ("calling.state", "calling.name"...).
std::string lineText(UiDriver& ui, const std::string& name);
// The view is there and neither it nor a superview is hidden.
bool lineShown(UiDriver& ui, const std::string& name);
// What a person reads on the in-call screen now, checked on the screen as drawn: the state
// line shows `state` and the message line `message` ("": the message line is not shown). A
// shown line's text must also be there in ink: in its own colour against the line, centred
// on it, about as wide as the text in the line's font (under an alert's dimming too).
::testing::AssertionResult linesDrawn(UiDriver& ui, const std::string& state, const std::string& message);
// The in-call screen is still there a millisecond before `delay` from now on the clock and
// gone at `delay`.
::testing::AssertionResult closesAfter(UiDriver& ui, std::chrono::milliseconds delay);
// The one row of the call log (a failure of the test when there is not exactly one).
CallRecord onlyLoggedCall(const CallScreenEnvironment& env);
// Keeps the main loop running (the clock standing) until the condition holds: for work of
// other threads (registration, HTTP answers, soft-phone events). False after the time-out.
bool waitFor(UiDriver& ui, const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace netphone::test
