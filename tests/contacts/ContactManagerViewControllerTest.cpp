// The contact backup screen through the UI driver against operator_sim's contact-backup
// service, opened as the user opens it, by the contacts tab's 备份: the status label from the
// counting text to the check's lines, the confirmation alerts, the overlays of every answer,
// the access check, a stopped service, the shown backup time, and the shell's automatic backup
// on activation.
#include "contacts/ContactManagerViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "app/AppScreens.h"
#include "app/BuiltScreens.h"
#include "app/MoreTabWiring.h"
#include "more/MoreScreens.h"
#include "app/ServerConfigure.h"
#include "Common/ContactDataCollection.h"
#include "contacts/AddresslistViewController.h"
#include "dial/call/CallWrapper.h"
#include "contacts/backup/AutoBackupRule.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/AlertMessageLines.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::ContactBackupServer;
using operator_sim::HttpServerReply;
using netphone::test::FakeAddressBook;
using netphone::test::TestSandbox;
using netphone::test::UiDriver;

constexpr int kContactsTab = 2;


// Each test gets a sandboxed clock, a UI driver running on that clock, a fake address book and a
// running contact-backup service. The constructor points the app's stored settings at that
// service, and the destructor takes everything down again.
class ContactManagerTest : public ::testing::Test {
protected:
    // The service is started first because its base URL and public key are read from the running
    // server and written into the settings below.
    ContactManagerTest() {
        // Shown times are local: the phone is in China.
        setenv("TZ", "Asia/Shanghai", 1);
        // tzset makes the changed TZ take effect for this process's local-time conversions, so
        // shown times come out at UTC+8.
        tzset();
        std::string error;
        // A failed start is reported with the server's error text, but the test still goes on.
        EXPECT_TRUE(backup_.start(0, "127.0.0.1", &error)) << error;
        // The id under zqid is the account that storeBackupOnService fills and that backup_.stored
        // reads back.
        const std::pair<const char*, std::string> settings[] = {
            {ContactBackupClient::kAddressKey, backup_.baseUrl()},
            {"kBrandid", "vaso"},
            {"kVersion", "2.1.0"},
            {"kPhoneType", "linux"},
            {"kPublicKey", backup_.config().publicKey},
            {"zqid", "10001"},
            {"zqpsw", "123456"},
        };
        // SetLocalDataString takes the value first and the key second.
        for (const auto& [key, value] : settings) CommonFunc::SetLocalDataString(value, key);
        // Network checks see WiFi by default. The activation test swaps this to Other to check
        // that no backup runs on a cellular network.
        platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi));
        // Cleared so that events() in a test holds only that test's own events.
        platform::AnalyticsKit::reset();
    }

    // Teardown runs in a fixed order: first the transfers still in flight and the UI work they
    // queue, then the screens, then the HTTP client and the service, and last the shared
    // singletons, so that the next test starts from nothing.
    ~ContactManagerTest() override {
        // Answers still travelling hold the screen: let them land before the loops go.
        waitFor([] { return platform::HttpClient::shared().transferCount() == 0; }, 5000);
        ui_.drain();
        // The screens are released before the HTTP client is reset and the service is stopped, so
        // no screen outlives the network objects it sent requests through.
        tabs_.reset();
        navigation_.reset();
        screen_.reset();
        platform::HttpClient::resetShared();
        backup_.stop();
        platform::Reachability::setShared(nullptr);
        // Shared app singletons are cleared here, because installBuiltScreens and
        // ContactDataCollection::init fill them per test.
        AppScreens::reset();
        CallWrapper::setShared(nullptr);
        ContactDataCollection::resetShare();
        // Restores the environment's zone so that other tests read times as before.
        unsetenv("TZ");
        tzset();
    }

    // The tab shell on the contacts tab with the built contacts list, whose 备份 has opened the
    // backup screen.
    void open() {
        // Registers the real screens, so that AppScreens::shared().contacts() returns the built
        // contacts list.
        installBuiltScreens();
        // Builds the contact store that the list reads its sections from.
        ContactDataCollection::init();
        // A static cast: contacts() is taken to be an AddresslistViewController, and nothing
        // checks this.
        auto list = std::static_pointer_cast<AddresslistViewController>(AppScreens::shared().contacts());
        navigation_ = std::make_shared<NavigationController>(list);
        std::vector<std::shared_ptr<ViewController>> controllers;
        // Five tabs. Only kContactsTab holds the real list; the others are empty placeholder
        // screens inside their own navigation controllers.
        for (int tab = 0; tab < 5; ++tab) {
            if (tab == kContactsTab) {
                controllers.push_back(navigation_);
                continue;
            }
            controllers.push_back(std::make_shared<NavigationController>(std::make_shared<ViewController>()));
        }
        tabs_ = std::make_shared<TabBarController>();
        tabs_->setViewControllers(controllers);
        // Selected before the window is shown, so the contacts tab is the one that appears first.
        tabs_->setSelectedIndex(kContactsTab);
        Window& window = ui_.makeWindow();
        window.setRootViewController(tabs_);
        window.makeKeyAndVisible();
        // The 备份 button is tapped only after the list has loaded, which can take up to waitFor's
        // default of 10 seconds.
        ASSERT_TRUE(waitFor([&] { return list->contactsLoaded(); }));
        ASSERT_TRUE(ui_.tap(ui_.button("备份")));
        // Driven time for the push animation, so the pushed screen is on top before the next
        // check.
        ui_.advance(400ms);
        ASSERT_NE(navigation_->topViewController(), list.get());
        // dynamic_pointer_cast gives null when the top screen is some other type. The assert below
        // reports that case with a message.
        screen_ = std::dynamic_pointer_cast<ContactManagerViewController>(
            navigation_->topViewController()->shared_from_this());
        ASSERT_TRUE(screen_) << "备份 opens the contact backup screen";
    }

    // Polls through QTest::qWaitFor, which processes Qt events between tries. Each try drains the
    // driver first, so queued UI work and arrived answers are applied before the condition is
    // read. Returns false on timeout.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
        return QTest::qWaitFor(
            [&] {
                ui_.drain();
                return condition();
            },
            milliseconds);
    }
    // Lets answers that should change nothing arrive.
    void settle() { waitFor([] { return false; }, 400); }

    // The status label is found by its tag, 1001, and cast to Label without a check.
    std::string status() { return static_cast<Label*>(ui_.viewWithTag(1001))->text(); }
    // The overlay sits on the navigation controller's view. This returns null when none is
    // showing.
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(navigation_->view()); }
    // Waits until an overlay with both the given mode and the exact text is showing.
    bool overlayShows(ProgressOverlayMode mode, const std::string& text) {
        return waitFor([&] { return overlay() && overlay()->mode() == mode && overlay()->text() == text; });
    }
    // Index 0 is the backup row. Any other index gives the restore row.
    View* row(int index) { return ui_.named(index == 0 ? "contactBackup.backup" : "contactBackup.restore"); }
    // Taps the row and answers its alert with the button.
    void tapRowAndAnswer(int index, const std::string& button) {
        // Each row asks for confirmation in an alert first. The tag tells the two apart: 10 for
        // the backup row, 11 for the restore row.
        ASSERT_TRUE(ui_.tap(row(index)));
        ASSERT_TRUE(waitFor([] { return AlertView::visibleAlert() != nullptr; }));
        ui_.advance(1s);  // the alert's entrance
        EXPECT_EQ(AlertView::visibleAlert()->tag(), index == 0 ? 10 : 11);
        ASSERT_TRUE(ui_.tap(ui_.button(button)));
        // Driven time for the alert to leave, so the answer's effects are in place on return.
        ui_.advance(400ms);
    }

    // Stores count contacts under account 10001. Their ids run from 1 and their names from S0; for
    // example, count 2 gives ids 1 and 2, named S0 and S1.
    void storeBackupOnService(int count, std::string lastBackup, std::string lastRenew) {
        ContactBackupServer::StoredBackup stored;
        for (int i = 0; i < count; ++i)
            stored.contacts.push_back({{"contactid", i + 1}, {"firstname", "S" + std::to_string(i)}});
        stored.lastBackup = std::move(lastBackup);
        stored.lastRenew = std::move(lastRenew);
        backup_.setStored("10001", std::move(stored));
    }

    // Declared first so it is built before the driver that takes its clock. The wall time set in
    // the time test moves this same clock.
    TestSandbox sandbox_{true};
    UiDriver ui_{sandbox_.clock()};
    FakeAddressBook fake_;
    // Declared after the sandbox and the fake book, so it is destroyed before them.
    ContactBackupServer backup_;
    std::shared_ptr<TabBarController> tabs_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<ContactManagerViewController> screen_;
};

