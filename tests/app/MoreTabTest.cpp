// The More tab in the running shell against the local operator: the menu for China and other
// accounts (each row's event, then its screen), the unread count of the message item, the
// version row, the password prompt once per installation, logout end to end (SIP unregister,
// settings and secret gone, login window key, tab 0, no HTTP request), and push targets.
#include "tests/app/AppTestFixture.h"

#include "Common/DB_SystemMessage.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountManagerViewController.h"
#include "account/AccountSettingViewController.h"
#include "account/BindMobileViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginViewController.h"
#include "account/LoginWindow.h"
#include "account/ModifyPWDViewController.h"
#include "account/QueryTheBalanceViewController.h"
#include "app/BuiltScreens.h"
#include "app/CallWiring.h"
#include "app/CustomTabBar.h"
#include "dial/call/CallWrapper.h"
#include "more/AboutTeskViewController.h"
#include "more/CallSetUpViewController.h"
#include "more/CityCodeSettingViewController.h"
#include "more/DisplayPhoneSettingController.h"
#include "more/MessageViewController.h"
#include "app/MoreTabWiring.h"
#include "more/CallEntry.h"
#include "more/NewVersionPrompt.h"
#include "screens/DialNumberReset.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "more/MoreViewController.h"
#include "more/WebsiteViewController.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "recharge/FavourableInfoViewController.h"
#include "recharge/PromoGridViewController.h"
#include "recharge/WalletViewController.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// Every More tab test starts as a later run logged in as 10001, with the built screens installed.
// Teardown drops the shared More controller and clears the shared call wrapper, so the next test
// builds fresh ones.
class MoreTabTest : public AppTest {
protected:
    // installBuiltScreens runs before any launch, so the screens the tab pushes are the types the
    // tests cast to.
    void SetUp() override {
        installBuiltScreens();
        markFirstRunDone();
        storeCredentials(std::string("10001"), std::string("123456"));
    }
    // resetShare drops the shared controller, so the next test does not reuse one built here,
    // perhaps with collaborators a test swapped in through make.
    void TearDown() override {
        MoreViewController::resetShare();
        CallWrapper::setShared(nullptr);
    }

    // Launches and shows the More tab.
    std::shared_ptr<MoreViewController> openMore(const std::string& countryCode = "+86") {
        // The country code and name are stored before launch because the menu's rows depend on
        // them. "+86" pairs with 中国; any other code with 美国.
        CommonFunc::SetLocalDataString(countryCode, "countrycode");
        CommonFunc::SetLocalDataString(std::string(countryCode == "+86" ? "中国" : "美国"), "countryname");
        // Tab 4 is the More tab. 500 ms lets it appear before the shared controller is returned.
        auto& app = launch();
        app.setSelectedTab(4);
        ui.advance(500ms);
        return MoreViewController::share();
    }
    // The shell's navigation stack, whose root is the custom tab bar; pages opened from the More
    // tab are pushed onto it.
    NavigationController& shellStack() { return *DalmoClientAppDelegate::shareAppDelegate()->tabBarNavigation(); }
    ViewController* top() { return shellStack().topViewController(); }
    // Pops to the root without animation and lets the UI settle, so the next tap lands on the
    // menu.
    void backToMenu() {
        shellStack().popToRootViewController(false);
        ui.advance(500ms);
    }

    // Titles are read section by section from the controller's data model, so rows left out for a
    // country are missing from the list.
    std::vector<std::string> menuTitles() {
        std::vector<std::string> titles;
        for (const auto& section : MoreViewController::share()->settingDataModel())
            for (const auto& row : section.getChild()) titles.push_back(row.asText());
        return titles;
    }
    // Scrolls the menu to its end, where the logout button is.
    View* logoutButton() {
        TableView* table = MoreViewController::share()->table();
        table->setContentOffset(Point{0, std::max(0.0, table->contentSize().height - table->frame().height())}, false);
        ui.drain();
        return ui.named("more.logout");
    }
    // Finds the image named "more.newMark" inside the given cell. Returns nullptr when that cell
    // has no mark.
    ImageView* newMarkOf(TableViewCell* cell) {
        for (ImageView* mark : ui.allOfType<ImageView>())
            if (mark->objectName() == "more.newMark" && cell->isAncestorOf(mark)) return mark;
        return nullptr;
    }
};

// --- Menu --------------------------------------------------------------------------------

struct MenuRowCase {
    // The row title to tap, the analytics event it must record, the title of the pushed screen
    // (empty when nothing is pushed) and a check on the pushed controller (null for that case).
    const char* title;
    const char* eventId;
    const char* screenTitle;  // the pushed screen's title; empty: nothing is pushed
    std::function<bool(ViewController*)> isExpected;
};

