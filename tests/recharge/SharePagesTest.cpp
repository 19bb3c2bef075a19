// The share-for-credit screen (its alert, its six rows, the one composer it pushes) and the
// share list with the web share composer, whose page address the local operator's social
// service decodes back to the exact text.
#include "recharge/KYShareViewController.h"
#include "recharge/PresentCellView.h"
#include "recharge/PresentCostViewController.h"
#include "recharge/MessagingAppSharing.h"
#include "recharge/ShareViewController.h"
#include "recharge/WeiboListViewController.h"
#include "recharge/BackgroundIconView.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/social/SocialService.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace platform::ui;
using netphone::test::TestSandbox;
using netphone::test::UiDriver;
using operator_sim::SocialService;

// Default limit for waitFor, in milliseconds; network round trips to the local social service are
// awaited with it.
constexpr int kSharePagesTestEngineWaitMs = 30000;
// Stored under kShareInviteSite in SetUp; every built share-for-credit text ends with it, followed
// by a row-specific suffix when a user id is stored.
const std::string kSite = "http://invite.example/x";
const std::string kReferral = "http://ref.example";
// Stored under kShareDownloadSite; ShareViewController::shareText appends it after the built-in
// text and one blank.
const std::string kDownload = "http://dl.example/get";
// Mixes non-ASCII text with characters that carry meaning in a query string (&, =, #, +, %), so
// the page query the social service decodes only matches if the composer escaped the text exactly.
const std::string kOddText = "分享 a&b=c#d+e%f 100%";

// The fixture stands in for the application's messaging-app hand-off: it records what it is handed.
class SharePagesTest : public ::testing::Test, public MessagingAppSharing {
protected:
    // Records each text the screen hands over; tests clear the vector before a tap so that tap's
    // text is the only entry.
    void sendTextContent(const std::string& text) override { sentTexts_.push_back(text); }
    // Counts news hand-offs; the friend row is expected to raise it to exactly 1.
    void sendNewsContent() override { ++newsSent_; }

    void SetUp() override {
        // The shared alert presenter is installed before any screen exists, so alerts raised as a
        // screen appears can be found through AlertView::visibleAlert.
        platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>());
        // The service must be running before its baseUrl is stored below; if it fails to start,
        // the fatal assertion ends the test here.
        ASSERT_TRUE(social_.start());
        // All four share-page keys point at the local social service, so every web composer's page
        // request is recorded by social_ whichever row sent it.
        for (const char* key : {"kSinaSharePage", "kTencentSharePage", "kQZoneSharePage", "kRenrenSharePage"})
            CommonFunc::SetLocalDataString(social_.baseUrl(), key);
        CommonFunc::SetLocalDataString(kSite, "kShareInviteSite");
        CommonFunc::SetLocalDataString(kReferral, "kShareReferralSite");
        CommonFunc::SetLocalDataString(kDownload, "kShareDownloadSite");
        // A plain root controller sits under every pushed screen, so one pushed screen plus one
        // composer makes a stack of 3.
        navigation_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        Window& window = ui_.makeWindow();
        window.setRootViewController(navigation_);
        window.makeKeyAndVisible();
        // Draining lets the window finish appearing before the first push.
        ui_.drain();
    }
    // The navigation stack is released and drained first, so screens tear down while the shared
    // HTTP client and alert presenter still exist; both are cleared afterwards so the next test
    // starts without them.
    void TearDown() override {
        navigation_.reset();
        ui_.drain();
        platform::HttpClient::resetShared();
        platform::AlertPresenter::setShared(nullptr);
    }
    // Moves the driver's clock 400 ms forward, so timed UI work triggered by a push, tap or alert
    // button runs before the next check.
    void settle() { ui_.advance(std::chrono::milliseconds(400)); }
    // Polls the condition, draining UI work before every check; returns false if it never holds
    // within the limit, so callers wrap it in ASSERT_TRUE.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = kSharePagesTestEngineWaitMs) {
        return QTest::qWaitFor(
            [&] {
                ui_.drain();
                return condition();
            },
            milliseconds);
    }
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        // The push is not animated, and settle runs whatever it scheduled; the same typed pointer
        // is returned so the test keeps its handle.
        navigation_->pushViewController(screen, false);
        settle();
        return screen;
    }
    ::testing::AssertionResult tapRow(TableView& table, int row) {
        // The row is scrolled to the middle and drained first, so its cell is on screen when it is
        // fetched and tapped.
        table.scrollToRowAtIndexPath({0, row}, TableViewScrollPosition::Middle, false);
        ui_.drain();
        // Returning the tap's AssertionResult lets the caller's ASSERT_TRUE report which row could
        // not be tapped.
        return ui_.tap(table.cellForRowAtIndexPath({0, row}));
    }
    void pressAlert(const std::string& title) {
        // A failed assertion here leaves only this helper; the calling test carries on with its
        // next line.
        ASSERT_NE(AlertView::visibleAlert(), nullptr);
        ASSERT_TRUE(ui_.tap(ui_.button(title)));
        settle();
    }

    // Declared first, so it is built before the driver and the service and destroyed after them.
    TestSandbox sandbox_{false};
    UiDriver ui_;
    SocialService social_;
    std::shared_ptr<NavigationController> navigation_;
    std::vector<std::string> sentTexts_;
    int newsSent_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Share-for-credit