// The local book has 3 people and the service holds 5. The first check answer is held back for 3
// seconds, so the counting text can be read before the check's lines replace it.
TEST_F(ContactManagerTest, CountingTextThenTheCheckLines) {
    fake_.add({fake_.person("A", ""), fake_.person("B", ""), fake_.person("C", "")});
    storeBackupOnService(5, "2026-12-01 10:00:00", "");
    backup_.scriptOnce("/mobile/check_contacts",
                       HttpServerReply::json(R"({"result":0,"contactnum":5,"lastbackup":"2026-12-01 10:00:00",)"
                                             R"("lastrenew":""})")
                           .after(3s));
    // The answer waits long enough that a slow, loaded run still sees the screen asking.
    ASSERT_NO_FATAL_FAILURE(open());
    // Title, status and both row labels are all read from the screen as opened by 备份.
    EXPECT_EQ(screen_->title(), "通讯录备份");
    EXPECT_EQ(status(), "本地通讯录 : 3人\r\n网络通讯录 : 正在查询...");
    EXPECT_TRUE(ui_.findLabel("手动备份"));
    EXPECT_TRUE(ui_.findLabel("服务器通讯录完全覆盖至手机"));
    ui_.savePng("counting");
    // The label changes only when the delayed check answer lands. Its lines are: local count,
    // service count, last backup time, last restore time.
    ASSERT_TRUE(waitFor([&] { return status().find("网络通讯录 : 5人") != std::string::npos; }));
    EXPECT_EQ(status(),
              "本地通讯录 : 3人\r\n网络通讯录 : 5人\r\n最近一次备份时间 : 2026-12-01 10:00:00\r\n"
              "最近一次恢复时间 :没有恢复过");
    // A successful check shows no overlay.
    EXPECT_FALSE(overlay());
    ui_.savePng("check_result");
}

