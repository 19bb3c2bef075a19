// The social share composer: the unit count, the count label and Send per edit, and, against
// the local operator's social service, binding and posting per network through the real
// authorisation pages (the driver's script follows the page's 授权 or 拒绝 link), the results'
// toasts and alerts, and where the tokens are kept.
#include "recharge/KYAuthorizeController.h"
#include "recharge/KYShareViewController.h"
#include "recharge/WaitView.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/kits/social/RenrenAuthorizeViewController.h"
#include "platform/kits/social/TencentOAuth.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/web/WebView.h"
#include "tests/recharge/AuthorisationPage.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/social/SocialService.h"

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace platform::ui;
using netphone::test::TestSandbox;
using netphone::test::UiDriver;
using operator_sim::SocialService;

// Bounds in milliseconds how long waitFor and follow poll before giving up; both share it, so a
// page load and a post round trip to the local social service get the same allowance.
constexpr int kKYShareViewControllerTestEngineWaitMs = 30000;

// The table pins the counting rule: ASCII characters count half and round up (141 'a' gives 70.5,
// so 71; 280 gives 140; 281 gives 141); "a b" gives 2, so a space between words counts; blank text
// gives 0; a Chinese character counts 1; an emoji counts 2.
TEST(KYShareWordCount, Table) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"   \t ", 0},
        {"abc", 2},
        {std::string(141, 'a'), 71},
        {std::string(280, 'a'), 140},
        {std::string(281, 'a'), 141},
        {"分享一下", 4},
        {"\xF0\x9F\x98\x80", 2},  // one emoji: two UTF-16 units
        {"a b", 2},
    };
    // The text is streamed on failure so that SCOPED-less table rows can be told apart.
    for (const auto& [text, count] : cases) EXPECT_EQ(KYShareViewController::wordCount(text), count) << text;
    // 140 Chinese characters count exactly 140, the same total as 280 ASCII characters, so both
    // reach the limit at the same count.
    std::string chinese;
    for (int i = 0; i < 140; ++i) chinese += "中";
    EXPECT_EQ(KYShareViewController::wordCount(chinese), 140);
}

// sinaCode returns the value after "code=" and stops at the first '&' or '#'.
TEST(KYAuthorizeSinaCode, TakesTheValueUpToAmpersandOrHash) {
    EXPECT_EQ(KYAuthorizeController::sinaCode("http://x/cb?code=abc123"), "abc123");
    EXPECT_EQ(KYAuthorizeController::sinaCode("http://x/cb?code=abc&state=1"), "abc");
    EXPECT_EQ(KYAuthorizeController::sinaCode("http://x/cb?code=abc#frag"), "abc");
    // A denial carries no code parameter, and the value of error_code is returned in its place, so
    // a caller receives 21330 rather than an empty string.
    EXPECT_EQ(KYAuthorizeController::sinaCode("http://x/cb?error=access_denied&error_code=21330"), "21330");
}

