// The web page screen with the local operator's mobile web site: the call-bill auto-login
// address the menu builds (checked against one the test computes and against the site), the
// overlay going at the first finished load, no network, a page that never answers, a site
// that refuses the connection (the page stays empty), and a screen popped while it waits or
// after its page loaded (the engine's view goes with it). Then the tariff page the default configuration names.
#include "more/MoreViewController.h"
#include "more/WebsiteViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ProgressOverlay.h"
#include "tests/more/MoreScreenFixture.h"
#include "tests/support/LoopbackPorts.h"
#include "tools/operator_sim/http/MobileSite.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;

// Real time the engine may take for a local page (it starts its helper processes first).
constexpr int kEngineWaitMs = 30000;

class WebsiteTest : public MoreScreenFixture {
protected:
    void SetUp() override {
        CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
        CommonFunc::SetLocalDataString(std::string("123456"), "zqpsw");
        CommonFunc::SetLocalDataString(server_.baseUrl(), "kMobileSiteAddress");
        showShell();
    }

    void open(const std::string& address, const std::string& title) {
        screen_ = std::make_shared<WebsiteViewController>(address, title);
        push(screen_);
    }
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(moreNavigation().view()); }
    bool shown() { return moreNavigation().topViewController() == screen_.get(); }

    std::shared_ptr<WebsiteViewController> screen_;
};

TEST_F(WebsiteTest, TheCallBillAddressIsTheOneTheSiteAccepts) {
    // Computed here from the parts: base64 of the target page, then the key over the three.
    const std::string pwd = operator_sim::md5Hex("123456");
    const std::string target = "aW5kZXgucGhwP2hpc3RvcnkvaW5kZXgvZmxhZy8xMjI=";
    const std::string expected = server_.baseUrl() + "/index.php?autoLogin/index/userId/10001/pwd/" + pwd +
                                 "/targetUrl/" + target + "/key/" + operator_sim::md5Hex("10001" + pwd + target);
    const std::string address = MoreViewController::callBillAddress();
    EXPECT_EQ(address, expected);

    open(address, "话单查询");
    EXPECT_EQ(screen_->title(), "话单查询");
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->text(), "请稍候");
    EXPECT_TRUE(screen_->loadTimerArmed());
    ui_.savePng("loading");

    ASSERT_TRUE(waitFor([&] { return overlay() == nullptr; }, kEngineWaitMs)) << "the overlay goes at the first finished load";
    EXPECT_FALSE(screen_->loadTimerArmed());
    ASSERT_GE(server_.requestCount(), 1u);
    const auto request = server_.requests().front().request;
    EXPECT_EQ(request.path, "/index.php");
    EXPECT_EQ(operator_sim::MobileSite::checkAutoLogin(request.rawQuery, server_.dataSet().account()), "");
    EXPECT_TRUE(waitFor([&] { return screen_->websiteView()->title() == "话单查询"; }, kEngineWaitMs));
    ui_.savePng("loaded");

    // The bill reads as a table: headings over the columns, each call's time, number, length
    // and cost in cells of their own that stand apart, the whole within the screen's width.
    std::string layout;
    screen_->websiteView()->evaluateJavaScript(
        "(function(){var out=[];var rows=document.querySelectorAll('tr');"
        "for(var i=0;i<rows.length;i++){var cells=rows[i].children;var line=[];"
        "for(var j=0;j<cells.length;j++){var r=cells[j].getBoundingClientRect();"
        "line.push(cells[j].innerText.replace(/\\n/g,' ')+'@'+Math.round(r.left)+'-'+Math.round(r.right));}"
        "out.push(line.join('|'));}"
        "out.push('width '+document.documentElement.scrollWidth+'/'+document.documentElement.clientWidth);"
        "return out.join('\\n');})()",
        [&](const std::string& result) { layout = result; });
    ASSERT_TRUE(waitFor([&] { return !layout.empty(); }, kEngineWaitMs));
    std::vector<std::vector<std::pair<std::string, std::pair<int, int>>>> rows;
    std::string width;
    std::istringstream lines(layout);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("width ", 0) == 0) {
            width = line.substr(6);
            continue;
        }
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '|');) {
            const auto at = cell.rfind('@');
            const auto dash = cell.find('-', at);
            rows.back().push_back({cell.substr(0, at), {std::stoi(cell.substr(at + 1, dash - at - 1)),
                                                        std::stoi(cell.substr(dash + 1))}});
        }
    }
    ASSERT_EQ(rows.size(), 2u) << layout;
    const std::vector<std::string> headings{"时间", "号码", "时长", "费用"};
    const std::vector<std::string> call{"2026-12-01 10:00", "13800000000", "3分钟", "0.30元"};
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(rows[row].size(), 4u) << layout;
        for (std::size_t column = 0; column < 4; ++column) {
            EXPECT_EQ(rows[row][column].first, (row == 0 ? headings : call)[column]) << layout;
            if (column > 0) EXPECT_GE(rows[row][column].second.first, rows[row][column - 1].second.second) << layout;
        }
    }
    const auto slash = width.find('/');
    ASSERT_NE(slash, std::string::npos) << layout;
    EXPECT_LE(std::stoi(width.substr(0, slash)), std::stoi(width.substr(slash + 1))) << "no sideways scrolling: " << layout;

    // A wrong key is refused by the site: the check is real.
    EXPECT_NE(operator_sim::MobileSite::checkAutoLogin(request.rawQuery + "0", server_.dataSet().account()), "");
    ui_.advance(std::chrono::seconds(31));
    EXPECT_EQ(overlay(), nullptr) << "the timer never fires after the load";
}