// With nothing stored for the account, the status has just two lines: the local count and the
// no-backup text.
TEST_F(ContactManagerTest, NoBackupOnTheService) {
    fake_.add({fake_.person("A", "")});
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status() == "本地通讯录 : 1人\r\n没有备份过"; })) << status();
}

// Cancelling either confirmation sends no request and shows no overlay.
TEST_F(ContactManagerTest, CancellingEitherAlertSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("没有备份过") != std::string::npos; }));
    // The count is taken after the opening check has finished, so only requests from the rows
    // could change it.
    const std::size_t before = backup_.requestCount();
    for (int index : {0, 1}) {
        tapRowAndAnswer(index, platform::localized("qu_xiao"));
        settle();
        EXPECT_EQ(backup_.requestCount(), before);
        EXPECT_FALSE(overlay());
    }
    // Taps are counted even when cancelled: one for 备份 in the list, then one for each row in the
    // order they were tapped.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(),
              (std::vector<std::string>{"ClickBackUpOnTongXunLu", "ClickHandBackUpOnBackUp", "ClickHandRecoverOnBackUp"}));
}

// Both questions read whole in their boxes: no line ends up holding "续？" alone.
TEST_F(ContactManagerTest, EachConfirmationAlertWrapsWithoutALoneLastCharacter) {
    // Each row's alert is checked for its localized title and message and for how its text wraps,
    // then closed before the next row is tapped.
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("没有备份过") != std::string::npos; }));
    // Index 0 gives the backup row's title and message keys, index 1 the restore row's keys.
    const std::pair<const char*, const char*> alerts[] = {{"bei_fen", "bei_fen_phone_to_servers"},
                                                          {"hui_fu", "hui_fu_servers_to_phone"}};
    for (int index : {0, 1}) {
        const auto& [title, message] = alerts[index];
        SCOPED_TRACE(message);
        ASSERT_TRUE(ui_.tap(row(index)));
        ASSERT_TRUE(waitFor([] { return AlertView::visibleAlert() != nullptr; }));
        ui_.advance(1s);  // the alert's entrance
        AlertView& alert = *AlertView::visibleAlert();
        EXPECT_EQ(alert.title(), platform::localized(title));
        EXPECT_EQ(alert.message(), platform::localized(message));
        EXPECT_TRUE(netphone::test::noLoneLastCharacter(alert));
        ui_.savePng(message);
        // The alert is closed with qu_xiao before the other row is tapped.
        ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("qu_xiao"))));
        ui_.advance(400ms);
    }
}

