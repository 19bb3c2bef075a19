// The check-in page through the window against the local operator: one table of answers
// (first check-in of the day, the second, an answer without a line break, refusals, a missing
// result, a stopped server), each with the labels, the buttons and the request the operator
// recorded; the network checks when the page is shown and when the application comes back;
// the banner's answers; and "赚更多话费" opening the ad wall.
#include "recharge/SignInAdViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/promotion/AdWallViewController.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/PromotionSettings.h"
#include "tests/recharge/EarnCreditFixture.h"
#include "tests/support/ui/ScreenImage.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::EarnCreditFixture;
using operator_sim::HttpServerReply;

// The route the check-in page posts to; requestsTo filters the operator's recorded requests by it.
constexpr char kCheckInRoute[] = "/common_interface/appserver/checkin";
// The gap that holds "0~5" takes as many blanks as the figure is wide in the system font.
constexpr char kInitialHead[] = "在此签到\n您可获得        分钟不等的\n通话时长奖励!\n每天一次签到机会，\n好好把握吧！";

// The fixture provides the server, UI driver, request log, alert helpers and the More tab's
// navigation controller used throughout these tests.
class SignInAdTest : public EarnCreditFixture {
protected:
    // The tab shell is shown before each test, so pages are pushed onto moreNavigation().
    void SetUp() override { showShell(); }

    // Each call builds a new page and keeps it in page_, so the wait lambdas always read the page
    // currently shown.
    std::shared_ptr<SignInAdViewController> open() {
        page_ = std::make_shared<SignInAdViewController>();
        page_->setHidesBottomBarWhenPushed(true);  // pushed over the tab shell, as the More tab does
        push(page_);
        return page_;
    }
    // Replaces the shared reachability with one that always reports the given type; the page asks
    // it when shown and when the application comes back.
    void setNetwork(platform::NetworkType type) {
        platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(type));
    }
    // True once the banner has loaded or at least one banner request has been recorded.
    bool bannerSettled() {
        return waitFor([&] { return page_->bannerView()->loaded() || !requestsTo("/promo/banner").empty(); });
    }

    std::shared_ptr<SignInAdViewController> page_;
};

struct CheckInCase {
    const char* name;
    std::optional<HttpServerReply> scripted;  // none: the operator's own answer
    // When set, the server is stopped after the page is ready but before the tap, so only the
    // check-in request fails.
    bool serverDown = false;
    const char* userId = "10001";
    // What the page shows afterwards.
    const char* head;
    const char* reward;
    const char* firstLine;
    const char* alert;  // nullptr: no alert
    // True when the answer switches the page to its result layout: sign-in button hidden, more
    // button shown, 24-point head.
    bool resultLayout;
};