// Returns a check that passes when the controller's dynamic type is T or derives from it.
template <class T>
std::function<bool(ViewController*)> is() {
    return [](ViewController* c) { return dynamic_cast<T*>(c) != nullptr; };
}
// Accepts any pushed controller, for a row whose screen type is not pinned.
std::function<bool(ViewController*)> anyScreen() {
    return [](ViewController* c) { return c != nullptr; };
}

// A function-local static builds the table once. 推荐应用 pushes a screen titled 精彩推荐, and 版本检测 pushes
// nothing but shows an alert.
const std::vector<MenuRowCase>& menuCases() {
    static const std::vector<MenuRowCase> cases = {
        {"余额查询", "ClickQueryBalanceOnGengDuo", "余额查询", is<QueryTheBalanceViewController>()},
        {"话单查询", "ClickQueryBillOnGengDuo", "话单查询", is<WebsiteViewController>()},
        {"通讯录备份", "ClickBackUpOnGengDuo", "通讯录备份", anyScreen()},
        {"充值赠送", "ClickCZZSOnGengDuo", "充值赠送", is<FavourableInfoViewController>()},
        {"赚话费", "ClickZhuanHFOnGengDuo", "赚话费", is<WalletViewController>()},
        {"设置区号", "ClickSetCityCodeOnGengDuo", "设置区号", is<CityCodeSettingViewController>()},
        {"拨打设置", "ClickCallSetOnGengDuo", "拨打设置", is<CallSetUpViewController>()},
        {"来电显示", "ClickDisplayPhoneOnGengDuo", "来电显示", is<DisplayPhoneSettingController>()},
        {"账号管理", "ClickAccountManageOnGengDuo", "账号管理", is<AccountManagerViewController>()},
        {"推荐应用", "ClickTuiJianYingYongOnGengDuo", "精彩推荐", is<PromoGridViewController>()},
        {"版本检测", "ClickCheckVersionOnGengDuo", "", nullptr},
        {"帮助中心", "ClickHelpOnGengDuo", "帮助中心", is<AboutTeskViewController>()},
    };
    return cases;
}

// For each China row: tap it, check the last analytics event, then either confirm the version
// alert or check the pushed screen and pop back to the menu.
TEST_F(MoreTabTest, EveryRowOfTheChinaMenuCountsItsEventThenOpensItsScreen) {
    auto more = openMore("+86");
    // A China account sees twelve rows; other countries see ten.
    EXPECT_EQ(menuTitles().size(), 12u);
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->title(), "更多");
    ui.savePng("menu_china");
    for (const MenuRowCase& c : menuCases()) {
        SCOPED_TRACE(c.title);
        TableViewCell* cell = moreMenuCell(c.title);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ui.tap(cell));
        ui.advance(500ms);
        // The last event is compared, not mere presence, so each event is tied to the row just
        // tapped.
        ASSERT_FALSE(platform::AnalyticsKit::shared().events().empty());
        EXPECT_EQ(platform::AnalyticsKit::shared().events().back(), c.eventId);
        // The version row leaves the tab bar on top and shows an alert. It is confirmed with
        // que_ding before the next row.
        if (std::string(c.screenTitle).empty()) {
            EXPECT_EQ(top(), DalmoClientAppDelegate::shareAppDelegate()->customTabBar().get());
            AlertView* alert = AlertView::visibleAlert();
            ASSERT_NE(alert, nullptr);
            ASSERT_TRUE(ui.tap(ui.button(platform::localized("que_ding"))));
            ui.advance(500ms);
            continue;
        }
        ASSERT_NE(top(), DalmoClientAppDelegate::shareAppDelegate()->customTabBar().get()) << "nothing pushed";
        EXPECT_EQ(top()->title(), c.screenTitle);
        EXPECT_TRUE(c.isExpected(top()));
        // Any progress overlay a page left on the shell's view is hidden without animation before
        // popping.
        ProgressOverlay::hideForView(shellStack().view(), false);
        backToMenu();
    }
}

// A contact-backup server given at the launch (the program's --contact-backup, as scripts/run
// passes its own operator's) is the one the backup screen asks, not the configured port.
TEST_F(MoreTabTest, TheContactBackupScreenAsksTheServerTheLaunchWasGiven) {
    // The backup server shares the operator's configuration and data set but listens at its own
    // base URL.
    operator_sim::ContactBackupServer backup(server.config(), &server.dataSet());
    ASSERT_TRUE(backup.start());
    // launchOptions must be set before openMore launches, because the backup address is read from
    // the launch.
    launchOptions.contactBackupAddress = backup.baseUrl();
    openMore("+86");
    TableViewCell* cell = moreMenuCell("通讯录备份");
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(ui.tap(cell));
    // Scans the backup server's recorded routes for the contact check; pumpUntil repeats this
    // while the UI runs.
    const auto checked = [&backup] {
        for (const auto& recorded : backup.requests())
            if (recorded.route == "/mobile/check_contacts") return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(checked)) << backup.requestCount() << " requests";
    ProgressOverlay::hideForView(shellStack().view(), false);
    backToMenu();
}