// Access is denied only after the opening check, so that check still ran. After that, neither row
// asks for confirmation or sends anything; each shows its own error overlay.
TEST_F(ContactManagerTest, WithoutAddressBookAccessNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("没有备份过") != std::string::npos; }));
    fake_.setStatus(platform::AddressBookAuthorization::Denied);
    const std::size_t before = backup_.requestCount();
    const std::pair<int, const char*> rows[] = {{0, "backup_error"}, {1, "recover_error"}};
    for (const auto& [index, key] : rows) {
        ASSERT_TRUE(ui_.tap(row(index)));
        // The access check happens before any alert: no confirmation is ever shown.
        EXPECT_FALSE(AlertView::visibleAlert());
        ASSERT_TRUE(overlayShows(ProgressOverlayMode::Error, platform::localized(key))) << key;
        // Driven time for the error overlay to disappear before the next row is tapped.
        ui_.advance(1500ms);
        EXPECT_FALSE(overlay());
    }
    settle();
    EXPECT_EQ(backup_.requestCount(), before);
}

// The wall clock is set to 05:05 UTC, which the phone's zone (UTC+8) shows as 13:05.
TEST_F(ContactManagerTest, ABackupShowsItsTimeInTheCalendarYearAnd24Hours) {
    fake_.add({fake_.person("A", ""), fake_.person("B", "")});
    // 2020-12-28 13:05 in China: a week-based year would say 2021, a 12-hour clock 01.
    sandbox_.clock()->setWallTime(std::chrono::sys_days{std::chrono::year{2020} / 12 / 28} + 5h + 5min);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("没有备份过") != std::string::npos; }));
    // Confirms the backup row with the ji_xu answer.
    tapRowAndAnswer(0, platform::localized("ji_xu"));
    // The success text carries the count that was sent: 2 people from the fake book.
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Success, "备份成功，共备份2个联系人"));
    // The driven clock has moved on by the slide and the alert (seconds, not minutes).
    EXPECT_EQ(status().substr(0, status().size() - std::string("1\r\n最近一次恢复时间 : 没有恢复过").size()),
              "本地通讯录 : 2人\r\n网络通讯录 : 2人\r\n最近一次备份时间 : 2020-12-28 13:05:0")
        << status();
    // After a backup made on this screen, the restore line has a space after the colon. The
    // check-result text in the first test pins the same line with no space after the colon.
    EXPECT_TRUE(status().ends_with("\r\n最近一次恢复时间 : 没有恢复过")) << status();
    // The stored last-backup time reads 05:05, the UTC value, while the label shows 13:05 local.
    // The first 18 characters cover it up to the tens digit of the seconds.
    EXPECT_EQ(CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey).value_or("").substr(0, 18), "2020-12-28 05:05:0");
    // A backup made from this screen is stored with type mjson. The shell's automatic backup
    // stores ajson, as the activation test checks.
    EXPECT_EQ(backup_.stored("10001")->type, "mjson");
    ui_.savePng("backup_success");
    // Driven time for the success overlay to disappear.
    ui_.advance(2500ms);
    EXPECT_FALSE(overlay());
}