TEST_F(SignInAdTest, CheckInAnswersTable) {
    // The first two cases share the operator's own answer for user 10001, so the second relies on
    // the first having checked in that day. A result given as text counts by its number ("0",
    // "1"); text without a number is refused with its reason, and a 500 status fails even with
    // result 0.
    const std::vector<CheckInCase> cases = {
        {"first check-in of the day", std::nullopt, false, "10001", "签到成功", "获得3分钟通话时长",
         "您是今天第128位签到的用户", nullptr, true},
        {"second the same day", std::nullopt, false, "10001", "您今天已签到过", "明天再来试试手气吧", "今天已获得3分钟",
         nullptr, true},
        {"1 without a line break",
         HttpServerReply::json(R"({"result":1,"reason":"","sign_result":{"sign_result":"已签到","order":"o","stat":"s"}})"),
         false, "10001", "您今天已签到过", "", "o", nullptr, true},
        {"split at the first line break only",
         HttpServerReply::json(R"({"result":0,"sign_result":{"sign_result":"成功\n3分钟\n明天见","order":"o","stat":"s"}})"),
         false, "10001", "成功", "3分钟\n明天见", "o", nullptr, true},
        {"sign_result not text",
         HttpServerReply::json(R"({"result":0,"sign_result":{"sign_result":5}})"), false, "10001", "签到成功", "", "",
         nullptr, true},
        {"refusal with reason", HttpServerReply::json(R"({"result":5,"reason":"签到活动已结束"})"), false, "10001",
         kInitialHead, "0~5", "", "签到活动已结束", false},
        {"reason null", HttpServerReply::json(R"({"result":5,"reason":null})"), false, "10001", kInitialHead, "0~5", "",
         "系统繁忙，请稍后再试", false},
        {"missing result",
         HttpServerReply::json(R"({"sign_result":{"sign_result":"签到成功\n获得3分钟","order":"o","stat":"s"}})"), false,
         "10001", kInitialHead, "0~5", "", "系统繁忙，请稍后再试", false},
        {"server error page",
         HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html"), false,
         "10001", kInitialHead, "0~5", "", "系统繁忙，请稍后再试", false},
        {"server error saying success",
         HttpServerReply::json(R"({"result":0,"sign_result":{"sign_result":"签到成功\n获得3分钟"}})", 500), false,
         "10001", kInitialHead, "0~5", "", "系统繁忙，请稍后再试", false},
        {"not json", HttpServerReply::text(200, "Service Unavailable"), false, "10001", kInitialHead, "0~5", "",
         "系统繁忙，请稍后再试", false},
        {"result 0 as a text",
         HttpServerReply::json(R"({"result":"0","sign_result":{"sign_result":"签到成功\n获得3分钟","order":"o","stat":"s"}})"),
         false, "10001", "签到成功", "获得3分钟", "o", nullptr, true},
        {"result 1 as a text", HttpServerReply::json(R"({"result":"1","sign_result":{"sign_result":"已签到"}})"), false,
         "10001", "您今天已签到过", "", "", nullptr, true},
        {"a text without a number", HttpServerReply::json(R"({"result":"ok","reason":"格式不对"})"), false, "10001",
         kInitialHead, "0~5", "", "格式不对", false},
        {"a user id holding a quote", std::nullopt, false, "10\"01", "签到成功", "获得3分钟通话时长",
         "您是今天第128位签到的用户", nullptr, true},
        {"server down", std::nullopt, true, "10001", kInitialHead, "0~5", "", nullptr, false},
    };
    for (const CheckInCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommonFunc::SetLocalDataString(std::string(c.userId), "zqid");
        // scriptOnce replaces only the next answer on this route; cases without a script get the
        // operator's own answer.
        if (c.scripted) server_.scriptOnce(kCheckInRoute, *c.scripted);
        open();
        // The page disables the button while it checks the network and the banner, so the tap
        // waits until it is enabled.
        ASSERT_TRUE(waitFor([&] { return page_->signInButton()->enabled(); })) << "enabled with a network";
        // Counted before the tap, so the wait below sees this case's request.
        const std::size_t before = requestsTo(kCheckInRoute).size();
        if (c.serverDown) server_.stop();

        ASSERT_TRUE(ui_.tap(page_->signInButton()));
        if (c.serverDown) {
            // The error overlay is attached to the More navigation's view, not to the page's.
            ASSERT_TRUE(waitFor([&] { return ProgressOverlay::overlayForView(moreNavigation().view()) != nullptr; }));
            ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation().view());
            EXPECT_EQ(overlay->text(), "请检查您的网络后重试");
            EXPECT_EQ(overlay->mode(), ProgressOverlayMode::Error);
            ui_.savePng("server_down");
            // 1100 ms, just past the one second the overlay stays up.
            ui_.advance(1100ms);
            EXPECT_EQ(ProgressOverlay::overlayForView(moreNavigation().view()), nullptr) << "gone after 1 s";
        } else {
            // First the request reaches the operator; then the layout must settle.
            ASSERT_TRUE(waitFor([&] { return requestsTo(kCheckInRoute).size() > before; }));
            // hidden must equal resultLayout, and refusals must also have raised their alert,
            // before the labels are read.
            ASSERT_TRUE(waitFor([&] { return !page_->signInButton()->hidden() == !c.resultLayout && (c.resultLayout || alertMessage()); }));
            const auto sent = requestsTo(kCheckInRoute).back();
            EXPECT_EQ(sent.signature, operator_sim::SignatureStatus::Valid);
            // Parsing without exceptions turns a malformed biz into a discarded value, so the next
            // check fails and prints the raw field. ordered_json keeps the key order for the check
            // below.
            const auto biz = nlohmann::ordered_json::parse(sent.request.formValue("biz").value_or(""), nullptr, false);
            ASSERT_TRUE(biz.is_object()) << sent.request.formValue("biz").value_or("");
            std::vector<std::string> keys;
            for (const auto& item : biz.items()) keys.push_back(item.key());
            // Both the key names and their order are part of the expected request.
            EXPECT_EQ(keys, (std::vector<std::string>{"brandid", "uid", "pwd", "sign_mode", "v", "pv"}));
            EXPECT_EQ(biz["uid"], c.userId);
            EXPECT_EQ(biz["pwd"], operator_sim::md5Hex("123456"));
            EXPECT_EQ(biz["sign_mode"], "normal");
            EXPECT_EQ(biz["brandid"], "vaso");
            EXPECT_EQ(biz["v"], "2.1.0");
            EXPECT_EQ(biz["pv"], "linux");
            // ver is a form field of its own, outside biz.
            EXPECT_EQ(sent.request.formValue("ver"), "1.0");
        }

        EXPECT_EQ(page_->headLabel()->text(), c.head);
        EXPECT_EQ(page_->rewardLabel()->text(), c.reward);
        EXPECT_EQ(page_->firstResultLabel()->text(), c.firstLine);
        EXPECT_EQ(page_->signInButton()->hidden(), c.resultLayout);
        EXPECT_EQ(page_->moreButton()->hidden(), !c.resultLayout);
        // The head font is 24 points in the result layout and 15 otherwise.
        EXPECT_EQ(page_->headLabel()->font().pointSize(), c.resultLayout ? 24 : 15);
        if (c.resultLayout) {
            EXPECT_EQ(page_->headLabel()->frame(), (Rect{50, 50, 200, 25}));
            EXPECT_EQ(page_->secondResultLabel()->frame(), (Rect{40, 132, 150, 38}));
        } else {
            // After a refusal or failure the button stays enabled.
            EXPECT_TRUE(page_->signInButton()->enabled()) << "the user may try again";
        }
        if (c.alert) {
            // Every alert in this table has an empty title.
            ASSERT_EQ(alertMessage(), std::optional<std::string>(c.alert));
            EXPECT_EQ(platform::ui::AlertView::visibleAlert()->title(), "");
            // The case index, from the pointer difference, keeps each alert screenshot's file name
            // distinct.
            ui_.savePng(std::string("alert_") + std::to_string(&c - cases.data()));
            dismissAlert();
        } else {
            EXPECT_EQ(alertMessage(), std::nullopt);
        }
        if (&c == &cases.front()) ui_.savePng("after_first_checkin");
        if (c.serverDown) {
            std::string error;
            // The server is restarted so the next case has one; its error text is printed if it
            // cannot start.
            ASSERT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
        }
        // Each case pops its page, so open() pushes a fresh one.
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

TEST_F(SignInAdTest, LayoutBeforeTheCheckIn) {
    open();
    // Waiting for the banner first means the button has settled and the banner request has been
    // sent.
    ASSERT_TRUE(waitFor([&] { return page_->bannerView()->loaded(); }));
    EXPECT_EQ(page_->title(), "试试手气");
    EXPECT_EQ(page_->headLabel()->text(), kInitialHead);
    EXPECT_EQ(page_->headLabel()->frame(), (Rect{50, 30, 170, 140}));
    EXPECT_EQ(page_->rewardLabel()->text(), "0~5");
    // The reward label sits inside the head label's frame, over the blank in the head's second
    // line.
    EXPECT_EQ(page_->rewardLabel()->frame(), (Rect{105, 72, 35, 17}));
    EXPECT_FALSE(page_->signInButton()->hidden());
    EXPECT_TRUE(page_->signInButton()->enabled());
    EXPECT_TRUE(page_->moreButton()->hidden());
    // On the standard screen; the tall screen's y is checked separately.
    EXPECT_EQ(page_->bannerView()->frame(), (Rect{0, 366, 320, 50}));
    EXPECT_EQ(page_->bannerView()->backgroundColor(), Color::rgb(203, 203, 203));
    EXPECT_EQ(page_->bannerView()->appKey(), "7c30a6dd176365d724babccb");
    EXPECT_EQ(page_->bannerView()->slotId(), "");
    EXPECT_EQ(page_->bannerView()->delegate(), page_.get());
    // The banner holds the page's own shared pointer as its current controller.
    EXPECT_EQ(page_->bannerView()->currentViewController(), page_);
    ASSERT_FALSE(requestsTo("/promo/banner").empty());
    EXPECT_EQ(requestsTo("/promo/banner").back().request.queryValue("key"), "7c30a6dd176365d724babccb");
    ui_.savePng("before");
}

// The rows of device pixels in `rect` (points, on screen) that hold a pixel `ink` accepts,
// grouped into runs; each run as its first and last row in points.
std::vector<std::pair<double, double>> inkRuns(const netphone::test::ScreenImage& shot, const Rect& rect,
                                               const std::function<bool(QColor)>& ink) {
    // Scans down the rectangle one device pixel at a time (step = 1 / scale, e.g. 0.5 point at
    // scale 2); a hit row starts a run or extends the current one, a miss ends it. Hits at 10,
    // 10.5 and 11, a miss at 11.5 and a hit at 12 give (10, 11) and (12, 12).
    std::vector<std::pair<double, double>> runs;
    const double step = 1 / shot.scale();
    bool inRun = false;
    for (double y = rect.y(); y < rect.maxY(); y += step) {
        const bool hit = shot.countPixels({rect.x(), y, rect.width(), step}, ink) > 0;
        if (hit && !inRun) runs.push_back({y, y});
        if (hit) runs.back().second = y;
        inRun = hit;
    }
    return runs;
}

// "0~5" stands in the blank of the head text's second line: its glyphs centred on that line's
// glyphs, as the frames place it, not dropped below it.
TEST_F(SignInAdTest, TheRewardStandsOnTheSecondLineOfTheHeadText) {
    open();
    ASSERT_TRUE(waitFor([&] { return page_->bannerView()->loaded(); }));
    const netphone::test::ScreenImage shot = ui_.screenImage();
    Label& reward = *page_->rewardLabel();
    const Rect rewardOnScreen = reward.convertRect(reward.bounds(), nullptr);
    // Orange is red above 200 with green below 170 and blue below 90; the digits must form one run
    // of rows.
    const auto orange = inkRuns(shot, rewardOnScreen, [](QColor c) { return c.red() > 200 && c.green() < 170 && c.blue() < 90; });
    ASSERT_EQ(orange.size(), 1u) << "one line of orange digits";
    const double rewardMiddle = (orange[0].first + orange[0].second) / 2;

    // "您可获得" (the first 60 points of the line), over the reward's rows and a line around them.
    Label& head = *page_->headLabel();
    const Rect headOnScreen = head.convertRect(head.bounds(), nullptr);
    // A band 60 points wide from the head's left edge, reaching 18 points above and below the
    // reward's rows, so the head line beside it falls inside.
    const Rect band{headOnScreen.x(), rewardOnScreen.y() - 18, 60, rewardOnScreen.height() + 36};
    const auto black = inkRuns(shot, band, [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; });
    const std::pair<double, double>* line = nullptr;
    // The black run containing the reward's middle is taken; if several do, the last one counts.
    for (const auto& run : black) {
        if (run.first <= rewardMiddle && rewardMiddle <= run.second) line = &run;
    }
    ASSERT_NE(line, nullptr) << "no line of the head text runs through the reward's middle";
    const double lineMiddle = (line->first + line->second) / 2;
    // The two middles may differ by at most 2 points.
    EXPECT_NEAR(rewardMiddle, lineMiddle, 2.0) << "reward at " << orange[0].first << "-" << orange[0].second
                                               << ", line at " << line->first << "-" << line->second;
    ui_.savePng("reward_on_its_line");
}

// "0~5" fills the gap between "您可获得" and "分钟不等的" and touches neither, on both screens.
class SignInRewardGapTable : public SignInAdTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SignInRewardGapTable, TheRewardKeepsClearOfTheWordsBesideIt) {
    Screen::main().setTallMode(GetParam());  // the next test's driver puts it back
    open();
    ASSERT_TRUE(waitFor([&] { return page_->bannerView()->loaded(); }));
    const netphone::test::ScreenImage shot = ui_.screenImage();
    Label& reward = *page_->rewardLabel();
    Label& head = *page_->headLabel();
    const Rect rewardOnScreen = reward.convertRect(reward.bounds(), nullptr);
    const Rect headOnScreen = head.convertRect(head.bounds(), nullptr);
    auto orange = [](QColor c) { return c.red() > 200 && c.green() < 170 && c.blue() < 90; };
    auto black = [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    const double top = rewardOnScreen.y();
    const double height = rewardOnScreen.height();
    // The horizontal extent of orange ink in the reward's rows, searched across the head's full
    // width.
    const auto figure = shot.inkExtent({headOnScreen.x(), top, headOnScreen.width(), height}, orange);
    ASSERT_TRUE(figure.found);
    // Three strips over the reward's rows: left of the figure, under it and right of it.
    const auto before = shot.inkExtent({headOnScreen.x(), top, figure.left - headOnScreen.x(), height}, black);
    const auto over = shot.inkExtent({figure.left, top, figure.right - figure.left, height}, black);
    const auto after = shot.inkExtent({figure.right, top, headOnScreen.maxX() - figure.right, height}, black);
    ASSERT_TRUE(before.found && after.found) << "the words on both sides of the figure";
    EXPECT_FALSE(over.found) << "black ink from " << over.left << " to " << over.right << " under the figure";
    // At least one point of clear space on each side of the figure.
    EXPECT_GE(figure.left - before.right, 1.0) << "\"得\" ends at " << before.right << ", the figure starts at "
                                                << figure.left;
    EXPECT_GE(after.left - figure.right, 1.0) << "the figure ends at " << figure.right << ", \"分\" starts at "
                                               << after.left;
    ui_.savePng(GetParam() ? "tall" : "standard");
}

// Instances are named "tall" and "standard", not by their index.
INSTANTIATE_TEST_SUITE_P(Screens, SignInRewardGapTable, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "tall" : "standard"); });