// For "+1" the 拨打设置 and 来电显示 rows are left out, so ten remain.
TEST_F(MoreTabTest, AnAccountOutsideChinaSeesTenRows) {
    openMore("+1");
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"余额查询", "话单查询", "通讯录备份", "充值赠送", "赚话费", "设置区号",
                                                      "账号管理", "推荐应用", "版本检测", "帮助中心"}));
    EXPECT_EQ(moreMenuCell("拨打设置"), nullptr);
    ui.savePng("menu_other_country");
    // Switching back to China brings the rows back at the next appearance.
    PublicFunc::SetAccountCountryCodeAndName("+86", "中国");
    DalmoClientAppDelegate::shareAppDelegate()->setSelectedTab(0);
    DalmoClientAppDelegate::shareAppDelegate()->setSelectedTab(4);
    ui.advance(500ms);
    EXPECT_EQ(menuTitles().size(), 12u);
}

// --- Pages of the account and recharge folders -------------------------------------------

class MorePagesTest : public MoreTabTest {
protected:
    // Taps the menu row and lets its page slide in.
    ViewController* openRow(const std::string& title) {
        // Returns nullptr when the row is missing or the tap fails. Otherwise it returns whatever
        // is on top after 500 ms, which is the tab bar when nothing was pushed.
        TableViewCell* cell = moreMenuCell(title);
        if (!cell) return nullptr;
        if (!ui.tap(cell)) return nullptr;
        ui.advance(500ms);
        return top();
    }
    std::string labelText(const std::string& name) {
        auto* label = dynamic_cast<Label*>(ui.findNamed(name));
        return label ? label->text() : std::string("<none>");
    }
};

// The balance page shows the operator's balance values, and its right bar button opens the tariff
// address taken from the operator's configuration.
TEST_F(MorePagesTest, TheBalanceRowShowsTheOperatorsBalanceAndItsTariffPage) {
    openMore();
    // Coming to the front, the application asks the operator for its configuration, which
    // names the tariff page.
    DalmoClientAppDelegate::shareAppDelegate()->applicationDidBecomeActive();
    ASSERT_TRUE(pumpUntil([] { return CommonFunc::GetLocalDataString("traiff_url_str").has_value(); }));
    auto* balance = dynamic_cast<QueryTheBalanceViewController*>(openRow("余额查询"));
    ASSERT_NE(balance, nullptr);
    // The result table exists only after the operator's answer arrives, so its presence marks the
    // request as done.
    ASSERT_TRUE(pumpUntil([&] { return balance->resultTable() != nullptr; })) << "the operator's answer";
    ui.advance(1500ms);  // the overlay's mark closes
    EXPECT_EQ(labelText("balance.value1"), "12.50 元");
    EXPECT_EQ(labelText("balance.value2"), "3.00 元");
    EXPECT_EQ(labelText("balance.value3"), "2030-12-31");
    ui.savePng("balance");

    // The stored tariff address is read here and must equal both the web screen's address and the
    // operator's "/tariff" page.
    const std::string tariffAddress = CommonFunc::GetLocalDataString("traiff_url_str").value_or("");
    ASSERT_TRUE(ui.tap(ui.named("navbar.right")));
    ui.advance(500ms);
    auto* tariff = dynamic_cast<WebsiteViewController*>(top());
    ASSERT_NE(tariff, nullptr) << "资费说明 opens the web page screen";
    EXPECT_EQ(tariff->title(), "资费说明");
    EXPECT_EQ(tariff->urlString(), tariffAddress);
    EXPECT_EQ(tariffAddress, server.baseUrl() + "/tariff");
    // Waits for the web screen's load timer to disarm before the picture is taken.
    pumpUntil([&] { return !tariff->loadTimerArmed(); });
    ui.advance(500ms);
    ui.savePng("tariff");
    ProgressOverlay::hideForView(shellStack().view(), false);
}

// One account-manager row: a name for traces and pictures, its index path in the manager's table,
// and the title and type the pushed screen must have.
struct ManagerRowCase {
    const char* name;
    IndexPath row;
    const char* screenTitle;
    std::function<bool(ViewController*)> isExpected;
};