// The wrong key is set before opening, so the opening check is already refused and shows the
// service's reason. A manual backup then fails the same way, and nothing is stored.
TEST_F(ContactManagerTest, AWrongKeyShowsTheServiceReason) {
    CommonFunc::SetLocalDataString("not-the-key", "kPublicKey");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Error, "签名验证失败"));
    ui_.advance(1500ms);
    tapRowAndAnswer(0, platform::localized("ji_xu"));
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Error, "签名验证失败"));
    ui_.savePng("refused");
    EXPECT_FALSE(backup_.stored("10001"));
}

// With the service stopped, the opening check fails without any overlay and the status stays on
// the counting text. Only the rows' manual requests show the net_error overlay.
TEST_F(ContactManagerTest, AStoppedServiceShowsTheNetworkErrorForManualRequestsOnly) {
    fake_.add({fake_.person("A", "")});
    backup_.stop();
    ASSERT_NO_FATAL_FAILURE(open());
    settle();
    EXPECT_EQ(status(), "本地通讯录 : 1人\r\n网络通讯录 : 正在查询...");
    EXPECT_FALSE(overlay());
    for (int index : {0, 1}) {
        tapRowAndAnswer(index, platform::localized("ji_xu"));
        ASSERT_TRUE(overlayShows(ProgressOverlayMode::Error, platform::localized("net_error"))) << index;
        ui_.advance(1500ms);
        EXPECT_FALSE(overlay());
    }
}

// The service holds 2 contacts and the book holds 1. After the restore succeeds, a new check runs:
// the local count becomes 2, and the restore line no longer says there was none.
TEST_F(ContactManagerTest, RestoreEndsWithSuccessAndANewCheck) {
    fake_.add({fake_.person("Old", "")});
    storeBackupOnService(2, "2026-12-01 10:00:00", "");
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("网络通讯录 : 2人") != std::string::npos; }));
    tapRowAndAnswer(1, platform::localized("ji_xu"));
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Success, "恢复成功"));
    ASSERT_TRUE(waitFor([&] { return status().find("本地通讯录 : 2人\r\n网络通讯录 : 2人") == 0; })) << status();
    EXPECT_EQ(status().find("最近一次恢复时间 :没有恢复过"), std::string::npos) << status();
    // A fresh address book handle reads what the restore saved.
    EXPECT_EQ(platform::AddressBook::create()->personCount(), 2u);
    ui_.savePng("restored");
}

// Every renew answer is an empty list, and the account has no stored backup. Restoring shows the
// bei_fen / never_bei_fen alert instead of an overlay, and the book keeps its one person.
TEST_F(ContactManagerTest, RestoringAnEmptyListShowsTheAlertAndKeepsTheBook) {
    fake_.add({fake_.person("Old", "")});
    backup_.scriptAlways("/mobile/renew_contacts", HttpServerReply::json(R"({"result":0,"contactlist":[]})"));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("没有备份过") != std::string::npos; }));
    tapRowAndAnswer(1, platform::localized("ji_xu"));
    ASSERT_TRUE(waitFor([] { return AlertView::visibleAlert() != nullptr; }));
    ui_.advance(1s);
    EXPECT_EQ(AlertView::visibleAlert()->title(), platform::localized("bei_fen"));
    EXPECT_EQ(AlertView::visibleAlert()->message(), platform::localized("never_bei_fen"));
    EXPECT_FALSE(overlay());
    ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("que_ding"))));
    EXPECT_EQ(platform::AddressBook::create()->personCount(), 1u);
}