// Each test starts with a fresh sandbox, a started local social service and a window whose root is
// a navigation controller, and composers are pushed over it.
class KYShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Routes alerts through AlertView, so that visibleAlert and alertTitleOrMessage can see
        // them; TearDown sets the presenter back to null.
        platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>());
        platform::social::Renren::resetShared();
        // The service must be running before its addresses are read on the next lines.
        ASSERT_TRUE(social_.start());
        // The networks' addresses and the callback site are stored before any composer is opened,
        // so each network's requests reach the local service.
        CommonFunc::SetLocalDataString(social_.sinaAddress(), "kSinaWeiboAddress");
        CommonFunc::SetLocalDataString(social_.tencentAddress(), "kTencentWeiboAddress");
        CommonFunc::SetLocalDataString(social_.renrenAddress(), "kRenrenAddress");
        CommonFunc::SetLocalDataString(social_.baseUrl() + SocialService::kCallbackPath, "kMobileSiteAddress");
        root_ = std::make_shared<ViewController>();
        navigation_ = std::make_shared<NavigationController>(root_);
        // The window is made key and drained before the first push, so topViewController starts at
        // root_.
        Window& window = ui_.makeWindow();
        window.setRootViewController(navigation_);
        window.makeKeyAndVisible();
        ui_.drain();
    }
    // The composer and navigation are released and the UI drained before the shared HTTP client,
    // Renren and the presenter are reset, so pending UI work still finds them.
    void TearDown() override {
        composer_.reset();
        navigation_.reset();
        ui_.drain();
        platform::HttpClient::resetShared();
        platform::social::Renren::resetShared();
        platform::AlertPresenter::setShared(nullptr);
    }

    // Each call replaces composer_: type 1 is Sina, 2 is Tencent and anything else is Renren. The
    // default text holds &, =, #, + and %, so a post that arrives equal to it shows the text
    // survived encoding.
    std::shared_ptr<KYShareViewController> open(int type, std::optional<std::string> text = "分享测试 a&b=c#d+e%f") {
        composer_ = std::make_shared<KYShareViewController>();
        composer_->setTitle(type == 1 ? "新浪微博分享" : type == 2 ? "腾讯微博分享" : "人人网分享");
        composer_->setShareType(type);
        composer_->setShareText(std::move(text));
        navigation_->pushViewController(composer_, true);
        settle();
        return composer_;
    }
    // 400 ms of UI time is enough here for a push, a pop or an alert to finish appearing.
    void settle() { ui_.advance(std::chrono::milliseconds(400)); }
    // The UI is drained on every poll, so queued UI work runs between checks; the result is false
    // once the time runs out.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = kKYShareViewControllerTestEngineWaitMs) {
        return QTest::qWaitFor(
            [&] {
                ui_.drain();
                return condition();
            },
            milliseconds);
    }
    ViewController* top() const { return navigation_->topViewController(); }
    // Needs composer_ set by open.
    std::string state() const { return composer_->stateLabel()->text(); }
    void send() { ASSERT_TRUE(ui_.tap(ui_.button("分享"))); }
    // Follows the page's link (授权 "allow" or 拒绝 "deny") once the page has loaded.
    ::testing::AssertionResult follow(WebView* web, const std::string& id) {
        return netphone::test::followAuthorisationLink(ui_, web, id, kKYShareViewControllerTestEngineWaitMs);
    }
    // Null until the composer has shown its first toast, which is why tests wait for it after
    // Send.
    WaitView* toast() const { return dynamic_cast<WaitView*>(composer_->view()->viewWithTag(KYShareViewController::kToastTag)); }
    bool toastShows(const std::string& text) const {
        WaitView* t = toast();
        return t && !t->hidden() && t->label()->text() == text;
    }
    std::string alertTitleOrMessage() const {
        AlertView* alert = AlertView::visibleAlert();
        return alert ? alert->title() + "|" + alert->message() : "<none>";
    }
    // Taps the alert's first button after its appearance has ended; nothing is done when no alert
    // is shown.
    void dismissAlert() {
        settle();
        if (AlertView* alert = AlertView::visibleAlert()) {
            EXPECT_TRUE(ui_.tap(ui_.button(alert->buttonTitleAtIndex(0))));
            settle();
        }
    }
    // Files of the sandbox other than the secret store that hold the text.
    std::vector<std::string> filesHolding(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::Sandbox::current().root())) {
            // rfind at position 0 is a prefix test, so every file whose name starts with "secrets"
            // is skipped.
            if (!entry.is_regular_file() || entry.path().filename().string().rfind("secrets", 0) == 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            if (content.str().find(text) != std::string::npos) found.push_back(entry.path().string());
        }
        return found;
    }
    // Binds Sina through its page.
    void bindSina() {
        send();
        settle();
        auto* page = dynamic_cast<KYAuthorizeController*>(top());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(follow(page->webView(), "allow"));
        ASSERT_TRUE(waitFor([&] { return state() == KYShareViewController::kBound; }));
        settle();
        dismissAlert();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TestSandbox sandbox_{false};
    UiDriver ui_;
    SocialService social_;
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<KYShareViewController> composer_;
};

// The default text counts 4, so the label shows 140 - 4 = 136.
TEST_F(KYShareTest, WithoutAPreparedTextShowsTheDefaultAndItsCount) {
    open(1, std::nullopt);
    EXPECT_EQ(composer_->textView()->text(), "分享一下");
    EXPECT_EQ(composer_->countLabel()->text(), "还可以输入136字");
    EXPECT_EQ(state(), "未绑定");
}

