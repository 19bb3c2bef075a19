// Journey: the client's home was set up against one operator, and a later run meets another
// one on other ports (the local operator started again takes other free ports). The client
// sends back the first operator's configuration flag; the second answers with its own
// configuration whole, so the direct call goes through the second's SIP server, with the
// call's timer and the new subscriber's cost summary, and 资费说明 opens the second's tariff
// page.
#include "tests/e2e/JourneyFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "account/QueryTheBalanceViewController.h"
#include "app/LaunchSettings.h"
#include "dial/call/CallingView.h"
#include "more/WebsiteViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/web/WebView.h"
#include "tools/operator_sim/sip/SipServer.h"

#include <algorithm>
#include <string>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

constexpr char kDefaultConfigRoute[] = "/common_interface/appserver/default_config";

class SecondOperatorJourneyTest : public JourneyTest {
protected:
    static std::string stored(const char* key) { return CommonFunc::GetLocalDataText(key); }
    CallingView* callingView() const { return ui.findType<CallingView>(); }
};

TEST_F(SecondOperatorJourneyTest, AHomeOfAnotherOperatorCallsAndOpensTheTariffPageThroughThisOne) {
    // The first operator: an API server and a SIP server of its own, on other ports.
    operator_sim::HttpApiServer first;
    operator_sim::SipServer firstSip;
    std::string error;
    ASSERT_TRUE(firstSip.start(0, "127.0.0.1", &error)) << error;
    ASSERT_TRUE(first.start());
    first.dataSet().setDirectCallServer(firstSip.host(), firstSip.port());
    ASSERT_NE(first.baseUrl(), server.baseUrl());
    ASSERT_NE(firstSip.port(), harness.server().port());

    // The first run: signed in against the first operator, which configures the home.
    CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);  // past the guide
    launchAgainst(first.baseUrl());
    ASSERT_NO_FATAL_FAILURE(signInThroughScreens(kAccount, kPassword));
    ASSERT_TRUE(pump([&] { return stored("voipPort") == std::to_string(firstSip.port()); }, 200ms))
        << "the first operator's configuration: " << stored("voip") << ":" << stored("voipPort");
    EXPECT_EQ(stored("traiff_url_str"), first.baseUrl() + "/tariff");
    const std::string firstFlag = stored("kDefaultSameFlag");
    ASSERT_FALSE(firstFlag.empty());
    quit();
    // That operator is gone; its ports are dead.
    first.stop();
    firstSip.stop();

    // The second run, the same home, against this journey's operator: the account is stored,
    // the tab shell opens, and the configuration asked for at the start comes whole.
    restart();
    ASSERT_TRUE(dialTabShown());
    ASSERT_TRUE(pump([&] { return stored("voipPort") == std::to_string(harness.server().port()); }, 200ms))
        << "still the first operator's SIP server: " << stored("voip") << ":" << stored("voipPort");
    EXPECT_EQ(stored("voip"), harness.server().host());
    EXPECT_EQ(stored("traiff_url_str"), server.baseUrl() + "/tariff");
    EXPECT_NE(stored("kDefaultSameFlag"), firstFlag);
    ASSERT_GE(countRoute(kDefaultConfigRoute), 1u);
    // The new-subscriber offer the first run stored (the same on both operators) is on the
    // banner: a call ended after it shows the cost summary.
    ASSERT_TRUE(pump([&] { return lineText("dial.bannerInfo") == kNewSubscriberOffer; }, 500ms)) << lineText("dial.bannerInfo");

    // A direct call: the number on the pad, call; the second operator's SIP server answers.
    ui.advance(1s);  // the pad slides up as the dial tab appears
    for (char digit : std::string("13800138000")) ASSERT_TRUE(ui.tap(ui.named(std::string("dial.key") + digit)));
    ui.drain();
    ASSERT_TRUE(ui.tap(ui.named("tabshell.call")));
    ui.drain();
    ASSERT_NE(callingView(), nullptr);
    ASSERT_TRUE(pump([&] { return lineText("calling.state") == "直拨通话中"; }, 200ms)) << lineText("calling.state");
    ASSERT_EQ(harness.awaitAnsweredCall(), "");
    EXPECT_TRUE(harness.server().binding(kAccountId)) << "registered with the second operator";
    ui.advance(3s);
    EXPECT_EQ(lineText("calling.duration"), "00:03");
    ui.savePng("connected");
    ASSERT_NO_FATAL_FAILURE(hangUpThroughTheCostSummary());

    // 资费说明 from the balance screen: the second operator's tariff page, loaded.
    ASSERT_NO_FATAL_FAILURE(openMoreRow("余额查询"));
    auto* balance = dynamic_cast<QueryTheBalanceViewController*>(tabStack(4)->topViewController());
    ASSERT_NE(balance, nullptr);
    ASSERT_NO_FATAL_FAILURE(tapShownButton("navbar.right"));
    auto* tariff = dynamic_cast<WebsiteViewController*>(tabStack(4)->topViewController());
    ASSERT_NE(tariff, nullptr) << "资费说明 opens the web page screen";
    EXPECT_EQ(tariff->urlString(), server.baseUrl() + "/tariff");
    // The wait ends at the first finished load; the page is the operator's.
    ASSERT_TRUE(waitFor([&] { return !tariff->loadTimerArmed(); }, 60s))
        << "the page never loaded from " << tariff->urlString();
    EXPECT_EQ(tariff->websiteView()->title(), "资费说明");
    const auto requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const auto& recorded) { return recorded.request.path == "/tariff"; }));
    ui.advance(500ms);
    ui.savePng("tariff");
    ProgressOverlay::hideForView(tabStack(4)->view(), false);
}

}  // namespace
}  // namespace netphone::e2e
