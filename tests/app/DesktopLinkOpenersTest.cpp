// The program's openers in the running shell, with a stand-in for the desktop's browser
// (Qt's URL handlers, which take an address before the desktop would): a link tapped in a
// system message and More's review row hand their exact address to it; a telephone address
// finds no opener, so the call path for a device that cannot call runs; a file address
// never opens, from a message or asked for directly.
#include "tests/app/AppTestFixture.h"

#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/BuiltScreens.h"
#include "app/DesktopLinkOpeners.h"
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

TEST_F(DesktopLinkOpenersTest, TheReviewRowHandsTheStoresReviewPageOn) {
    openMore();
    CommonFunc::SetLocalDataString(std::string("460915216"), setting_key::kAppStoreId);
    MoreViewController::share()->DisplayGivePointView();
    ui.drain();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened.front(), MoreViewController::reviewAddress());
    EXPECT_NE(browser.opened.front().find("id=460915216"), std::string::npos);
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
