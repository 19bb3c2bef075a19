// Push notifications: the device token, notifications by application state, the target
// table of an opened notification, addresses, the account condition and a launch caused by a
// notification (routed once the launch has finished).
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "tests/app/AppTestFixture.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Value;
using platform::ui::Application;

// Builds a remote-notification payload: an "aps" part with an alert text and badge 1, and a
// "redirect" part whose type and target each test chooses. The target is a Value, so a row can
// give it as text or as a number, and the table expects both to route alike ("call_log" uses 200,
// "recharge_401" uses 401).
Value push(const std::string& type, Value target) {
    return Value(Value::Dictionary{
        {"aps", Value(Value::Dictionary{{"alert", Value("新消息")}, {"badge", Value(1)}})},
        {"redirect", Value(Value::Dictionary{{"type", Value(type)}, {"target", std::move(target)}})}});
}

class PushRoutingTest : public AppTest {
protected:
    // By default the account "8001"/"pw" is stored before launch; false launches with no account.
    // After launch, every page asked of the More hook is recorded in `pages`. An opener returning
    // true is installed for http, https, file and javascript, so an address reaching openedURLs
    // depends on the application's choice and not on which schemes the platform accepts.
    DalmoClientAppDelegate& launchWithAccount(bool account = true) {
        markFirstRunDone();
        if (account) storeCredentials("8001", "pw");
        auto& app = launch();
        AppScreens::shared().morePage = [this](int page) { pages.push_back(page); };
        for (const char* scheme : {"http", "https", "file", "javascript"})
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        return app;
    }
    int selectedTab(DalmoClientAppDelegate& app) { return app.customTabBar()->selectedIndex(); }
    // The user opens the notification from outside the application.
    void opened(const Value& notification) {
        // Inactive is the state in which an opened notification is followed; the Background and
        // Active test below shows the other states leave the tab alone. The drain runs queued UI
        // work before the checks.
        Application::shared().setApplicationState(Application::State::Inactive);
        DalmoClientAppDelegate::shareAppDelegate()->didReceiveRemoteNotification(notification);
        ui.drain();
    }

    // Page numbers handed to the More hook, in call order; empty when no More page was asked for.
    std::vector<int> pages;
};

struct TargetCase {
    const char* name;
    Value target;
    int tab;   // -1: the selection stays
    int page;  // 0: no More page
};

class PushTargetTable : public PushRoutingTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(PushTargetTable, AnOpenedNotificationSelectsItsTabAndPage) {
    const TargetCase& c = GetParam();
    auto& app = launchWithAccount();
    // The starting tab must differ from the expected one or a missed selection would still pass:
    // the row expecting tab 1 ("call_log") starts on 2, every other row on 1. For rows expecting
    // -1, finding the start tab still selected shows nothing was chosen.
    const int start = c.tab == 1 ? 2 : 1;
    app.setSelectedTab(start);
    ui.drain();
    opened(push("ui", c.target));
    EXPECT_EQ(selectedTab(app), c.tab < 0 ? start : c.tab);
    // The page list is compared whole, so "messages" needs exactly one call with page 1.
    EXPECT_EQ(pages, c.page ? std::vector<int>{c.page} : std::vector<int>{});
}

// The unknown rows probe the gaps: 402 lies just past the recharge targets, 516 just past the last
// More page (515), and "abc" is no number.
INSTANTIATE_TEST_SUITE_P(
    Targets, PushTargetTable,
    ::testing::Values(TargetCase{"dial", Value("100"), 0, 0}, TargetCase{"call_log", Value(200), 1, 0},
                      TargetCase{"contacts", Value("300"), 2, 0}, TargetCase{"recharge", Value("400"), 3, 0},
                      TargetCase{"recharge_401", Value(401), 3, 0}, TargetCase{"more", Value("500"), 4, 0},
                      TargetCase{"messages", Value("501"), 4, 1}, TargetCase{"account_507", Value(507), 4, 7},
                      TargetCase{"bonus_notice", Value("515"), 4, 15}, TargetCase{"unknown_402", Value("402"), -1, 0},
                      TargetCase{"unknown_516", Value(516), -1, 0}, TargetCase{"not_a_number", Value("abc"), -1, 0}),
    netphone::test::RowName{});

