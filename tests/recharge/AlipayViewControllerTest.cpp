// The older external-payment screens: the order screen's table and note, the older order
// request (monthly goods ask price x quantity, direct goods the price) and the hand-off of the
// money the order asked for; the web page's overlay, its error for a failing page and the
// 20 s limit after it, and nothing after the page is left.
#include "recharge/AlipayViewController.h"
#include "recharge/AlipayWebViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/payment/FakePaymentClient.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "recharge/PaymentAccount.h"
#include "tests/more/MoreScreenFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::MoreScreenFixture;
using platform::payment::FakePaymentClient;

// Upper bound on waiting for the failed page load to show its network error.
constexpr int kAlipayViewControllerTestEngineWaitMs = 30000;

// One merchant pair for the whole process; the fake client below gets both of its halves.
const platform::payment::RsaKeyPair& alipayViewControllerTestMerchantKeys() {
    static const auto keys = platform::payment::generateRsaKeyPair();
    return keys;
}

class OlderPaymentTest : public MoreScreenFixture {
protected:
    // Stores the test login and phone number, and puts an account override in place so the screens
    // sign with the test key. The phone number is what the order screen's second section shows.
    void SetUp() override {
        CommonFunc::SetLocalDataString("10001", "zqid");
        CommonFunc::SetLocalDataString("123456", "zqpsw");
        CommonFunc::SetLocalDataString("13800138000", "phone");
        PaymentAccount account;
        account.partner = "3716452908132649";
        account.seller = "pay@netphone.local";
        account.merchantPrivateKey = alipayViewControllerTestMerchantKeys().privateKeyBase64;
        account.notifyHost = "127.0.0.1";
        PaymentAccount::setOverride(account);
        showShell();
    }
    // Clearing the override keeps the test account from reaching other tests.
    void TearDown() override { PaymentAccount::setOverride(std::nullopt); }
    // The progress overlay on the More navigation view, or null when none is shown.
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(moreNavigation().view()); }
};

TEST_F(OlderPaymentTest, OrdersAskTheirMoneyAndHandItOn) {
    // Lives for the whole test and records every order handed to it; it checks signatures with the
    // merchant public key.
    FakePaymentClient client(alipayViewControllerTestMerchantKeys().publicKeyBase64, alipayViewControllerTestMerchantKeys().privateKeyBase64);
    struct Case {
        const char* type;
        const char* money;
        const char* fee;
        const char* row;
    };
    // Type "1" is monthly: money asks price × quantity, 30 × 3 = 90, and the fee is 90. Type "2"
    // is direct: money and fee are both the price, 30. buynum is 3 in both.
    const Case cases[] = {{"1", "90", "90", "包月30套餐"}, {"2", "30", "30", "充值30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto screen = std::make_shared<AlipayViewController>();
        screen->moneyInfo().setGoodTypesStr(c.type);
        screen->moneyInfo().setMoneyStr("30");
        screen->moneyInfo().setMoneyBuyNumber("3");
        screen->moneyInfo().setPayCodeStr("4");
        screen->moneyInfo().setGoodIDStr("2");
        push(screen);
        EXPECT_EQ(screen->title(), "支付宝充值");
        ASSERT_EQ(screen->sections().size(), 2u);
        EXPECT_EQ(screen->sections()[0].title(), "已选择套餐");
        EXPECT_EQ(screen->sections()[0].getChild()[0].asText(), c.row);
        EXPECT_EQ(screen->sections()[1].getChild()[0].asText(), "13800138000");
        ui_.savePng(std::string("order_type_") + c.type);

        // Counted before the tap so the wait below notices this case's new order, not an earlier
        // one.
        const std::size_t before = client.orders().size();
        // Cleared so requests().back() is this case's /charge request.
        server_.clearRequests();
        screen->actRecharge();
        ASSERT_NE(overlay(), nullptr);
        EXPECT_EQ(overlay()->text(), "数据提交中，请稍候");
        // The order reaches the client some time after actRecharge returns, so the test waits for
        // it.
        ASSERT_TRUE(waitFor([&] { return client.orders().size() > before; }));
        const auto requests = server_.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().route, "/charge");
        EXPECT_EQ(requests.back().request.queryValue("money"), c.money);
        EXPECT_EQ(requests.back().request.queryValue("buynum"), "3");
        std::map<std::string, std::string> fields(client.orders().back().fields.begin(),
                                                  client.orders().back().fields.end());
        EXPECT_EQ(fields["total_fee"], c.fee);
        EXPECT_EQ(fields["out_trade_no"], screen->orderNO());
        EXPECT_FALSE(screen->orderNO().empty());
        EXPECT_TRUE(client.orders().back().signatureValid);
        // Popping without animation and draining returns More to its root before the next case
        // pushes.
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

TEST_F(OlderPaymentTest, ProductDescriptionsByGoodsType) {
    AlipayViewController screen;
    // "2" gives "充值" + price + "元", "1" gives price + "元包月", and any other type gives an empty
    // description.
    const std::pair<const char*, const char*> cases[] = {{"2", "充值30元"}, {"1", "30元包月"}, {"3", ""}};
    for (const auto& [type, text] : cases) {
        screen.moneyInfo().setGoodTypesStr(type);
        screen.moneyInfo().setMoneyStr("30");
        EXPECT_EQ(screen.getProductDescription(), text) << type;
    }
}

TEST_F(OlderPaymentTest, AFailingPageShowsTheNetworkErrorAndThenTheTimeLimit) {
    // Nothing listens on the port the stopped server had.
    operator_sim::HttpApiServer gone;
    // A server is started only to learn a free address, then stopped, so loading the page fails
    // with a connection error.
    ASSERT_TRUE(gone.start());
    const std::string address = gone.baseUrl() + "/pay";
    gone.stop();
    auto screen = std::make_shared<AlipayWebViewController>(address, "支付宝");
    push(screen);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->text(), "正在打开网页");
    EXPECT_TRUE(screen->navigationItem().hidesBackButton());
    ui_.savePng("opening");
    ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->text() == "网络连接失败，请检查网络后重试"; }, kAlipayViewControllerTestEngineWaitMs));
    // The page's failure leaves the time limit running.
    EXPECT_TRUE(screen->timerArmed()) << "a failed page does not stop the limit";
    // With the next advance this makes 20.2 s of UI time, just past the limit.
    ui_.advance(1500ms);
    // 20 s after the screen came: the limit's error, shown for 1 s.
    ui_.advance(18700ms);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->text(), "回拨请求超时，请稍后再试");
}

TEST_F(OlderPaymentTest, LeavingThePageEarlyFiresNothing) {
    auto screen = std::make_shared<AlipayWebViewController>(server_.baseUrl() + "/never", "支付宝");
    // The page never finishes loading, so only the limit could end it.
    server_.scriptAlways("/never", operator_sim::HttpServerReply::neverAnswer());
    push(screen);
    ASSERT_TRUE(screen->timerArmed());
    screen->back();
    // back() disarms the timer; the further 25 s, well past the 20 s limit, must bring no overlay.
    ui_.advance(600ms);
    EXPECT_FALSE(screen->timerArmed());
    ui_.advance(25s);
    EXPECT_EQ(overlay(), nullptr);
}

}  // namespace