// The renew answer is held back for 500ms, so access can be denied after confirming but before the
// answer lands. The save is then refused with recover_error, and the old person stays.
TEST_F(ContactManagerTest, AccessRevokedBeforeTheSaveKeepsTheBook) {
    fake_.add({fake_.person("Old", "")});
    storeBackupOnService(2, "2026-12-01 10:00:00", "");
    backup_.scriptOnce("/mobile/renew_contacts",
                       HttpServerReply::json(R"({"result":0,"contactlist":[{"firstname":"New"}]})").after(500ms));
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitFor([&] { return status().find("网络通讯录 : 2人") != std::string::npos; }));
    tapRowAndAnswer(1, platform::localized("ji_xu"));
    fake_.setStatus(platform::AddressBookAuthorization::Denied);
    ASSERT_TRUE(overlayShows(ProgressOverlayMode::Error, platform::localized("recover_error")));
    // Access is given back only so the book can be read for the checks below.
    fake_.setStatus(platform::AddressBookAuthorization::Authorized);
    const auto people = platform::AddressBook::create()->people();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->firstName, "Old");
}

// The More tab builds the same screen from its class name.
TEST_F(ContactManagerTest, TheMoreTabsBackupRowOpensTheBackupScreen) {
    installBuiltScreens();
    const auto screen = moreTabScreens().makeScreen("ContactManagerViewController");
    EXPECT_TRUE(std::dynamic_pointer_cast<ContactManagerViewController>(screen));
}

// The shell's activation, with automatic backup turned on and the network on WiFi, sends exactly
// one backup. It is type ajson, writes the last-backup time, and shows no overlay anywhere.
TEST_F(ContactManagerTest, ActivationOnWiFiBacksUpOnceWithoutAnOverlay) {
    // A second server answers the app's general API at kServerAddress. The backup itself still
    // goes to backup_.
    operator_sim::HttpApiServer api;
    ASSERT_TRUE(api.start());
    CommonFunc::SetLocalDataString(api.baseUrl(), "kServerAddress");
    CommonFunc::SetLocalDataBoolen(true, auto_backup::kEnabledKey);
    fake_.add({fake_.person("A", "")});
    installBuiltScreens();
    // Host callbacks that do nothing and answer false, so activation drives only the backup path.
    const ServerConfigure::Host host{[] {}, [](int) {}, [] {}, [] { return false; }, [](bool) {}, [] { return false; }};
    {
        // Scoped so that this first configure is destroyed before the requests are counted.
        ServerConfigure configure{host};
        configure.initActiveSetting();
        // The last-backup time key is written once the automatic backup is done. settle then lets
        // any further request arrive before counting.
        ASSERT_TRUE(waitFor([&] { return CommonFunc::GetLocalDataString(auto_backup::kLastTimeKey).has_value(); }));
        settle();
    }
    // Exactly one request reached the backup service during activation.
    ASSERT_EQ(backup_.requestCount(), 1u);
    EXPECT_EQ(backup_.requests()[0].request.formValue("type"), "ajson");
    EXPECT_EQ(backup_.stored("10001")->type, "ajson");
    EXPECT_FALSE(ui_.findType<ProgressOverlay>());

    // Not due again the next time; nor on a cellular network.
    ServerConfigure again{host};
    again.initActiveSetting();
    // The time key is cleared so that on the next try only the cellular network stands in the way
    // of a backup.
    CommonFunc::SetLocalDataString(std::nullopt, auto_backup::kLastTimeKey);
    platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(platform::NetworkType::Other));
    again.initActiveSetting();
    settle();
    EXPECT_EQ(backup_.requestCount(), 1u);
    // The client is reset before the API server stops, so no transfer is left pointing at it.
    platform::HttpClient::resetShared();
    api.stop();
}

}  // namespace