// Cells are taken straight from the manager's table by index path. After each, the stack is popped
// back to the manager, not to the menu.
TEST_F(MorePagesTest, TheAccountManagersRowsOpenTheirScreens) {
    const ManagerRowCase cases[] = {
        {"switch", IndexPath{0, 0}, "账号设置", is<AccountSettingViewController>()},
        {"bind", IndexPath{0, 1}, "绑定手机号", is<BindMobileViewController>()},
        {"password_change", IndexPath{1, 0}, "修改密码", is<ModifyPWDViewController>()},
        {"recovery", IndexPath{1, 1}, "忘记密码", is<FindMyPassWordViewController>()},
    };
    openMore();
    auto* manager = dynamic_cast<AccountManagerViewController*>(openRow("账号管理"));
    ASSERT_NE(manager, nullptr);
    ui.savePng("manager");
    for (const ManagerRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TableViewCell* cell = manager->utv()->cellForRowAtIndexPath(c.row);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ui.tap(cell));
        ui.advance(500ms);
        ASSERT_NE(top(), manager) << "nothing pushed";
        EXPECT_TRUE(c.isExpected(top()));
        EXPECT_EQ(top()->title(), c.screenTitle);
        ui.savePng(c.name);
        shellStack().popToViewController(manager, false);
        ui.advance(500ms);
        ASSERT_EQ(top(), manager);
    }
}

// displaySwitchAccountWindow, reached through the call links after the More tab is open, pushes
// the account setting screen.
TEST_F(MorePagesTest, TheCallEntrysSwitchOpensTheAccountSwitch) {
    openMore();
    appCallLinks().displaySwitchAccountWindow();
    ui.advance(500ms);
    EXPECT_NE(dynamic_cast<AccountSettingViewController*>(top()), nullptr);
    EXPECT_EQ(top()->title(), "账号设置");
}

// The offer text is stored before launch. Opening the notice shows it and marks it read, and its
// charge button selects tab 3 and leaves the shell stack at its root.
TEST_F(MorePagesTest, TheRechargeBonusShowsTheOfferAndItsChargeButtonOpensTheRechargeTab) {
    CommonFunc::SetLocalDataString(std::string("充值100元送50元，本月有效"), setting_key::favourable_info);
    openMore();
    auto* notice = dynamic_cast<FavourableInfoViewController*>(openRow("充值赠送"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->label()->text(), "充值100元送50元，本月有效");
    // Opening the page sets favourable_info_read, the flag that decides whether the tab counts the
    // notice.
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    ui.savePng("favourable");
    ASSERT_TRUE(ui.tap(ui.named("favourable.charge")));
    ui.advance(500ms);
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->selectedIndex(), 3);
    EXPECT_EQ(top(), DalmoClientAppDelegate::shareAppDelegate()->customTabBar().get()) << "the stack is at its root";
    ui.savePng("recharge_tab");
}

// --- Message item ------------------------------------------------------------------------

struct UnreadCase {
    // count: unread messages stored before launch. shown: whether the label and mark are visible.
    // fontSize and x: the label's expected point size and horizontal position.
    int count;
    bool shown;
    double fontSize;
    double x;
};

class MoreUnreadTable : public MoreTabTest, public ::testing::WithParamInterface<UnreadCase> {};

// Writes unread rows straight into the store's file: the store itself keeps at most 22, an
// older file may hold more.
void storeUnread(int count) {
    // Up to kMaxMessages rows go through the store itself. Larger counts, such as 150, are written
    // with SQL into the store's file so the stored count can exceed that limit.
    if (count <= DB_SystemMessage::kMaxMessages) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(DB_SystemMessage::instance().insertData("消息" + std::to_string(i), "2026-12-01 10:00:00", "通知",
                                                                std::to_string(1000 + i), "1"));
        return;
    }
    // The unreadMessage call makes the file and its table. resetInstance follows so that the rows
    // written below are read through a fresh store instance.
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 0);  // makes the file and its table
    DB_SystemMessage::resetInstance();
    SqliteDatabase db;
    ASSERT_TRUE(db.open(platform::Sandbox::current().documents() / DB_SystemMessage::kFileName));
    // Each row is unread ('NO') and gets its own msgId from 2000 up, bound as ?1.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(db.execute("INSERT INTO message(msg_text,msg_time,msg_IsRead,msg_title,msg_msgId,msg_Type) "
                               "VALUES('x','2026-12-01 10:00:00','NO','t',?1,1)",
                               static_cast<std::int64_t>(2000 + i)));
}

// The label shows the full count, so 150 reads "150". Counts up to 9 use 13-point text at x 29; 10
// and above use 11-point text at x 27. With 0 the label and mark are hidden.
TEST_P(MoreUnreadTable, TheCountShowsUncappedInItsSizeAndPlace) {
    const UnreadCase& c = GetParam();
    storeUnread(c.count);
    auto more = openMore();
    ASSERT_NE(more->unreadLabel(), nullptr);
    EXPECT_EQ(more->unreadLabel()->isVisible(), c.shown);
    EXPECT_EQ(more->unreadMark()->isVisible(), c.shown);
    if (c.shown) {
        EXPECT_EQ(more->unreadLabel()->text(), std::to_string(c.count));
        EXPECT_EQ(more->unreadLabel()->font().pointSize(), c.fontSize);
        EXPECT_EQ(more->unreadLabel()->frame(), (Rect{c.x, 5, 20, 10}));
    }
    // The application icon badge stays 0 whatever the unread count.
    EXPECT_EQ(platform::ui::Application::shared().applicationIconBadgeNumber(), 0);
    ui.savePng("unread_" + std::to_string(c.count));

    // The message button opens the message centre.
    ASSERT_TRUE(ui.tap(ui.named("more.messageButton")));
    ui.advance(500ms);
    EXPECT_NE(dynamic_cast<MessageViewController*>(top()), nullptr);
}

