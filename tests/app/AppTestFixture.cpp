/*
 * Sets up and tears down a fresh client for each test and gives tests ways to reach its screens.
 * The constructor clears leftover process state, gives the soft phone a fake media engine and
 * starts the in-process server. launch() runs the delegate's launch against that server and then
 * waits until the report service has been asked whether uploads are allowed. pumpUntil and the
 * lookup helpers drain the UI driver between checks. The lookup helpers reach screens through the
 * delegate's tab bar or through the More menu's data model, and they return nullptr when there is
 * no delegate or no match.
 */
#include "tests/app/AppTestFixture.h"

#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "app/DetectionAlerts.h"
#include "app/PlaceholderViewController.h"
#include "account/AccountShell.h"
#include "Common/ContactDataCollection.h"
#include "Common/DB_SystemMessage.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "more/MoreViewController.h"
#include "Net/BugReportController.h"
#include "Net/MutilPointDetectController.h"
#include "app/LaunchSettings.h"
#include "platform/device/DeviceInfo.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/app/AppProcessState.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <chrono>
#include <thread>


// Process state is forgotten before the media engine factory is set and the server is started, so
// nothing kept from an earlier test carries into this one.
AppTest::AppTest() {
    netphone::test::forgetAppProcessState();
    SoftPhoneController::share().setMediaEngineFactory([] { return std::make_unique<netphone::test::FakeMediaEngine>(); });
    EXPECT_TRUE(server.start());
}

// The delegate is destroyed first. The UI queue is then drained so work posted during the teardown
// runs before attribution and process state are reset.
AppTest::~AppTest() {
    DalmoClientAppDelegate::destroy();
    ui.drain();
    PhoneNumberAttribution::resetForTesting();
    netphone::test::forgetAppProcessState();
}

DalmoClientAppDelegate& AppTest::launch() {
    // The options are copied so `launchOptions` stays as the test set it; only the copy gets the
    // server's address.
    auto options = launchOptions;
    options.serverAddress = server.baseUrl();
    auto& app = DalmoClientAppDelegate::create(options);
    EXPECT_TRUE(app.didFinishLaunchingWithOptions());
    ui.drain();
    // The launch asks the report service (this server) whether uploads are allowed; wait for
    // that request so that it never lands among the requests a test counts.
    auto reportControlSeen = [this] {
        for (const auto& recorded : server.requests())
            if (recorded.route == "/reportcontrol.action") return true;
        return false;
    };
    // This allows up to 2000 rounds of a 5 ms sleep, roughly 10 s of real time plus drain time. On
    // a timeout the EXPECT after the loop records a failure, but the launch still returns the app.
    for (int round = 0; round < 2000 && !reportControlSeen(); ++round) {
        ui.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(reportControlSeen());
    ui.drain();
    return app;
}

// The deadline is on steady_clock, which is real time, not the sandbox's driven clock. The
// condition is checked before the deadline, so a condition already true returns true even with a
// zero limit. The drain after success lets work queued by the last step land before the test goes
// on.
bool AppTest::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ui.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ui.drain();
    return true;
}

// Stores the text "1" under launch::isFirstLoad.
void AppTest::markFirstRunDone() { CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad); }

void AppTest::storeCredentials(const std::optional<std::string>& id, const std::optional<std::string>& password) {
    CommonFunc::SetLocalDataString(id, setting_key::zqid);
    CommonFunc::SetLocalDataString(password, setting_key::zqpsw);
}

// Returns nullptr when no delegate exists or it has no tab bar. at() throws std::out_of_range for
// a tab index past the bar's controllers. The dynamic_cast gives nullptr when that tab is not a
// navigation stack.
platform::ui::NavigationController* AppTest::tabStack(int tab) const {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    if (!app || !app->customTabBar()) return nullptr;
    return dynamic_cast<platform::ui::NavigationController*>(app->customTabBar()->viewControllers().at(tab).get());
}

// When the tab is a navigation stack, its first (root) controller is the one used, not the one on
// top. The result is nullptr when that controller is not a PlaceholderViewController.
PlaceholderViewController* AppTest::tabScreen(int tab) const {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    if (!app || !app->customTabBar()) return nullptr;
    auto* controller = app->customTabBar()->viewControllers().at(tab).get();
    if (auto* stack = dynamic_cast<platform::ui::NavigationController*>(controller)) {
        controller = stack->viewControllers().front().get();
    }
    return dynamic_cast<PlaceholderViewController*>(controller);
}

// Walks sections s and rows r of the settings model and compares each row's text with the title.
// The first match is scrolled to the middle without animation and the UI is drained, so the row is
// laid out on screen before its cell is asked for.
platform::ui::TableViewCell* AppTest::moreMenuCell(const std::string& title) {
    auto more = MoreViewController::share();
    if (!more) return nullptr;
    const auto& model = more->settingDataModel();
    for (int s = 0; s < static_cast<int>(model.size()); ++s) {
        const auto& rows = model[static_cast<std::size_t>(s)].getChild();
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[static_cast<std::size_t>(r)].asText() != title) continue;
            const platform::ui::IndexPath path{s, r};
            more->table()->scrollToRowAtIndexPath(path, platform::ui::TableViewScrollPosition::Middle, false);
            ui.drain();
            return more->table()->cellForRowAtIndexPath(path);
        }
    }
    return nullptr;
}