TEST_F(WebsiteTest, WithoutANetworkTheErrorShowsAtOnceAndNothingFollows) {
    platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(platform::NetworkType::None));
    open(MoreViewController::callBillAddress(), "话单查询");
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
    EXPECT_EQ(overlay()->text(), platform::localized("net_error"));
    EXPECT_FALSE(screen_->loadTimerArmed());
    ui_.savePng("no_network");
    ui_.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(overlay(), nullptr);
    ui_.advance(std::chrono::seconds(31));
    EXPECT_EQ(overlay(), nullptr) << "no time-out follows";
}

TEST_F(WebsiteTest, APageThatNeverAnswersTimesOutAtThirtySeconds) {
    open(server_.baseUrl() + operator_sim::MobileSite::kNeverPath, "资费说明");
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() >= 1; }, kEngineWaitMs));
    // push() let 400 ms of the slide pass: 29.9 s since the screen came on.
    ui_.advance(std::chrono::milliseconds(29500));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Indeterminate);
    ui_.advance(std::chrono::milliseconds(200));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
    EXPECT_EQ(overlay()->text(), platform::localized("net_error"));
    ui_.savePng("timed_out");
}

// The failure itself says nothing on this screen: the wait goes on to the time-out, over a
// page left empty (not one of the engine's own about the failure).
TEST_F(WebsiteTest, ARefusedConnectionLeavesThePageEmptyUntilTheTimeOutSaysSo) {
    // Held, not listening: a port only closed could meanwhile be another test's server.
    const netphone::test::HeldLoopbackPort refusing(SOCK_STREAM, 0);
    ASSERT_TRUE(refusing.held());
    open("http://127.0.0.1:" + std::to_string(refusing.port()) + "/index.php?autoLogin", "话单查询");
    WebView* page = screen_->websiteView();
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }, kEngineWaitMs));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->text(), "请稍候");
    ui_.advance(std::chrono::milliseconds(29700));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
    EXPECT_EQ(overlay()->text(), platform::localized("net_error"));
    std::string shown;
    page->evaluateJavaScript("'text:' + (document.documentElement ? document.documentElement.innerText : '')",
                             [&](const std::string& text) { shown = text; });
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }, kEngineWaitMs));
    EXPECT_EQ(shown, "text:");
    ui_.savePng("refused");
}

TEST_F(WebsiteTest, TheWaitCoversTheNavigationViewWithAClearMaskThatTakesTouches) {
    open(server_.baseUrl() + operator_sim::MobileSite::kNeverPath, "资费说明");
    ProgressOverlay* waiting = overlay();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->superview(), moreNavigation().view());
    EXPECT_EQ(waiting->frame(), moreNavigation().view()->bounds());
    EXPECT_TRUE(waiting->backgroundColor().isClear()) << "the page shows through around the box, no black veil";
    EXPECT_FALSE(ui_.tappable(screen_->websiteView())) << "touches on the page end at the mask";
    ui_.savePng("waiting");
}

TEST_F(WebsiteTest, APageLeftWhileItWaitsLeavesNothingBehind) {
    open(server_.baseUrl() + operator_sim::MobileSite::kNeverPath, "资费说明");
    ui_.advance(std::chrono::seconds(10));
    std::weak_ptr<WebsiteViewController> gone = screen_;
    screen_.reset();
    moreNavigation().popViewController(true);
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(overlay(), nullptr) << "the wait ends with the screen";
    EXPECT_TRUE(gone.expired());
    ui_.advance(std::chrono::seconds(25));
    EXPECT_EQ(overlay(), nullptr) << "no late error overlay";
    ui_.savePng("left");
}

// Nothing of a page a person has left stays in the engine: the screen's web view goes with it,
// and with the view the engine's page.
TEST_F(WebsiteTest, APageLeftAfterItLoadedTakesTheEnginesViewWithIt) {
    open(MoreViewController::callBillAddress(), "话单查询");
    ASSERT_TRUE(waitFor([&] { return overlay() == nullptr; }, kEngineWaitMs));
    ui_.advance(std::chrono::milliseconds(1500));  // the overlay's fade
    QPointer<QWidget> engineView = screen_->websiteView()->engineView();
    ASSERT_FALSE(engineView.isNull());
    std::weak_ptr<WebsiteViewController> gone = screen_;
    screen_.reset();
    ASSERT_TRUE(ui_.tap(ui_.button("返回")));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(waitFor([&] { return engineView.isNull(); }, kEngineWaitMs)) << "the engine's view outlived its screen";
}

TEST_F(WebsiteTest, TheBackItemPopsAndAnEmptyAddressWaitsForTheLimit) {
    open("", "资费说明");
    ui_.advance(std::chrono::seconds(30));
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
    ui_.advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(ui_.tap(ui_.button("返回")));
    ui_.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(shown());
}

}  // namespace