// The name generator turns each count into "unread" plus the count.
INSTANTIATE_TEST_SUITE_P(Counts, MoreUnreadTable,
                         ::testing::Values(UnreadCase{0, false, 0, 0}, UnreadCase{9, true, 13, 29},
                                           UnreadCase{10, true, 11, 27}, UnreadCase{150, true, 11, 27}),
                         [](const auto& info) { return "unread" + std::to_string(info.param.count); });

// --- The tab's count beside the message item ----------------------------------------------

// The message item counts the unread system messages; the More tab's badge counts what is
// unread behind the tab: those messages and, while it is unread, the recharge-bonus notice
// of the same operator's answer. Each clears as its own page is read.
TEST_F(MoreTabTest, TheTabCountsTheUnreadMessagesAndTheUnreadRechargeBonusNotice) {
    // Launch without opening More first; the test moves between tabs by tapping their named
    // buttons.
    launch();
    // Coming to the front, the application asks for the system messages: the operator's answer
    // holds one message and a recharge-bonus notice not seen before.
    DalmoClientAppDelegate::shareAppDelegate()->applicationDidBecomeActive();
    ASSERT_TRUE(pumpUntil([] {
        return DB_SystemMessage::instance().unreadMessage() == 1 &&
               CommonFunc::GetLocalDataString(setting_key::favourable_info).has_value();
    }));
    // The notice starts unread, so it adds to the tab's count.
    ASSERT_FALSE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    auto tap = [&](const std::string& name) {
        ASSERT_TRUE(ui.tap(ui.named(name)));
        ui.advance(500ms);
    };
    // The badge view for tab 4 is found by tag, and the ancestry check ties the shared count label
    // to that badge.
    View* tabBadge = ui.findTag(CustomTabBar::kBadgeTagBase + 4);
    ASSERT_NE(tabBadge, nullptr);
    Label* tabCount = CustomTabBar::shareCustomTabBar()->testLabel();
    ASSERT_NE(tabCount, nullptr);
    ASSERT_TRUE(tabBadge->isAncestorOf(tabCount));

    // The tab's count is read from tab 2 while More is not showing: 2 is one message plus the
    // unread notice.
    tap("tabshell.tab2");
    EXPECT_TRUE(tabBadge->isVisible());
    EXPECT_EQ(tabCount->text(), "2");
    ui.savePng("tab_counts_message_and_notice");
    tap("tabshell.tab4");
    auto more = MoreViewController::share();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->unreadLabel()->isVisible());
    EXPECT_EQ(more->unreadLabel()->text(), "1");

    // The message read: the item's count goes; the tab still counts the notice.
    tap("more.messageButton");
    ASSERT_NE(dynamic_cast<MessageViewController*>(top()), nullptr);
    backToMenu();
    EXPECT_EQ(DB_SystemMessage::instance().unreadMessage(), 0);
    EXPECT_FALSE(more->unreadLabel()->isVisible());
    EXPECT_FALSE(more->unreadMark()->isVisible());
    tap("tabshell.tab2");
    EXPECT_TRUE(tabBadge->isVisible());
    EXPECT_EQ(tabCount->text(), "1");
    ui.savePng("tab_counts_the_notice");

    // The notice read too: nothing left to count.
    tap("tabshell.tab4");
    // While unread, the notice row carries the new mark. Opening it sets the read flag, after
    // which the tab badge is hidden.
    TableViewCell* notice = moreMenuCell("充值赠送");
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(newMarkOf(notice), nullptr);
    ASSERT_TRUE(ui.tap(notice));
    ui.advance(500ms);
    ASSERT_NE(dynamic_cast<FavourableInfoViewController*>(top()), nullptr);
    backToMenu();
    tap("tabshell.tab2");
    EXPECT_FALSE(tabBadge->isVisible());
}

// --- Version row -------------------------------------------------------------------------

