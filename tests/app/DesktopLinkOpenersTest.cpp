// The program's openers in the running shell, with a stand-in for the desktop's browser
// (Qt's URL handlers, which take an address before the desktop would): a link tapped in a
// system message hands its exact address to it; a store address (the rating page a push opens,
// the update prompt's pages) reaches it as the store's web page over https; a telephone address
// finds no opener, so a message's number is plain text and the call path for a device that
// cannot call runs; a file address never opens, from a message or asked for directly.
#include "tests/app/AppTestFixture.h"

#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/AppStoreHost.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/BuiltScreens.h"
#include "app/DesktopLinkOpeners.h"
#include "app/UpdatePrompt.h"
#include "dial/call/CallWrapper.h"
#include "more/MessageViewController.h"
#include "more/MoreViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/NavigationController.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;

// Stands in for the desktop's browser: keeps every address the desktop is asked to open.
class StandInBrowser : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

constexpr const char* kBrowserSchemes[] = {"http", "https", "itms-apps", "file", "tel"};

class DesktopLinkOpenersTest : public AppTest {
protected:
    void SetUp() override {
        installBuiltScreens();
        markFirstRunDone();
        storeCredentials(std::string("10001"), std::string("123456"));
        registerDesktopLinkOpeners();
        // Every scheme goes to the stand-in, so one the program must not open would show there.
        for (const char* scheme : kBrowserSchemes) QDesktopServices::setUrlHandler(scheme, &browser, "open");
    }
    void TearDown() override {
        for (const char* scheme : kBrowserSchemes) QDesktopServices::unsetUrlHandler(scheme);
        MoreViewController::resetShare();
        DB_SystemMessage::resetInstance();
        CallWrapper::setShared(nullptr);
    }

    DalmoClientAppDelegate& openMore() {
        auto& app = launch();
        app.setSelectedTab(4);
        ui.advance(500ms);
        return app;
    }

    // The text label of the only bubble of the message centre.
    AttributedLabel* bubble() {
        for (AttributedLabel* label : ui.allOfType<AttributedLabel>())
            if (label->isVisible()) return label;
        return nullptr;
    }

    StandInBrowser browser;
};

TEST_F(DesktopLinkOpenersTest, AMessageLinkReachesTheBrowserAsItStands) {
    const std::string page = "http://127.0.0.1:18060/m/offer?id=7&from=msg";
    const std::string secure = "https://127.0.0.1/pay?amount=100";
    ASSERT_TRUE(DB_SystemMessage::instance().insertData("详情 " + page + " 付款 " + secure + " 本地 file:///etc/passwd",
                                                        "2013-05-01 10:00:00", "链接", "1", "1"));
    auto& app = openMore();
    app.jumpTabBarrForPush(501);
    ui.advance(500ms);
    ASSERT_NE(dynamic_cast<MessageViewController*>(app.tabBarNavigation()->topViewController()), nullptr);
    AttributedLabel* label = bubble();
    ASSERT_NE(label, nullptr);

    ASSERT_TRUE(ui.tapText(*label, page));
    ui.advance(500ms);
    EXPECT_EQ(browser.opened, std::vector<std::string>{page});
    ASSERT_TRUE(ui.tapText(*label, secure));
    ui.advance(500ms);
    EXPECT_EQ(browser.opened, (std::vector<std::string>{page, secure}));
    ASSERT_TRUE(ui.tapText(*label, "file:///etc/passwd"));
    ui.advance(500ms);
    EXPECT_EQ(browser.opened.size(), 2u) << "a file address is never handed on";
}

TEST_F(DesktopLinkOpenersTest, ARatingPushOpensTheStoresReviewPageOverHttps) {
    auto& app = openMore();
    CommonFunc::SetLocalDataString(std::string("460915216"), setting_key::kAppStoreId);
    const std::string host = appStoreHost();
    ASSERT_FALSE(host.empty());
    app.jumpTabBarrForPush(514);
    ui.drain();
    ASSERT_FALSE(Application::shared().openedURLs().empty());
    EXPECT_EQ(Application::shared().openedURLs().back(), MoreViewController::reviewAddress());
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(), "https://" + host +
                                          "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=460915216");
}