TEST_F(SharePagesTest, PresentCostShowsItsAlertBeforeAnyTapAndSixRows) {
    // The fixture itself is passed as the messaging-app hand-off, so sentTexts_ and newsSent_ see
    // what the screen sends.
    auto screen = push(std::make_shared<PresentCostViewController>(this));
    // The alert must already be up right after the push, before any tap.
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "分享xr送话费");
    EXPECT_EQ(alert->message(), "使用指定链接分享xr:\n   每1人注册=0.5元话费!\n每1人充值=5元话费!");
    ui_.savePng("alert");
    pressAlert("马上分享");
    EXPECT_EQ(screen->title(), "分享有礼");
    // Exactly six rows in section 0; each is checked below against the titles in order.
    ASSERT_EQ(screen->mainTableView()->numberOfRowsInSection(0), 6);
    const char* titles[] = {"短信邀请", "微信朋友圈", "微信好友", "新浪微博", "腾讯微博", "人人网"};
    for (int row = 0; row < 6; ++row) {
        // A null result means the row is not a PresentCellView at all, which stops the test.
        auto* cell = dynamic_cast<PresentCellView*>(screen->mainTableView()->cellForRowAtIndexPath({0, row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->appNameLabel()->text(), titles[row]);
    }
    ui_.savePng("rows");
    ASSERT_TRUE(tapRow(*screen->mainTableView(), 0));
    settle();
    // Tapping row 0 must leave the screen itself on top of the stack.
    EXPECT_EQ(navigation_->topViewController(), screen.get()) << "the SMS row does nothing";
}

TEST_F(SharePagesTest, PresentCostRowsPrepareTheirTexts) {
    struct Case {
        int row;
        const char* storedKey;
        const char* stored;  // nullptr: none
        const char* userId;  // nullptr: none
        std::string expected;
        int shareType;
        const char* title;
    };
    // The three composer texts differ only in the closing emoticon and end in a comma, because the
    // site link follows directly.
    const std::string sina = "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了[抱抱],";
    const std::string tencent = "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/玫瑰/mg,";
    const std::string renren = "自从用了#XR网络电话#，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/抱抱,";
    // The moments text has no '#' marks and no comma; one blank joins it to the site, two blanks
    // when a user id adds "/q1001".
    const std::string moments = "自从用了XR网络电话，打长途省了好多钱！现在注册就送话费，国内长途低至0.05元/分钟！我和TA都在用，就等你了/玫瑰/mg";
    // A stored text replaces the whole built text, link included; a user id appends a row letter
    // and the id, e.g. row 4 with "1001" ends in kSite + "/t1001". A shareType of 0 marks the
    // messaging-app row.
    const Case cases[] = {
        {3, "share_text_sina_weibo", nullptr, nullptr, sina + kSite, 1, "新浪微博分享"},
        {3, "share_text_sina_weibo", nullptr, "1001", sina + kSite + "/w1001", 1, "新浪微博分享"},
        {3, "share_text_sina_weibo", "存好的新浪", "1001", "存好的新浪", 1, "新浪微博分享"},
        {4, "share_text_tencent_weibo", nullptr, "1001", tencent + kSite + "/t1001", 2, "腾讯微博分享"},
        {4, "share_text_tencent_weibo", "存好的腾讯", nullptr, "存好的腾讯", 2, "腾讯微博分享"},
        {5, "share_text_renren", nullptr, nullptr, renren + kSite, 3, "人人网分享"},
        {5, "share_text_renren", nullptr, "1001", renren + kSite + "/r1001", 3, "人人网分享"},
        {1, "share_text_weixin_quan", nullptr, nullptr, moments + " " + kSite, 0, ""},
        {1, "share_text_weixin_quan", nullptr, "1001", moments + "  " + kSite + "/q1001", 0, ""},
        {1, "share_text_weixin_quan", "存好的朋友圈", "1001", "存好的朋友圈", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.stored ? " stored" : "") + (c.userId ? " user" : ""));
        // A null entry clears the key, so a text stored by an earlier case cannot leak into the
        // next one.
        CommonFunc::SetLocalDataString(c.stored ? std::optional<std::string>(c.stored) : std::nullopt, c.storedKey);
        CommonFunc::SetLocalDataString(c.userId ? std::optional<std::string>(c.userId) : std::nullopt, "zqid");
        // Each case pushes a fresh screen, because the texts are read from stored data at that
        // point.
        auto screen = push(std::make_shared<PresentCostViewController>(this));
        pressAlert("马上分享");
        // Cleared after the alert, so only the row tap's hand-off is compared.
        sentTexts_.clear();
        ASSERT_TRUE(tapRow(*screen->mainTableView(), c.row));
        settle();
        if (c.shareType == 0) {
            EXPECT_EQ(sentTexts_, std::vector<std::string>{c.expected});
        } else {
            // Composer rows push shareVC, whose type 1, 2 or 3, title and prefilled text must
            // match the case.
            EXPECT_EQ(navigation_->topViewController(), screen->shareVC().get());
            EXPECT_EQ(screen->shareVC()->shareType(), c.shareType);
            EXPECT_EQ(screen->shareVC()->title(), c.title);
            EXPECT_EQ(screen->shareVC()->textView()->text(), c.expected);
        }
        // Back to the root, so the next case starts from an empty stack.
        navigation_->popToRootViewController(false);
        ui_.drain();
    }
}