TEST_F(MoreTabTest, VersionRowTable) {
    // Each case stores an announced update version and the running version. The row shows the
    // announced version when one is set and the running one otherwise, and counts as newer only
    // when the announced version compares greater.
    struct Case {
        const char* name;
        std::string update;
        std::string running;
        std::string shown;
        bool newer;
    };
    const Case cases[] = {
        {"newer_by_digit_run", "2.1.10", "2.1.9", "2.1.10", true},
        {"equal", "2.1.9", "2.1.9", "2.1.9", false},
        {"older", "2.1.8", "2.1.9", "2.1.8", false},
        {"none_announced", "", "2.1.9", "2.1.9", false},
    };
    // The More tab the launch shows, its new-version alert counted in place of the delegate's.
    struct CountedPrompt : NewVersionPrompt {
        // Counts the calls to displayUpdateView instead of showing an update view.
        void displayUpdateView() override { ++count; }
        int count = 0;
    } prompt;
    // moreTabCollaborators gives the usual collaborators; only the new-version prompt is swapped.
    // make runs before openMore, so the launch shows this controller.
    const auto app = moreTabCollaborators();
    MoreViewController::make({app.tabs, app.dialNumber, prompt, app.loginWindow, app.callEntry, app.screens});
    int& updates = prompt.count;
    openMore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updates = 0;
        // The keys are written by name, and reloadData rebuilds the rows so they read the new
        // values.
        CommonFunc::SetLocalDataString(c.update, "update_version");
        CommonFunc::SetLocalDataString(c.running, "kVersion");
        MoreViewController::share()->table()->reloadData();
        TableViewCell* cell = moreMenuCell("版本检测");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(static_cast<Label*>(ui.named("more.version"))->text(), c.shown);
        EXPECT_EQ(MoreViewController::share()->bNewVersionFlag(), c.newer);
        EXPECT_EQ(newMarkOf(cell) != nullptr, c.newer);
        ASSERT_TRUE(ui.tap(cell));
        ui.advance(500ms);
        // A newer version calls the prompt exactly once. Otherwise the tap shows the
        // already-latest alert, which is confirmed before the next case.
        EXPECT_EQ(updates, c.newer ? 1 : 0);
        if (!c.newer) {
            AlertView* alert = AlertView::visibleAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), platform::localized("update"));
            EXPECT_EQ(alert->message(), platform::localized("already_latest_version"));
            ui.savePng(c.name);
            ASSERT_TRUE(ui.tap(ui.button(platform::localized("que_ding"))));
            ui.advance(500ms);
        }
    }
    // compareVersions compares part by part as numbers. "2.10" beats "2.9" since 10 > 9, "09"
    // equals "9", and "2.1" is less than "2.1.1" because it lacks the last part.
    EXPECT_EQ(MoreViewController::compareVersions("2.10", "2.9"), 1);
    EXPECT_EQ(MoreViewController::compareVersions("2.1.09", "2.1.9"), 0);
    EXPECT_EQ(MoreViewController::compareVersions("2.1", "2.1.1"), -1);
}

// --- Customer service (no menu row reaches it) -------------------------------------------

TEST_F(MoreTabTest, TheCustomerServiceCallGoesToTheCallEntry) {
    // One recorded startToConnect call. The defaulted == lets the whole list be compared at once.
    struct Placed {
        std::string number, name;
        int type, record;
        bool operator==(const Placed&) const = default;
    };
    // The More tab the launch shows, its calls recorded in place of the call entry's.
    struct RecordedCalls : CallEntry {
        // Records each call instead of connecting it.
        void startToConnect(const std::string& number, const std::string& name, int type, int record) override {
            placed.push_back({number, name, type, record});
        }
        std::vector<Placed> placed;
    } calls;
    const auto app = moreTabCollaborators();
    MoreViewController::make({app.tabs, app.dialNumber, app.newVersion, app.loginWindow, calls, app.screens});
    std::vector<Placed>& placed = calls.placed;
    auto more = openMore();
    // The number is stored after launch, so the calls below read this value.
    CommonFunc::SetLocalDataString(std::string("4008001234"), "customserver_phone");
    more->selectDialMode();
    EXPECT_EQ(platform::AnalyticsKit::shared().events().back(), "ClickCallKeFuOnGengDuo");
    // Argument 2 places a call of type 3 and argument 7 one of type 5. Both go to the stored
    // number under the localized help name, with record -9999.
    more->callCustomerService(2);
    more->callCustomerService(7);
    const std::string name = platform::localized("app_help_phone_name");
    EXPECT_EQ(placed, (std::vector<Placed>{{"4008001234", name, 3, -9999}, {"4008001234", name, 5, -9999}}));
}

// --- Password prompt ---------------------------------------------------------------------