TEST_F(SignInAdTest, TheBannerSitsHigherOnTheShortScreen) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall);
        Screen::main().setTallMode(tall);
        open();
        // The tall screen places the banner 88 points lower (454 against 366).
        EXPECT_EQ(page_->bannerView()->frame(), (Rect{0, tall ? 454.0 : 366.0, 320, 50}));
        moreNavigation().popViewController(false);
        ui_.drain();
    }
    // Restored, so later tests in this suite start on the standard screen.
    Screen::main().setTallMode(false);
}

TEST_F(SignInAdTest, NoNetworkWhenShownDisablesTheButtonUntilTheBannerLoads) {
    setNetwork(platform::NetworkType::None);
    // The banner answers only once the page has appeared and been looked at.
    std::promise<void> bannerAnswers;
    // The banner's answer is held until the promise is fulfilled, so the page is checked without a
    // network before the banner arrives.
    server_.scriptOnce("/promo/banner", HttpServerReply::json(R"({"result":0,"banner":{"text":"广告"}})")
                                            .untilReleased(bannerAnswers.get_future().share()));
    open();
    // With no network, the alert is already up when the push returns.
    EXPECT_EQ(alertMessage(), std::optional<std::string>("网络连接失败，请检查网络后重试"));
    EXPECT_FALSE(page_->signInButton()->enabled());
    ui_.savePng("no_network");
    dismissAlert();
    // Releasing the banner lets it load even though reachability still reports no network.
    bannerAnswers.set_value();
    ASSERT_TRUE(waitFor([&] { return page_->bannerView()->loaded(); }));
    // A loaded banner enables the button without any network change.
    EXPECT_TRUE(page_->signInButton()->enabled()) << "a loaded banner enables the button";
}