TEST_F(SharePagesTest, PresentCostFriendRowAsksForNewsAndTheComposerIsPushedOnce) {
    auto screen = push(std::make_shared<PresentCostViewController>(this));
    pressAlert("马上分享");
    // Row 2 (friends) sends news content and pushes nothing.
    ASSERT_TRUE(tapRow(*screen->mainTableView(), 2));
    EXPECT_EQ(newsSent_, 1);
    // Rows 3 and 4 are tapped with no settle between them, while the first push is still in
    // progress.
    ASSERT_TRUE(tapRow(*screen->mainTableView(), 3));
    ASSERT_TRUE(tapRow(*screen->mainTableView(), 4));  // during the slide: the composer is on the stack already
    settle();
    // Root, screen and a single composer; a second push would make 4.
    EXPECT_EQ(navigation_->viewControllers().size(), 3u);
    // Type 1 shows that the composer kept is the one from the first tap (row 3), not from row 4.
    EXPECT_EQ(screen->shareVC()->shareType(), 1);
    ui_.savePng("composer");
}

// ---------------------------------------------------------------------------------------------
// Share list and web share composer

TEST_F(SharePagesTest, ShareListHeaderAndFooter) {
    struct Case {
        const char* name;
        platform::Value awards;
        std::string header;
    };
    using D = platform::Value::Dictionary;
    using A = platform::Value::Array;
    // headerText takes the head of the last "weibo_share" entry in award_list; a null list, or a
    // list without such an entry, gives an empty header.
    const Case cases[] = {
        {"none", platform::Value(), ""},
        {"no weibo entry", platform::Value(A{platform::Value(D{{"type", platform::Value("sms")}, {"head", platform::Value("短信")}})}), ""},
        {"last weibo entry", platform::Value(A{platform::Value(D{{"type", platform::Value("weibo_share")}, {"head", platform::Value("第一")}}),
                                                platform::Value(D{{"type", platform::Value("sms")}, {"head", platform::Value("短信")}}),
                                                platform::Value(D{{"type", platform::Value("weibo_share")}, {"head", platform::Value("分享微博送1元")}})}),
         "分享微博送1元"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The award list is stored before each call, because headerText reads stored data on every
        // call.
        CommonFunc::SetLocalDataValue(c.awards, "award_list");
        EXPECT_EQ(WeiboListViewController::headerText(), c.header);
    }
    // The footer reads weibo_award_text; the header keeps the award list from the last case above.
    CommonFunc::SetLocalDataString(std::string("每成功分享一次奖励话费，每天限一次。"), "weibo_award_text");
    auto list = push(std::make_shared<WeiboListViewController>());
    EXPECT_EQ(list->title(), "分享有奖");
    // Labels are looked up by their view names, because the controller exposes no accessor for
    // them.
    auto* header = dynamic_cast<Label*>(ui_.findNamed("weibo.header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "分享微博送1元");
    auto* footer = dynamic_cast<Label*>(ui_.findNamed("weibo.footer"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->text(), "每成功分享一次奖励话费，每天限一次。");
    ui_.savePng("list");
}

TEST_F(SharePagesTest, EachRowOpensItsPageWithTheExactText) {
    struct Case {
        int row;
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        bool confirm;
    };
    // A stored share content replaces the built text; with user id 1001 each row appends its own
    // letter: b, c, d or e.
    CommonFunc::SetLocalDataString(kOddText, "weibo_share_content");
    CommonFunc::SetLocalDataString(std::string("1001"), "zqid");
    const std::string sina = kOddText + "/b1001";
    const std::string tencent = kOddText + "/c1001";
    const std::string qzone = kOddText + "/e1001";
    const std::string renren = kOddText + "/d1001";
    // Row order: 0 Sina, 1 Tencent, 2 Renren, 3 QZone. Only the last two ask for confirmation
    // before opening the page, and only the last three send a referral url.
    const Case cases[] = {
        {0, "/share/share.php", {{"title", sina}}, false},
        {1, "/index.php", {{"c", "share"}, {"a", "index"}, {"url", kReferral + "/c1001"}, {"title", tencent}}, false},
        {2, "/sharer.do", {{"url", kReferral + "/d1001"}, {"title", "Tuvo分享"}, {"content", renren}}, true},
        {3, "/cgi-bin/qzshare/cgi_qzshare_onekey",
         {{"url", kReferral + "/e1001"}, {"title", "Tuvo分享"}, {"desc", qzone}, {"summary", "总结"}}, true},
    };
    auto list = push(std::make_shared<WeiboListViewController>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Counted before the tap, so the wait below sees only the page request this row causes.
        const std::size_t before = social_.sharePages().size();
        ASSERT_TRUE(tapRow(*list->tableView(), c.row));
        settle();
        auto* composer = dynamic_cast<ShareViewController*>(navigation_->topViewController());
        ASSERT_NE(composer, nullptr);
        // Opening the composer puts its text on the general pasteboard.
        EXPECT_EQ(Pasteboard::general().string(), composer->textView()->text());
        ASSERT_TRUE(ui_.tap(ui_.button("分享")));
        settle();
        if (c.confirm) {
            ASSERT_NE(AlertView::visibleAlert(), nullptr);
            pressAlert("确定");
        }
        // The page request reaches the social service asynchronously.
        ASSERT_TRUE(waitFor([&] { return social_.sharePages().size() > before; }));
        const auto page = social_.sharePages().back();
        EXPECT_EQ(page.path, c.path);
        // The query is compared as an ordered list of decoded pairs, so both the parameter order
        // and the exact text, symbols included, must match.
        EXPECT_EQ(page.query, c.query);
        // The composer presents a navigation controller, and its top controller is the web view
        // screen.
        auto* browser = dynamic_cast<WebViewController*>(
            static_cast<NavigationController*>(composer->presentedViewController())->topViewController());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->title(), "网页");
        if (c.row == 0) {
            // Only the first row waits for the page to finish loading before its screenshot.
            ASSERT_TRUE(waitFor([&] { return !browser->webView()->isLoading(); }));
            ui_.savePng("web_share_page");
        }
        ASSERT_TRUE(ui_.tap(ui_.button("返回")));
        settle();
        // "返回" dismisses the presented browser, and nothing is left presented over the composer.
        EXPECT_EQ(composer->presentedViewController(), nullptr);
        // The composer is popped, so the next row is tapped on the list.
        navigation_->popViewController(false);
        ui_.drain();
    }
}

TEST_F(SharePagesTest, CancellingTheConfirmationOpensNothing) {
    auto list = push(std::make_shared<WeiboListViewController>());
    for (int row : {2, 3}) {
        ASSERT_TRUE(tapRow(*list->tableView(), row));
        settle();
        auto* composer = dynamic_cast<ShareViewController*>(navigation_->topViewController());
        ASSERT_NE(composer, nullptr);
        const std::string text = composer->textView()->text();
        ASSERT_TRUE(ui_.tap(ui_.button("分享")));
        settle();
        // The tag tells the confirmation alert apart from any other alert.
        EXPECT_EQ(AlertView::visibleAlert()->tag(), ShareViewController::kConfirmAlertTag);
        ui_.savePng("confirm");
        pressAlert("取消");
        EXPECT_EQ(composer->presentedViewController(), nullptr);
        // Cancelling leaves the composer's text unchanged.
        EXPECT_EQ(composer->textView()->text(), text);
        navigation_->popViewController(false);
        ui_.drain();
    }
    // Neither cancelled row reached the social service.
    EXPECT_TRUE(social_.sharePages().empty());
}

TEST_F(SharePagesTest, WebShareTextsAndTencentTitle) {
    const std::string builtIn = std::string(ShareViewController::kBuiltInText) + " " + kDownload;
    // With an empty user id, shareText returns the built-in text, one blank and the download site,
    // with no suffix.
    EXPECT_EQ(ShareViewController::shareText(0, ""), builtIn) << "no user id: no suffix";
    // Type 3 with id "7" appends "/d7"; an unknown type such as 9 gives an empty text.
    EXPECT_EQ(ShareViewController::shareText(3, "7"), builtIn + "/d7");
    EXPECT_EQ(ShareViewController::shareText(9, "7"), "");
    // The Tencent title ends before the link, with the sentence's trailing blank.
    const std::string address = ShareViewController::shareAddress(1, "7", ShareViewController::shareText(1, "7"));
    const std::string expectedTitle = std::string(ShareViewController::kBuiltInText) + " ";
    // The percent-escaped title, text plus trailing blank, must appear verbatim in the Tencent
    // address.
    EXPECT_NE(address.find("title=" + url_text::percentEscape(expectedTitle)), std::string::npos) << address;
}

TEST_F(SharePagesTest, BackgroundIconView) {
    auto backdrop = std::make_unique<BackgroundIconView>(Rect{0, 0, 320, 480});
    // A grey of 237/255 on every channel.
    EXPECT_EQ(backdrop->backgroundColor(), Color::white(237 / 255.0));
    ASSERT_EQ(backdrop->subviews().size(), 1u);
    // The single 32-point icon is centred horizontally ((320 − 32) / 2 = 144) and sits 20 points
    // below the vertical centre ((480 − 32) / 2 = 224).
    EXPECT_EQ(backdrop->subviews()[0]->frame(), (Rect{144, 244, 32, 32}));
}

}  // namespace