TEST_F(MoreTabTest, ThePasswordPromptShowsOnceAndOpensThePasswordChange) {
    // "first" set to "1" before launch makes the More tab show the change-password prompt when it
    // appears.
    CommonFunc::SetLocalDataString(std::string("1"), "first");
    openMore();
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), MoreViewController::kModifyPasswordAlertTag);
    EXPECT_EQ(alert->message(), "为确保账号安全，请尽快修改密码！");
    ui.savePng("prompt");
    ASSERT_TRUE(ui.tap(ui.button("立即修改")));
    ui.advance(500ms);
    EXPECT_EQ(top()->title(), "修改密码");
    EXPECT_NE(dynamic_cast<ModifyPWDViewController*>(top()), nullptr);
    // Once the prompt has been answered, isFirstInterMore holds "2", the marker that keeps it from
    // showing again.
    EXPECT_EQ(CommonFunc::GetLocalDataString("isFirstInterMore"), "2");
    backToMenu();

    // Not at the next appearance, nor after a later first login on this installation.
    CommonFunc::SetLocalDataString(std::string("1"), "first");
    DalmoClientAppDelegate::shareAppDelegate()->setSelectedTab(0);
    DalmoClientAppDelegate::shareAppDelegate()->setSelectedTab(4);
    ui.advance(500ms);
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    // A controller built anew by moreTab leaves the marker at "2", so the once-per-installation
    // rule holds across instances.
    MoreViewController::resetShare();
    moreTab();
    EXPECT_EQ(CommonFunc::GetLocalDataString("isFirstInterMore"), "2") << "a new instance keeps the marker";
}

// --- Logout ------------------------------------------------------------------------------

class MoreLogoutTest : public MoreTabTest {
protected:
    // Starts a local SIP server on a port the system picks (0) for account 10001, with the
    // registrar's challenge enabled, so a logout can be seen as the binding disappearing.
    void SetUp() override {
        MoreTabTest::SetUp();
        operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
        std::string error;
        ASSERT_TRUE(sip_.start(0, "127.0.0.1", &error)) << error;
        sip_.setAccount("10001@127.0.0.1", "sip-pw");
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        sip_.setRegistrar(registrar);
    }
    // The base teardown runs first, then the SIP server stops.
    void TearDown() override {
        MoreTabTest::TearDown();
        sip_.stop();
    }
    // Waits up to 10 seconds, draining the UI on each check so queued main-thread work keeps
    // running.
    bool pump(const std::function<bool()>& condition) {
        return QTest::qWaitFor([&] {
            ui.drain();
            return condition();
        }, 10000);
    }
    operator_sim::SipServer sip_;
};

// Registers the softphone with the local SIP server, then logs out through the menu. It checks the
// unregister, the cleared keys and secret, the single dial reset, the login window as key window,
// tab 0 and that no HTTP request went out.
TEST_F(MoreLogoutTest, LogoutUnregistersForgetsTheAccountAndOpensTheLoginWindow) {
    // Phone and email are stored so the test can see logout remove them.
    CommonFunc::SetLocalDataString(std::string("13800138000"), "phone");
    CommonFunc::SetLocalDataString(std::string("test@example.com"), "email");
    // The More tab the launch shows, the dial number's reset counted in place of the dial tab's.
    struct CountedReset : DialNumberReset {
        void clearDialNumber() override { ++count; }
        int count = 0;
    } reset;
    const auto app = moreTabCollaborators();
    MoreViewController::make({app.tabs, reset, app.newVersion, app.loginWindow, app.callEntry, app.screens});
    int& cleared = reset.count;
    openMore();
    // The softphone is pointed at the local SIP server's bound port with the test account before
    // registering.
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("127.0.0.1:" + std::to_string(sip_.port()));
    phone.setUserId("10001");
    phone.setUserPwd("sip-pw");
    ASSERT_EQ(phone.sp_register_login(), 0);
    // Registration must complete first; afterwards exactly one binding exists for the account.
    ASSERT_TRUE(pump([&] { return phone.sp_is_registered(); }));
    ASSERT_EQ(sip_.bindings().size(), 1u);
    // The binding's user is kept so the test can wait for that user's bindings to reach 0.
    const std::string user = sip_.bindings().front().user;
    // The operator's HTTP request count before logout, compared two seconds after it.
    const std::size_t httpBefore = server.requestCount();

    ASSERT_TRUE(ui.tap(logoutButton()));
    ui.advance(500ms);
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), MoreViewController::kLogoutAlertTag);
    EXPECT_EQ(alert->message(), platform::localized("zhu_xiao_tips"));
    EXPECT_EQ(platform::AnalyticsKit::shared().events().back(), "ClickLogOutOnGengDuo");
    ui.savePng("logout_alert");
    ASSERT_TRUE(ui.tap(ui.button(platform::localized("que_ding"))));
    ui.advance(500ms);

    // waitForBinding(user, 0, 10s) waits until no binding for that user remains.
    EXPECT_TRUE(sip_.waitForBinding(user, 0, 10s)) << "the registrar saw the unregister";
    for (const char* key : {"phone", "email", "zqid", "zqpsw"}) {
        EXPECT_FALSE(CommonFunc::GetLocalDataString(key)) << key;
    }
    EXPECT_FALSE(platform::SecretStore::shared().get("zqpsw")) << "the password left the secret store";
    EXPECT_EQ(cleared, 1);
    // The key window after logout must be the login window, not the main window. Its registration
    // screen has already pushed the login form.
    Window* key = Application::shared().keyWindow();
    ASSERT_NE(key, nullptr);
    EXPECT_NE(key, DalmoClientAppDelegate::shareAppDelegate()->window());
    auto registration = LoginWindow::registerScreen(key);
    ASSERT_NE(registration, nullptr);
    auto* loginStack = dynamic_cast<NavigationController*>(key->rootViewController());
    ASSERT_NE(loginStack, nullptr);
    EXPECT_NE(dynamic_cast<LoginViewController*>(loginStack->topViewController()), nullptr)
        << "the registration screen has pushed the login form";
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->selectedIndex(), 0);
    ui.savePng("login_window");
    // Two more seconds pass so that a request sent late would still be counted.
    ui.advance(2s);
    EXPECT_EQ(server.requestCount(), httpBefore) << "logout sends no request";
}