TEST_F(DesktopLinkOpenersTest, TheUpdatePromptsStorePagesOpenOverHttps) {
    auto& app = openMore();
    const std::string host = appStoreHost();
    CommonFunc::SetLocalDataString(std::string("460915216"), setting_key::kAppStoreId);
    // The update address names the store's page of the new version.
    CommonFunc::SetLocalDataString(std::string("9.9"), "update_version");
    CommonFunc::SetLocalDataString(std::string("auto"), "update_mandatory");
    CommonFunc::SetLocalDataString("itms-apps://" + host + "/cn/app/id460915216?mt=8", "update_addr");
    app.displayUpdateView();
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("立即更新")));
    ui.advance(500ms);
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.back(), "https://" + host + "/cn/app/id460915216?mt=8");

    // The store-page alert: the application's page on the store's host.
    auto* alert = new AlertView("评分", "去商店看看？", app.updatePrompt(), "取消", {"去看看"});
    alert->setTag(UpdatePrompt::kStorePageAlertTag);
    alert->show();
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("去看看")));
    ui.advance(500ms);
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened.back(), "https://" + host + "/WebObjects/MZStore.woa/wa/viewSoftware?id=460915216");

    // A store address without a host has no web page: nothing opens.
    EXPECT_TRUE(Application::shared().canOpenURL("itms-apps:///messaging-app"));
    EXPECT_FALSE(Application::shared().openURL("itms-apps:///messaging-app"));
    ui.drain();
    EXPECT_EQ(browser.opened.size(), 2u);
}

TEST(StoreWebPage, TheSameHostPathAndQueryOverHttps) {
    struct Row {
        const char* store;
        std::optional<std::string> page;
    } rows[] = {
        {"itms-apps://127.0.0.1:18060/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=7",
         "https://127.0.0.1:18060/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=7"},
        {"ITMS-APPS://store.example/cn/app/id1?mt=8", "https://store.example/cn/app/id1?mt=8"},
        {"itms-apps:///WebObjects/MZStore.woa/wa/viewSoftware?id=7", std::nullopt},
        {"itms-apps:///messaging-app", std::nullopt},
        {"http://127.0.0.1/x", std::nullopt},
        {"itms-apps-x://store.example/", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(storeWebPage(row.store), row.page) << row.store;
}

// A desktop places no calls: a system message's number is plain text there, and a tap on it
// asks nothing; the digits of an address in the same message stay part of that link.
TEST_F(DesktopLinkOpenersTest, AMessagesTelephoneNumberIsPlainTextOnTheDesktop) {
    const std::string page = "http://127.0.0.1:18060/m/offer?id=4008001234";
    ASSERT_TRUE(DB_SystemMessage::instance().insertData("客服热线 4008001234，详情 " + page, "2013-05-01 10:00:00",
                                                        "客服", "1", "1"));
    auto& app = openMore();
    app.jumpTabBarrForPush(501);
    ui.advance(500ms);
    AttributedLabel* label = bubble();
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->links().size(), 1u);
    EXPECT_EQ(label->links().front().url, page);
    ui.savePng();

    ASSERT_TRUE(ui.tapText(*label, "4008001234"));
    ui.advance(500ms);
    for (AlertView* alert : ui.allOfType<AlertView>()) EXPECT_FALSE(alert->isVisible()) << alert->message();
    EXPECT_TRUE(browser.opened.empty());
    ASSERT_TRUE(ui.tapText(*label, page));
    ui.advance(500ms);
    EXPECT_EQ(browser.opened, std::vector<std::string>{page});
}

TEST_F(DesktopLinkOpenersTest, NoTelephoneOrFileAddressIsOpened) {
    auto& application = Application::shared();
    for (const std::string address : {"tel://10086", "TEL:10086", "file:///etc/passwd", "FILE:/etc/passwd"}) {
        EXPECT_FALSE(application.canOpenURL(address)) << address;
        EXPECT_FALSE(application.openURL(address)) << address;
    }
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_TRUE(application.canOpenURL("HTTPS://127.0.0.1/"));

    // Without a way to call, a plain telephone call says so.
    openMore();
    CallWrapper::share().systemCall("10086");
    ui.advance(500ms);
    AlertView* shown = nullptr;
    for (AlertView* alert : ui.allOfType<AlertView>())
        if (alert->isVisible()) shown = alert;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->message(), platform::localized("call_error"));
    EXPECT_TRUE(browser.opened.empty());
}

}  // namespace

#include "DesktopLinkOpenersTest.moc"