TEST_F(SignInAdTest, BannerFailureWithANetworkExplainsAndEnables) {
    // A failing banner while the network is up shows its own message and keeps the button enabled.
    server_.scriptOnce("/promo/banner", HttpServerReply::json(R"({"result":1})", 500));
    open();
    ASSERT_TRUE(waitFor([&] { return alertMessage().has_value(); }));
    EXPECT_EQ(alertMessage(), std::optional<std::string>("广告暂时无法展示，您可以先试试手气！"));
    EXPECT_TRUE(page_->signInButton()->enabled());
    dismissAlert();
}

TEST_F(SignInAdTest, BannerFailureWithoutANetworkDisables) {
    // The banner fails only after the network is gone.
    std::promise<void> bannerAnswers;
    server_.scriptOnce("/promo/banner", HttpServerReply::json(R"({"result":1})", 500)
                                            .untilReleased(bannerAnswers.get_future().share()));
    open();
    // A network is present when shown, so no alert yet.
    EXPECT_EQ(alertMessage(), std::nullopt) << "a network when shown";
    // The network goes away before the held banner failure arrives, so that failure is reported as
    // a network failure.
    setNetwork(platform::NetworkType::None);
    bannerAnswers.set_value();
    ASSERT_TRUE(waitFor([&] { return alertMessage().has_value(); }));
    EXPECT_EQ(alertMessage(), std::optional<std::string>("网络连接失败，请检查网络后重试"));
    EXPECT_FALSE(page_->signInButton()->enabled());
    dismissAlert();
}

