#include "tests/dial/call/CallScreenFixture.h"

#include "Common/ContactDataCollection.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/call/CallServices.h"
#include "dial/call/CallingView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Label.h"
#include "tests/support/ui/UiDriver.h"

#include <thread>

namespace netphone::test {

CallScreenEnvironment::CallScreenEnvironment() {
    CommonFunc::SetLocalDataString(kAccount, "zqid");
    CommonFunc::SetLocalDataString(kPassword, "zqpsw");
    platform::Reachability::setShared(reachability_);
    platform::SoundPlayer::setShared(sounds_);
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    PhoneNumberAttribution::instance().loadDataFromFile();
    PhoneNumberAttribution::instance().waitUntilLoaded();

    CallServices& services = CallServices::shared();
    std::weak_ptr<RecordedServices> recorded = services_;
    auto with = [recorded](auto change) {
        return [recorded, change](auto&&... args) {
            if (auto r = recorded.lock()) change(*r, args...);
        };
    };
    services.selectTab = with([](RecordedServices& r, int tab) { r.selectedTabs.push_back(tab); });
    services.selectRechargeTabButton = with([](RecordedServices& r) { ++r.rechargeButtonSelections; });
    services.startPing = with([](RecordedServices& r) { ++r.pings; });
    services.clearDialNumber = with([](RecordedServices& r) { ++r.dialNumberClears; });
    services.displaySwitchAccountWindow = with([](RecordedServices& r) { ++r.accountSwitches; });
    services.uploadReport = with([](RecordedServices& r) { ++r.reportUploads; });
}

CallScreenEnvironment::~CallScreenEnvironment() {
    CallServices::reset();
    ContactDataCollection::resetShare();
    platform::AlertPresenter::setShared(nullptr);
    platform::SoundPlayer::setShared(nullptr);
    platform::Reachability::setShared(nullptr);
}

void CallScreenEnvironment::addContact(const std::string& familyName, const std::string& givenName,
                                       const std::string& number) {
    addressBook_.add(FakeAddressBook::person(givenName, familyName, {number}));
    ContactDataCollection::init();
}

std::vector<CallRecord> CallScreenEnvironment::callLog() const {
    DB_CallContacts log(PublicFunc::GetUserPath());
    return log.getCallContact().value_or(std::vector<CallRecord>{});
}

CallingView* callingView(UiDriver& ui) { return ui.findType<CallingView>(); }

platform::ui::AlertView* visibleAlert() { return platform::ui::AlertView::visibleAlert(); }

std::string lineText(UiDriver& ui, const std::string& name) {
    auto* label = dynamic_cast<platform::ui::Label*>(ui.findNamed(name));
    return label ? label->text() : "<no " + name + ">";
}

bool lineShown(UiDriver& ui, const std::string& name) {
    platform::ui::View* view = ui.findNamed(name);
    if (!view) return false;
    for (; view; view = view->superview())
        if (view->hidden()) return false;
    return true;
}

::testing::AssertionResult closesAfter(UiDriver& ui, std::chrono::milliseconds delay) {
    ui.advance(delay - std::chrono::milliseconds(1));
    if (!callingView(ui)) return ::testing::AssertionFailure() << "closed before " << delay.count() << " ms";
    ui.advance(std::chrono::milliseconds(1));
    ui.drain();
    if (callingView(ui)) return ::testing::AssertionFailure() << "still open at " << delay.count() << " ms";
    return ::testing::AssertionSuccess();
}

CallRecord onlyLoggedCall(const CallScreenEnvironment& env) {
    const auto log = env.callLog();
    EXPECT_EQ(log.size(), 1u) << "call-log rows";
    return log.empty() ? CallRecord{} : log.front();
}

bool waitFor(UiDriver& ui, const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ui.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace netphone::test