// In each case the typed text is appended: 279 + 1 'a' makes 140 units, leaving 0 (black,
// sendable); 280 + 1 makes 141, one over (red, not sendable); two spaces are blank and show -140
// over (not sendable); "abcd" makes 2 units, leaving 138.
TEST_F(KYShareTest, CountLabelAndSendFollowEachEdit) {
    struct Case {
        std::string prepared;
        std::string typed;
        std::string label;
        bool red;
        bool sendable;
    };
    const Case cases[] = {
        {std::string(279, 'a'), "a", "还可以输入0字", false, true},
        {std::string(280, 'a'), "a", "已经超过1字", true, false},
        {" ", " ", "已经超过-140字", true, false},
        {"abc", "d", "还可以输入138字", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared.substr(0, 5) + "+" + c.typed);
        open(1, c.prepared);
        // The cursor is put at the end so the typed text appends; a byte size is used as the
        // position, which matches only because the prepared texts are ASCII.
        composer_->textView()->setSelectedRange({static_cast<int>(c.prepared.size()), 0});
        ASSERT_TRUE(ui_.typeText(c.typed));
        EXPECT_EQ(composer_->countLabel()->text(), c.label);
        EXPECT_EQ(composer_->countLabel()->textColor(), c.red ? Color::redColor() : Color::blackColor());
        EXPECT_EQ(composer_->sendEnabled(), c.sendable);
        // The composer is popped back to the root so the next open pushes onto a clean stack.
        navigation_->popToRootViewController(false);
        ui_.drain();
    }
}

// 150 Chinese characters leave -10 under the "can still type" wording, and Send stays enabled,
// unlike the over-limit edits above.
TEST_F(KYShareTest, PreparedTextOverTheLimitOpensNegativeAndCanBeSent) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "长";
    open(1, text);
    EXPECT_EQ(composer_->countLabel()->text(), "还可以输入-10字");
    EXPECT_TRUE(composer_->sendEnabled());
    ui_.savePng("over_limit");
}

// For Sina the success text is the alert's title with an empty message; Tencent puts it in the
// message.
TEST_F(KYShareTest, SinaBindsThroughItsPagePostsAndPops) {
    open(1);
    EXPECT_EQ(state(), "未绑定");
    send();
    settle();
    auto* page = dynamic_cast<KYAuthorizeController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "绑定新浪微博");
    ASSERT_TRUE(follow(page->webView(), "allow") ? ::testing::AssertionSuccess() : ::testing::AssertionFailure());
    ui_.savePng("authorisation_page");
    ASSERT_TRUE(waitFor([&] { return state() == "已绑定"; }));
    settle();
    EXPECT_EQ(top(), composer_.get()) << "the page pops once bound";
    EXPECT_EQ(alertTitleOrMessage(), "绑定成功！|");
    dismissAlert();

    send();
    ASSERT_TRUE(waitFor([&] { return !social_.posts().empty(); }));
    ASSERT_TRUE(waitFor([&] { return toast() != nullptr; }));
    EXPECT_EQ(social_.posts()[0].network, SocialService::Network::Sina);
    EXPECT_EQ(social_.posts()[0].text, "分享测试 a&b=c#d+e%f");
    EXPECT_TRUE(toastShows("分享成功!"));
    ui_.savePng("shared");
    // At 990 ms the composer is still on top; by 1390 ms it has popped, which pins the pop to
    // about 1 s after the success toast.
    ui_.advance(std::chrono::milliseconds(990));
    EXPECT_EQ(top(), composer_.get());
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(top(), root_.get()) << "popped 1 s after the success";
    EXPECT_TRUE(filesHolding("sina-token").empty());
}

TEST_F(KYShareTest, SinaDeclinedStaysUnbound) {
    open(1);
    send();
    settle();
    auto* page = dynamic_cast<KYAuthorizeController*>(top());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(follow(page->webView(), "deny"));
    ASSERT_TRUE(waitFor([&] { return top() == composer_.get(); }));
    settle();
    EXPECT_EQ(state(), "未绑定");
    EXPECT_TRUE(social_.posts().empty());
}

// An "already shared" refusal raises an alert, while a server error shows a failure toast that is
// hidden by 2 s without popping the composer; the service records neither post.
TEST_F(KYShareTest, SinaFailuresAlertOrToast) {
    open(1);
    bindSina();
    social_.failNextPost(SocialService::Network::Sina, SocialService::PostFailure::AlreadyShared);
    send();
    ASSERT_TRUE(waitFor([&] { return AlertView::visibleAlert() != nullptr; }));
    EXPECT_EQ(alertTitleOrMessage(), "此内容已分享！|");
    dismissAlert();
    social_.failNextPost(SocialService::Network::Sina, SocialService::PostFailure::ServerError);
    send();
    ASSERT_TRUE(waitFor([&] { return toast() != nullptr; }));
    EXPECT_TRUE(toastShows("分享失败!"));
    ui_.advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(toast()->hidden());
    EXPECT_EQ(top(), composer_.get()) << "a failure does not pop";
    EXPECT_TRUE(social_.posts().empty());
}