// Choosing qu_xiao in the logout alert keeps the credentials, the main window as key and tab 4
// selected.
TEST_F(MoreLogoutTest, CancellingTheLogoutChangesNothing) {
    openMore();
    ASSERT_TRUE(ui.tap(logoutButton()));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button(platform::localized("qu_xiao"))));
    ui.advance(500ms);
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqid"), "10001");
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqpsw"), "123456");
    EXPECT_EQ(Application::shared().keyWindow(), DalmoClientAppDelegate::shareAppDelegate()->window());
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->selectedIndex(), 4);
}

// Logging out without a registration sends no datagram to the SIP server at all.
TEST_F(MoreLogoutTest, WithoutARegistrationNoUnregisterIsSent) {
    openMore();
    ASSERT_FALSE(SoftPhoneController::share().sp_is_registered());
    MoreViewController::share()->onLogOut();
    ui.advance(500ms);
    // A real 300 ms wait gives any datagram time to reach the server before the count is read.
    QTest::qWait(300);
    EXPECT_TRUE(sip_.bindings().empty());
    EXPECT_EQ(sip_.datagrams().size(), 0u) << "nothing went to the registrar";
}

// --- Push targets ------------------------------------------------------------------------

struct PushCase {
    // target: the push target number. country: the country code stored before launch. screenTitle:
    // the expected top screen title.
    int target;
    const char* country;
    const char* screenTitle;  // empty: the tab only
};

class MorePushTable : public MoreTabTest, public ::testing::WithParamInterface<PushCase> {};

// Starts on tab 1, so the jump itself has to select tab 4 before opening the target's page.
TEST_P(MorePushTable, TheTargetOpensItsPageOnTabFour) {
    const PushCase& c = GetParam();
    auto more = openMore(c.country);
    auto& app = *DalmoClientAppDelegate::shareAppDelegate();
    app.setSelectedTab(1);
    ui.advance(500ms);
    app.jumpTabBarrForPush(c.target);
    ui.advance(500ms);
    EXPECT_EQ(app.customTabBar()->selectedIndex(), 4);
    if (std::string(c.screenTitle).empty()) {
        EXPECT_EQ(top(), app.customTabBar().get());
    } else {
        ASSERT_NE(top(), app.customTabBar().get());
        EXPECT_EQ(top()->title(), c.screenTitle);
    }
    ProgressOverlay::hideForView(shellStack().view(), false);
    // Target 514 pushes nothing; it opens the review address through the application.
    if (c.target == 514) {
        const auto opened = Application::shared().openedURLs();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(opened.back(), MoreViewController::reviewAddress());
        EXPECT_NE(opened.back().find("itms-apps://"), std::string::npos);
    }
}

// 506 and 511 are also given for "+1": their pages open there although that menu leaves those rows
// out.
INSTANTIATE_TEST_SUITE_P(
    Targets, MorePushTable,
    ::testing::Values(PushCase{500, "+86", ""}, PushCase{501, "+86", "消息中心"}, PushCase{502, "+86", "赚话费"},
                      PushCase{503, "+86", "通讯录备份"}, PushCase{504, "+86", "余额查询"},
                      PushCase{505, "+86", "话单查询"}, PushCase{506, "+86", "拨打设置"},
                      PushCase{506, "+1", "拨打设置"}, PushCase{507, "+86", "账号管理"},
                      PushCase{510, "+86", "账号管理"}, PushCase{511, "+86", "来电显示"},
                      PushCase{511, "+1", "来电显示"}, PushCase{512, "+86", "资费说明"},
                      PushCase{513, "+86", "帮助中心"}, PushCase{514, "+86", ""},
                      PushCase{515, "+86", "充值赠送"}),
    [](const auto& info) {
        // Names each row by target and country, such as 506_china and 506_other, so repeated
        // targets get distinct names.
        return std::to_string(info.param.target) + (std::string(info.param.country) == "+86" ? "_china" : "_other");
    });

}  // namespace