TEST_F(SignInAdTest, ComingBackFromTheBackgroundChecksTheNetworkAgain) {
    open();
    ASSERT_TRUE(waitFor([&] { return page_->bannerView()->loaded(); }));
    setNetwork(platform::NetworkType::None);
    // The come-back notification makes the page check reachability again and show the network
    // alert.
    platform::NotificationCenter::defaultCenter().post(SignInAdViewController::kAppActiveFromBack);
    ui_.drain();
    EXPECT_EQ(alertMessage(), std::optional<std::string>("网络连接失败，请检查网络后重试"));
    EXPECT_FALSE(page_->signInButton()->enabled());
    dismissAlert();
    setNetwork(platform::NetworkType::WiFi);
    // After the network returns, the same notification enables the button again.
    platform::NotificationCenter::defaultCenter().post(SignInAdViewController::kAppActiveFromBack);
    ui_.drain();
    EXPECT_TRUE(page_->signInButton()->enabled());
}

TEST_F(SignInAdTest, EarnMoreOpensTheAdWallAfterItsEvent) {
    open();
    ASSERT_TRUE(waitFor([&] { return page_->signInButton()->enabled(); }));
    // Checking in first shows the more button, which the page keeps hidden until an answer
    // arrives.
    ASSERT_TRUE(ui_.tap(page_->signInButton()));
    ASSERT_TRUE(waitFor([&] { return !page_->moreButton()->hidden(); }));
    ASSERT_TRUE(ui_.tap(page_->moreButton()));
    ui_.advance(400ms);
    // Exactly one analytics event is logged before the ad wall is requested.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickAdWall"}));
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/promo/adwall").empty(); }));
    const auto sent = requestsTo("/promo/adwall").front();
    EXPECT_EQ(sent.request.queryValue("key"), "7E5A31C4F29B8D6E");
    EXPECT_EQ(sent.request.queryValue("type"), "iphone");
    EXPECT_EQ(sent.request.queryValue("uid"), "10001");
    auto wall = page_->adWall();
    ASSERT_NE(wall, nullptr) << "shown over the page";
    // The wall's offers arrive asynchronously; three are expected.
    ASSERT_TRUE(waitFor([&] { return wall->offers().size() == 3; }));
    ui_.savePng("ad_wall");
    EXPECT_EQ(wall->title(), "精选应用");
    ASSERT_TRUE(ui_.tap(ui_.button("关闭")));
    ui_.advance(500ms);
    // Closing removes the wall, so its close button can no longer be found.
    EXPECT_EQ(ui_.findButton("关闭"), nullptr) << "the wall is gone";
}

}  // namespace
