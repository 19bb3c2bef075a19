// Sharing through the messaging app: page and text shares sent or answered with the
// not-installed alert (whose "下载" opens the install address), the timeline outcome, the
// application's own URL scheme, messages the app asks to show, and answers to its requests.
#include "app/MessagingShare.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Application.h"
#include "tests/app/AppTestFixture.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using platform::MessagingAppKit;
using platform::MessagingRequest;
using platform::MessagingResponse;
using platform::ui::AlertView;
using platform::ui::Application;

// Stored as the mobile site address. A page share's URL is this plus "/x" and the user id, an
// answer's is this plus "/a" and the id, and with no id stored it is the bare site.
constexpr char kMessagingShareTestSite[] = "http://m.netphone.test";
// The install address given to the kit; only the "下载" button of the not-installed alert opens it.
constexpr char kInstall[] = "https://install.messaging.test/app";
// The page description used whenever the stored share text is absent or empty.
constexpr char kDefaultDescription[] = "国内最先进网络电话，长途低至0.05元！注册就送话费，还有免费显号哦!";

// Launches a logged-in shell and prepares the messaging kit and the URL openers, so shares can be
// sent and URLs opened within the test.
class MessagingShareTest : public AppTest {
protected:
    // The run marker and credentials must be stored before launch. The kit registers its app id
    // during launch, so pumpUntil waits for that before any share is sent.
    DalmoClientAppDelegate& launchShell() {
        markFirstRunDone();
        storeCredentials("8001", "pw");
        auto& app = launch();
        EXPECT_TRUE(pumpUntil([] { return MessagingAppKit::shared().registeredAppId().has_value(); }))
            << "registered at launch";
        CommonFunc::SetLocalDataString(std::string(kMessagingShareTestSite), MessagingShare::kMobileSiteAddress);
        MessagingAppKit::shared().setInstallUrl(kInstall);
        // Openers for http and https report success, so opening the install address succeeds and
        // shows up in openedURLs.
        for (const char* scheme : {"http", "https"})
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        return app;
    }
    // Alerts fade in, so 400 ms of simulated time pass before the visible alert is read. Returns
    // nullptr when none is shown.
    AlertView* shownAlert() {
        ui.advance(400ms);  // it fades in
        return AlertView::visibleAlert();
    }
    // Dismisses any visible alert through button 0 without animation, then waits out the fade.
    // With no alert it only waits.
    void closeAlert() {
        if (AlertView* alert = AlertView::visibleAlert()) alert->dismissWithClickedButtonIndex(0, false);
        ui.advance(400ms);
    }
};

// With the app installed, a page share uses scene 0 and a text share scene 1. The delegate's scene
// keeps the last value used.
TEST_F(MessagingShareTest, InstalledAppGetsThePageOrTheText) {
    auto& app = launchShell();
    app.sendNewsContent();
    EXPECT_EQ(app.scene(), 0);
    app.sendTextContent("邀请你用网络电话 & 100% 免费");
    EXPECT_EQ(app.scene(), 1);

    // sentRequests lists in send order, so index 0 is the page and index 1 the text.
    const auto sent = MessagingAppKit::shared().sentRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].bText);
    EXPECT_EQ(sent[0].scene, 0);
    EXPECT_EQ(sent[0].message.title, "Tuvo网络电话");
    EXPECT_EQ(sent[0].message.description, kDefaultDescription);
    // The user id 8001 stored by launchShell follows "/x" in the page address.
    EXPECT_EQ(sent[0].message.webpageUrl, std::string(kMessagingShareTestSite) + "/x8001");
    EXPECT_EQ(sent[0].message.thumbnailName, "apps.jpg");
    EXPECT_FALSE(sent[0].message.thumbnailData.empty()) << "the bundle's picture";
    EXPECT_TRUE(sent[1].bText);
    EXPECT_EQ(sent[1].scene, 1);
    EXPECT_EQ(sent[1].text, "邀请你用网络电话 & 100% 免费");
    // An installed app receives the request directly, so no alert appears.
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