// Without an account a "ui" target selects nothing, yet the badge is still cleared. Of the address
// redirects only the https one is opened, although openers for file and javascript were installed
// too; the "sms" redirect opens nothing.
TEST_F(PushRoutingTest, WithoutAnAccountOnlyAddressesAreOpened) {
    auto& app = launchWithAccount(false);
    app.setSelectedTab(1);
    ui.drain();
    Application::shared().setApplicationIconBadgeNumber(3);
    opened(push("ui", Value("300")));
    EXPECT_EQ(selectedTab(app), 1);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0) << "an opened notification clears the badge";

    const std::size_t before = Application::shared().openedURLs().size();
    opened(push("url", Value("https://127.0.0.1/活动?a=1")));
    opened(push("url", Value("javascript:alert(1)")));
    opened(push("url", Value("file:///etc/passwd")));
    opened(push("sms", Value("100")));
    const auto& urls = Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), before + 1) << "only the web address";
    EXPECT_EQ(urls.back(), "https://127.0.0.1/活动?a=1");
    EXPECT_EQ(selectedTab(app), 1);
}

// In Background neither the badge (still 2) nor the tab changes; in Active the badge is cleared
// but neither redirect is followed.
TEST_F(PushRoutingTest, InTheForegroundOrBackgroundNothingIsFollowed) {
    auto& app = launchWithAccount();
    app.setSelectedTab(1);
    ui.drain();
    auto& application = Application::shared();
    application.setApplicationState(Application::State::Background);
    application.setApplicationIconBadgeNumber(2);
    app.didReceiveRemoteNotification(push("ui", Value("300")));
    ui.drain();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 2);
    EXPECT_EQ(selectedTab(app), 1);

    application.setApplicationState(Application::State::Active);
    app.didReceiveRemoteNotification(push("ui", Value("300")));
    app.didReceiveRemoteNotification(push("url", Value("http://127.0.0.1/x")));
    ui.drain();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0) << "only the badge is cleared";
    EXPECT_EQ(selectedTab(app), 1);
    for (const auto& url : application.openedURLs()) EXPECT_NE(url, "http://127.0.0.1/x");
}

// A notification under the remote-notification launch option is routed once the UI loop drains:
// target "300" selects tab 2, as the "contacts" row does for an opened one.
TEST_F(PushRoutingTest, ANotificationThatLaunchedTheApplicationIsRoutedWhenTheLaunchHasFinished) {
    auto& app = launchWithAccount();
    EXPECT_EQ(selectedTab(app), 0);
    const Value options(Value::Dictionary{{"UIApplicationLaunchOptionsRemoteNotificationKey", push("ui", Value("300"))}});
    // What the platform posts when a notification launched the application.
    platform::NotificationCenter::defaultCenter().post(Application::kDidFinishLaunching, options);
    ui.drain();
    EXPECT_EQ(selectedTab(app), 2);

    // The finished-launching notification without options routes nothing.
    app.setSelectedTab(1);
    // Tab 1 staying selected shows the launch notification is not replayed.
    Application::shared().finishLaunching();
    ui.drain();
    EXPECT_EQ(selectedTab(app), 1);
}

TEST_F(PushRoutingTest, TheDeviceTokenIsKeptAsLowerCaseHex) {
    launchWithAccount();
    auto& application = Application::shared();
    EXPECT_EQ(application.registeredRemoteNotificationTypes(), 7) << "badge, sound and alert";
    application.failRemoteNotificationRegistration("no push service");
    EXPECT_FALSE(CommonFunc::GetLocalDataString(DalmoClientAppDelegate::kDeviceToken));

    // The length 6 is passed because the bytes include a zero byte, where a C-string constructor
    // would stop. Each byte becomes two lowercase hex digits: 0x0a gives "0a", so six bytes give
    // twelve characters. A later registration failure keeps the stored token.
    application.deliverDeviceToken(std::string("\x0a\xbc\x00\xff\x12\x9e", 6));
    EXPECT_EQ(CommonFunc::GetLocalDataString(DalmoClientAppDelegate::kDeviceToken), "0abc00ff129e");
    application.failRemoteNotificationRegistration("later failure");
    EXPECT_EQ(CommonFunc::GetLocalDataString(DalmoClientAppDelegate::kDeviceToken), "0abc00ff129e");
}

}  // namespace