// The Tencent token must be in the secret store under kAccessToken, and neither the token nor the
// open id may appear in any other sandbox file.
TEST_F(KYShareTest, TencentBindsKeepsTheTokenSecretAndPosts) {
    open(2);
    EXPECT_EQ(state(), "未绑定");
    send();
    settle();
    auto* page = dynamic_cast<KYAuthorizeController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "绑定腾讯微博");
    ASSERT_TRUE(follow(page->webView(), "allow"));
    ASSERT_TRUE(waitFor([&] { return state() == "已绑定"; }));
    settle();
    EXPECT_EQ(top(), composer_.get());
    EXPECT_EQ(alertTitleOrMessage(), "|绑定成功！");
    dismissAlert();
    EXPECT_TRUE(platform::SecretStore::shared().get(platform::social::TencentOAuth::kAccessToken).has_value());
    EXPECT_TRUE(filesHolding("tencent-token").empty()) << "no token outside the secret store";
    EXPECT_TRUE(filesHolding("OPENID1001").empty());

    send();
    ASSERT_TRUE(waitFor([&] { return toast() != nullptr; }));
    ASSERT_EQ(social_.posts().size(), 1u);
    EXPECT_EQ(social_.posts()[0].network, SocialService::Network::Tencent);
    EXPECT_EQ(social_.posts()[0].text, "分享测试 a&b=c#d+e%f");
    EXPECT_TRUE(toastShows("分享成功!"));
    ui_.advance(std::chrono::milliseconds(1100));
    EXPECT_EQ(top(), root_.get());

    // A new composer opened after the pop reads the stored authorisation and starts bound.
    open(2);
    EXPECT_EQ(state(), "已绑定") << "a later composer sees the stored authorisation";
}

// After a refusal the page stays on top: the test waits until the OAuth object's last call is
// "refused", then pops the page itself.
TEST_F(KYShareTest, TencentRefusedStaysUnbound) {
    open(2);
    send();
    settle();
    auto* page = dynamic_cast<KYAuthorizeController*>(top());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(follow(page->webView(), "deny"));
    ASSERT_TRUE(waitFor([&] { return page->tencentOauth() && !page->tencentOauth()->calls().empty(); }));
    EXPECT_EQ(page->tencentOauth()->calls().back(), "refused");
    navigation_->popViewController(false);
    ui_.drain();
    EXPECT_EQ(state(), "未绑定");
}

// Renren binds through the kit's own authorisation controller rather than KYAuthorizeController.
TEST_F(KYShareTest, RenrenBindsThroughItsKitAndPosts) {
    open(3);
    EXPECT_EQ(state(), "未绑定");
    send();
    settle();
    auto* page = dynamic_cast<platform::social::RenrenAuthorizeViewController*>(top());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(follow(page->webView(), "allow"));
    ASSERT_TRUE(waitFor([&] { return state() == "已绑定"; }));
    settle();
    EXPECT_EQ(top(), composer_.get());
    EXPECT_TRUE(filesHolding("renren-token").empty());

    send();
    ASSERT_TRUE(waitFor([&] { return toast() != nullptr; }));
    ASSERT_EQ(social_.posts().size(), 1u);
    EXPECT_EQ(social_.posts()[0].network, SocialService::Network::Renren);
    EXPECT_EQ(social_.posts()[0].text, "分享测试 a&b=c#d+e%f");
    EXPECT_TRUE(toastShows("分享成功!"));

    // A failure right after a success still shows the failure toast.
    social_.failNextPost(SocialService::Network::Renren, SocialService::PostFailure::ServerError);
    send();
    ASSERT_TRUE(waitFor([&] { return toastShows("分享失败!"); }));
}

// The kit's denial surfaces as an alert with the error code as its title and the description as
// its message.
TEST_F(KYShareTest, RenrenLoginFailureShowsTheErrorCode) {
    open(3);
    send();
    settle();
    auto* page = dynamic_cast<platform::social::RenrenAuthorizeViewController*>(top());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(follow(page->webView(), "deny"));
    ASSERT_TRUE(waitFor([&] { return AlertView::visibleAlert() != nullptr; }));
    EXPECT_EQ(alertTitleOrMessage(), "Error code:20003|user denied");
    settle();
    EXPECT_EQ(state(), "未绑定");
}

// The second display at 1500 ms reuses the same view; it is hidden by 2100 ms, so the first
// display's timer still fires and the second display does not restart it.
TEST_F(KYShareTest, SecondToastReusesTheViewAndTheFirstTimerHidesIt) {
    open(1);
    composer_->waiteView(true);
    ui_.advance(std::chrono::milliseconds(1500));
    composer_->waiteView(false);
    EXPECT_TRUE(toastShows("分享失败!"));
    ui_.advance(std::chrono::milliseconds(600));
    EXPECT_TRUE(toast()->hidden()) << "the first display's timer hides the second";
}

}  // namespace