// A stored share text becomes the page description. An empty text falls back to the default, and
// an empty user id leaves the bare site address.
TEST_F(MessagingShareTest, TheStoredShareTextAndTheUserIdShapeThePage) {
    auto& app = launchShell();
    CommonFunc::SetLocalDataString(std::string("快来一起打电话"), "share_text_weixin");
    app.sendNewsContent();
    // Empty strings are stored rather than keys removed, so the fallbacks here are triggered by
    // emptiness.
    CommonFunc::SetLocalDataString(std::string(), "share_text_weixin");
    CommonFunc::SetLocalDataString(std::string(), setting_key::zqid);
    app.sendNewsContent();

    const auto sent = MessagingAppKit::shared().sentRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].message.description, "快来一起打电话");
    EXPECT_EQ(sent[1].message.description, kDefaultDescription) << "an empty text is not a description";
    EXPECT_EQ(sent[1].message.webpageUrl, kMessagingShareTestSite) << "no user id: the bare site";
}

// One not-installed row: page or text share, the expected alert tag (111 for a page, 110 for
// text), the index of the tapped button, and whether that tap opens the install address.
struct NotInstalledCase {
    const char* name;
    bool page;
    int tag;
    int button;
    bool opensInstall;
};

// Combines the shell setup with the not-installed rows.
class NotInstalledTable : public MessagingShareTest, public ::testing::WithParamInterface<NotInstalledCase> {};

TEST_P(NotInstalledTable, TheAlertOffersTheDownloadAndSendsNothing) {
    const auto& c = GetParam();
    auto& app = launchShell();
    // With the app marked as not installed, each share shows the alert instead of sending a
    // request.
    MessagingAppKit::shared().setAppInstalled(false);
    // URLs may already have been opened during launch, so only those opened after this point are
    // counted.
    const std::size_t openedBefore = Application::shared().openedURLs().size();
    // The conditional expression is used as a statement to pick the share kind.
    c.page ? app.sendNewsContent() : app.sendTextContent("文字");

    AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), c.tag);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "您还没有安装微信，请先下载。");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "下载");
    if (c.page && c.button == 1) ui.savePng();
    // The button is looked up by its title at the row's index: 0 is "取消" and 1 is "下载".
    ASSERT_TRUE(ui.tap(ui.button(alert->buttonTitleAtIndex(c.button))));
    ui.advance(500ms);

    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    // Neither button sends the share; "下载" only opens the install address.
    EXPECT_TRUE(MessagingAppKit::shared().sentRequests().empty());
    const auto& opened = Application::shared().openedURLs();
    // Download rows add exactly one URL, the install address. Cancel rows add none.
    if (c.opensInstall) {
        ASSERT_EQ(opened.size(), openedBefore + 1);
        EXPECT_EQ(opened.back(), kInstall);
    } else {
        EXPECT_EQ(opened.size(), openedBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, NotInstalledTable,
                         ::testing::Values(NotInstalledCase{"page_download", true, 111, 1, true},
                                           NotInstalledCase{"page_cancel", true, 111, 0, false},
                                           NotInstalledCase{"text_download", false, 110, 1, true},
                                           NotInstalledCase{"text_cancel", false, 110, 0, false}),
                         netphone::test::RowName{});

// Each row shares, returns through the kit with a response and checks the alert. Only a
// send-message response after the text share shows one: "分享成功" for code 0, "分享失败" for -2.
TEST_F(MessagingShareTest, OnlyATimelineShareReportsItsOutcome) {
    auto& app = launchShell();
    auto& kit = MessagingAppKit::shared();
    struct Row {
        bool timeline;
        MessagingResponse::Kind kind;
        int errCode;
        // An empty string marks rows that must show no alert.
        const char* shown;  // empty: no alert
    } rows[] = {
        {true, MessagingResponse::Kind::SendMessage, 0, "分享成功"},
        {true, MessagingResponse::Kind::SendMessage, -2, "分享失败"},
        {true, MessagingResponse::Kind::Other, 0, ""},
        {false, MessagingResponse::Kind::SendMessage, 0, ""},
        {false, MessagingResponse::Kind::SendMessage, -2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.timeline ? "timeline " : "chat ") + std::to_string(row.errCode));
        // The timeline rows go through the text share, which sets scene 1. The chat rows go
        // through the page share, which sets scene 0.
        row.timeline ? app.sendTextContent("t") : app.sendNewsContent();
        // returnWithResponse gives the URL that brings the response back; the delegate receives it
        // through openURL.
        const std::string url = kit.returnWithResponse(MessagingResponse{row.kind, row.errCode});
        EXPECT_TRUE(app.openURL(url));
        AlertView* alert = shownAlert();
        if (std::string(row.shown).empty()) {
            EXPECT_EQ(alert, nullptr);
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "分享");
            EXPECT_EQ(alert->message(), row.shown);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        }
        closeAlert();
        // Opening the same return URL a second time fails, so each response is handled once.
        EXPECT_FALSE(app.openURL(url)) << "a return is handled once";
    }
}

// The application's own scheme must match in exact case. A differently cased variant is passed to
// the kit, which refuses it, and so do unrelated schemes and http URLs.
TEST_F(MessagingShareTest, TheOwnSchemeIsAcceptedExactlyAndOtherUrlsGoToTheKit) {
    auto& app = launchShell();
    EXPECT_TRUE(app.openURL("tuVO://safepay/?result=ok"));
    EXPECT_FALSE(app.openURL("tuvo://safepay/?result=ok")) << "another case is the kit's, which does not know it";
    EXPECT_FALSE(app.openURL("tuVOx://a"));
    EXPECT_FALSE(app.openURL("http://127.0.0.1/"));
    const auto appId = MessagingAppKit::shared().registeredAppId().value_or("");
    // A well-formed return URL under the registered app id is still refused when no request waits
    // under that number.
    EXPECT_FALSE(app.openURL(appId + "://return/7")) << "nothing waits under that number";
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

// A show-message request from the messaging app becomes an alert listing title, description, extra
// info and thumbnail size. Format-like markers in the title pass through unchanged.
TEST_F(MessagingShareTest, AMessageTheAppAsksToShowIsShownAsText) {
    auto& app = launchShell();
    MessagingRequest show;
    show.kind = MessagingRequest::Kind::ShowMessage;
    show.message.title = "标题 %@ %d";
    show.message.description = "内容";
    show.message.extInfo = "ext=1";
    // The 1234-byte thumbnail appears in the text only as its byte count.
    show.message.thumbnailData = std::string(1234, 'x');
    ASSERT_TRUE(app.openURL(MessagingAppKit::shared().returnWithRequest(show)));
    AlertView* alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "消息来自微信");
    // The first three lines end with a space before the newline, the thumbnail line does not, and
    // the text ends with two newlines.
    EXPECT_EQ(alert->message(), "标题：标题 %@ %d \n内容：内容 \n附带信息：ext=1 \n缩略图:1234 bytes\n\n");
    closeAlert();

    MessagingRequest get;
    get.kind = MessagingRequest::Kind::GetMessage;
    // A get-message request is accepted by openURL yet shows nothing.
    EXPECT_TRUE(app.openURL(MessagingAppKit::shared().returnWithRequest(get)));
    EXPECT_EQ(shownAlert(), nullptr) << "a get-message request is ignored";
}

// RespNewsContent and RespTextContent answer a request from the messaging app and are recorded as
// responses. The page answer uses "/a" and apps.png where a share uses "/x" and apps.jpg.
TEST_F(MessagingShareTest, AnswersToTheAppsRequestsCarryThePageOrTheText) {
    auto& app = launchShell();
    app.RespNewsContent();
    app.RespTextContent("回复");
    const auto answers = MessagingAppKit::shared().sentResponses();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].bText);
    EXPECT_EQ(answers[0].message.title, "Tuvo网络电话");
    EXPECT_EQ(answers[0].message.description, kDefaultDescription);
    EXPECT_EQ(answers[0].message.thumbnailName, "apps.png");
    EXPECT_EQ(answers[0].message.webpageUrl, std::string(kMessagingShareTestSite) + "/a8001");
    EXPECT_TRUE(answers[1].bText);
    EXPECT_EQ(answers[1].text, "回复");
    // Answers leave the scene at the value 1 the launch set.
    EXPECT_EQ(app.scene(), 1) << "answers are no shares";
}

}  // namespace
