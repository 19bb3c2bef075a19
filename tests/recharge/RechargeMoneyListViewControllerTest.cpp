// The recharge tab in the launched shell, logged in as the local operator's test account: the
// balance head from the balance answer, the featured entry and the rows from the goods answer,
// the account text by country, the network text when the operator is gone, a goods answer
// during a purchase, the goods list following the purchase model, the routes of a chosen entry
// and the recharge information page.
#include "tests/recharge/RechargeTabFixture.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/ServerConfigure.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/RechargeInfoViewController.h"
#include "recharge/RechargeListCell.h"
#include "recharge/PayTypeSelecting.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargePurchase.h"

#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using operator_sim::HttpServerReply;

// The pay-type screen as the tab sees it: it records the selection it is handed.
class RecordingPayTypeScreen : public ViewController, public PayTypeSelecting {
public:
    // Keeps a copy of each selection it is handed, in the order handed, so a test can check every
    // tap.
    void setSelectInfo(const MoneyInfoNode& selection) override { selections.push_back(selection); }
    std::vector<MoneyInfoNode> selections;
};

// The tab's routes as a test hands them over: the pay-type screen it is given and the
// purchases it is asked to start are recorded; the reload flag is a plain flag.
class RecordingTabRoutes : public RechargeTabScreens, public PurchaseStarting, public RechargeReloadFlag {
public:
    // Hands back the same shared screen on each call and counts the calls, so a test can check the
    // tab makes the screen only once.
    std::shared_ptr<ViewController> makePayTypeScreen() override {
        ++payTypeScreensMade;
        return payTypeScreen;
    }
    std::shared_ptr<ViewController> makeTariffScreen() override { return nullptr; }
    // Records only the goods id of the record to buy, which is what the tests compare.
    void startPurchase(const RechargeListNode& record) override { purchased.push_back(record.goodIDStr()); }
    bool isNeedReloadRechargeData() override { return reloadPending; }
    void setIsNeedReloadRechargeData(bool flag) override { reloadPending = flag; }

    std::shared_ptr<ViewController> payTypeScreen;
    int payTypeScreensMade = 0;
    std::vector<std::string> purchased;
    bool reloadPending = false;
};

class RechargeTabTest : public RechargeTabFixture {
protected:
    // Passes expectedRows_, so a test that scripts a different goods answer has to set it before
    // launching, as ChosenEntries does with 3.
    DalmoClientAppDelegate& launchWithGoods() { return RechargeTabFixture::launchWithGoods(expectedRows_); }
    // The tab the shell takes, made beforehand over the test's routes.
    void useRecordingRoutes() {
        // routes_ plays all three parts here: the screens, the purchase starter and the reload
        // flag. The tab is given a new RechargePurchaseModel.
        RechargeMoneyListViewController::makeShareInstance(std::make_shared<RechargePurchaseModel>(), routes_, routes_,
                                                           routes_);
    }
    // The balance head exists only once a balance answer has been shown, so the tests use it as
    // the sign that the tab is ready.
    bool balanceShown() { return tab()->headBalanceView() != nullptr; }
    // Counts only section 0 of the list view, which holds the rows after the featured entry.
    int shownRows() { return tab()->mainListView()->numberOfRowsInSection(0); }

    std::size_t expectedRows_ = 2;  // the operator's default goods: one featured, two rows
    RecordingTabRoutes routes_;

    // Builds a goods answer with result 0. Each description is "说明" plus the name, and each store
    // product id is "com.local.netphone." plus the goods id, which the tests later read from
    // appProductIDArray.
    static std::string goodsAnswer(const std::vector<std::tuple<int, int, const char*, const char*>>& goods) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [price, id, type, name] : goods) {
            list.push_back({{"price", price}, {"goods_id", id}, {"goods_type", type}, {"des", std::string("说明") + name},
                            {"name", name}, {"apple_id", std::string("com.local.netphone.") + std::to_string(id)}});
        }
        return nlohmann::json{{"result", 0}, {"reason", ""}, {"goods_list", list}}.dump();
    }
};

TEST_F(RechargeTabTest, TheTabShowsTheBalanceTheFeaturedEntryAndTheRows) {
    launchWithGoods();
    ASSERT_TRUE(waitFor([&] { return balanceShown(); }));
    EXPECT_EQ(tab()->nowStateType(), RechargePurchaseModel::kAnswered);
    EXPECT_EQ(tab()->title(), "账户充值");
    EXPECT_NE(ui.findLabel("基本账户:"), nullptr);
    EXPECT_NE(ui.findLabel("12.50"), nullptr);
    EXPECT_NE(ui.findLabel("赠送账户:"), nullptr);
    EXPECT_NE(ui.findLabel("3.00"), nullptr);
    EXPECT_NE(ui.findLabel("13800138000"), nullptr) << "0086 taken off on a +86 account";

    // The first goods entry is featured, the others are the rows.
    auto* featured = dynamic_cast<Button*>(ui.findTag(RechargeMoneyListViewController::kFeaturedTag));
    ASSERT_NE(featured, nullptr);
    // The featured entry is goods 1 at 1000 hundredths, shown as "10".
    EXPECT_NE(ui.findLabel("10"), nullptr);
    EXPECT_EQ(shownRows(), 2);
    EXPECT_NE(ui.findLabel("30元套餐"), nullptr);
    EXPECT_NE(ui.findLabel("50.5元套餐"), nullptr);
    // The list starts at y 80 and each row is 65 high, so two rows give a height of 130.
    EXPECT_EQ(tab()->mainListView()->frame(), (Rect{0, 80, 320, 2 * 65}));
    const auto cells = ui.allOfType<RechargeListCell>();
    ASSERT_EQ(cells.size(), 2u);
    // Every price under 100 uses 32 point. The test with a 100 entry expects 28 point for that
    // one.
    for (RechargeListCell* cell : cells) EXPECT_EQ(cell->leftMoneyLView()->font().pointSize(), 32);
    ui.savePng("tab");

    // A redraw replaces the featured button.
    tab()->reloadViewData();
    // After the redraw exactly one button carries the featured tag, so the old button is not left
    // beside the new one.
    ui.drain();
    int featuredButtons = 0;
    for (Button* button : ui.allOfType<Button>()) featuredButtons += button->tag() == RechargeMoneyListViewController::kFeaturedTag;
    EXPECT_EQ(featuredButtons, 1);
}

TEST_F(RechargeTabTest, AccountTextByCountry) {
    struct Row {
        const char* what;
        const char* code;
        const char* phone;
        const char* email;
        const char* shown;
    };
    // On +86 a leading 0086 is removed. An empty or one-character phone falls back to the account
    // "10001". On this +1 account with an e-mail, the e-mail is shown instead of the phone.
    const Row rows[] = {
        {"0086 phone on +86", "+86", "008613800138000", "", "13800138000"},
        {"plain phone on +86", "+86", "13800138000", "", "13800138000"},
        {"empty phone", "+86", "", "", "10001"},
        {"one-character phone", "+86", "1", "", "10001"},
        {"e-mail account", "+1", "0011555", "a@example.com", "a@example.com"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PublicFunc::SetAccountCountryCodeAndName(std::string(row.code), std::string("x"));
        CommonFunc::SetLocalDataString(std::string(row.phone), "phone");
        CommonFunc::SetLocalDataString(std::string(row.email), "email");
        EXPECT_EQ(RechargeMoneyListViewController::accountText(), row.shown);
    }
}

TEST_F(RechargeTabTest, WithoutTheOperatorTheTabShowsTheNetworkTextForOneSecond) {
    auto& app = launchWithGoods();
    ASSERT_TRUE(waitFor([&] { return balanceShown(); }));
    // Leaving for tab 0 and coming back after the server stops puts the tab back into kWaiting, as
    // checked right after the reselect.
    app.setSelectedTab(0);
    ui.drain();
    server.stop();
    app.setSelectedTab(kRechargeTab);
    EXPECT_EQ(tab()->nowStateType(), RechargePurchaseModel::kWaiting);
    ASSERT_TRUE(waitFor([&] { return tab()->nowStateType() == RechargePurchaseModel::kFailed; }));
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(tab()->view());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->text(), "请检查您的网络后重试");
    EXPECT_FALSE(balanceShown());
    ui.savePng("network");
    // 1100 ms is past the one second the overlay stays, so by then the overlay is gone.
    ui.advance(1100ms);
    EXPECT_EQ(ProgressOverlay::overlayForView(tab()->view()), nullptr);
}

TEST_F(RechargeTabTest, ARefusedBalanceAnswerEndsTheWait) {
    // Result 2 in the balance answer moves the tab to kFailed without drawing the balance head.
    server.scriptAlways("/mobile/search_balance", HttpServerReply::json(R"({"result":2,"reason":"账号或密码错误"})"));
    launchWithGoods();
    ASSERT_TRUE(waitFor([&] { return tab()->nowStateType() == RechargePurchaseModel::kFailed; }));
    EXPECT_FALSE(balanceShown());
}

TEST_F(RechargeTabTest, AGoodsAnswerDuringAPurchaseRaisesTheFlagAndRedrawsAfterIt) {
    auto& app = launchWithGoods();
    ASSERT_EQ(shownRows(), 2);
    tab()->setPurchaseInProgress(true);
    server.scriptOnce(kGoodsRoute, HttpServerReply::json(goodsAnswer(
                                       {{1000, 1, "1", "10元套餐"}, {3000, 2, "1", "30元套餐"},
                                        {5050, 3, "2", "50.5元套餐"}, {10000, 4, "2", "100元套餐"}})));
    // requestGoods waits until section 1 holds 3 cells. The answer is therefore stored even though
    // the tab keeps its two rows.
    requestGoods(app, 3);
    ASSERT_EQ(recharge_config::storedGoodsSections().at(1).getAllCell().size(), 3u);
    EXPECT_EQ(shownRows(), 2) << "no redraw during the purchase";
    EXPECT_TRUE(app.isNeedReloadRechargeData());

    tab()->setPurchaseInProgress(false);
    ui.drain();
    EXPECT_EQ(shownRows(), 3);
    EXPECT_FALSE(app.isNeedReloadRechargeData());
    const auto cells = ui.allOfType<RechargeListCell>();
    bool sawHundred = false;
    for (RechargeListCell* cell : cells) {
        if (cell->leftMoneyLView()->text() != "100") continue;
        sawHundred = true;
        EXPECT_EQ(cell->leftMoneyLView()->font().pointSize(), 28) << "100 and more in bold 28";
    }
    EXPECT_TRUE(sawHundred);
    // Goods 4 came only with this later answer, yet its product id is in the tab's map after the
    // redraw.
    EXPECT_EQ(tab()->appProductIDArray().at("4"), "com.local.netphone.4") << "goods added later can be bought";
}

TEST_F(RechargeTabTest, TheGoodsListFollowsThePurchaseModel) {
    useRecordingRoutes();
    auto& app = launchWithGoods();
    ASSERT_TRUE(waitFor([&] { return balanceShown(); }));
    const auto model = tab()->purchaseModel();
    // The tab writes what the purchase reads: the balance state and the offered products.
    EXPECT_EQ(model->nowStateType(), RechargePurchaseModel::kAnswered);
    // The default answer has three goods, the featured one and two rows, and each of them carries
    // a product id.
    EXPECT_EQ(model->appProductIDArray().size(), 3u) << "the operator's three goods with a store product";
    // The run's purchase, made with the shell, moves the model the tab shows.
    ASSERT_NE(RechargePurchase::shared(), nullptr);
    EXPECT_EQ(&RechargePurchase::shared()->model(), model.get());

    // The purchase flag is set on the model, and the tab reflects it by disabling the list.
    model->setPurchaseInProgress(true);
    EXPECT_TRUE(tab()->purchaseInProgress());
    EXPECT_FALSE(tab()->mainListView()->userInteractionEnabled());
    // A goods answer meanwhile is held back: the flag is raised, the list stays.
    server.scriptOnce(kGoodsRoute, HttpServerReply::json(goodsAnswer({{1000, 1, "1", "10元套餐"}, {3000, 2, "1", "30元套餐"},
                                                                      {5050, 3, "2", "50.5元套餐"}, {10000, 4, "2", "100元套餐"}})));
    requestGoods(app, 3);
    EXPECT_EQ(shownRows(), 2);
    // With the recording routes, the held-back reload is raised on routes_ rather than on the app.
    EXPECT_TRUE(routes_.reloadPending);

    model->setPurchaseInProgress(false);
    ui.drain();
    EXPECT_FALSE(tab()->purchaseInProgress());
    EXPECT_TRUE(tab()->mainListView()->userInteractionEnabled());
    EXPECT_EQ(shownRows(), 3) << "drawn at the end of the purchase";
    EXPECT_FALSE(routes_.reloadPending);
}

TEST_F(RechargeTabTest, ChosenEntriesGoToThePayTypeScreenOrThePurchase) {
    auto payTypes = std::make_shared<RecordingPayTypeScreen>();
    payTypes->setTitle("选择充值方式");
    routes_.payTypeScreen = payTypes;
    useRecordingRoutes();
    server.scriptAlways(kGoodsRoute, HttpServerReply::json(goodsAnswer(
                                         {{1000, 1, "1", "10元套餐"}, {3000, 2, "apple", "30元"}, {3000, 3, "apple", "30元B"},
                                          {5050, 4, "2", "50.5元"}})));
    // The scripted answer puts goods 2, 3 and 4 in rows 0, 1 and 2, after featured goods 1.
    expectedRows_ = 3;
    launchWithGoods();
    ASSERT_EQ(shownRows(), 3);

    // The featured entry, a package.
    ASSERT_TRUE(ui.tap(ui.findTag(RechargeMoneyListViewController::kFeaturedTag)));
    ui.advance(500ms);
    ASSERT_EQ(payTypes->selections.size(), 1u);
    EXPECT_EQ(payTypes->selections[0].goodIDStr(), "1");
    EXPECT_EQ(payTypes->selections[0].moneyStr(), "10");
    EXPECT_EQ(payTypes->selections[0].goodTypesStr(), "1");
    EXPECT_EQ(payTypes->selections[0].moneyBuyNumber(), "1");
    EXPECT_EQ(payTypes->selections[0].moneyDescriptStr(), "说明10元套餐");
    auto* outer = tab()->navigationController();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->topViewController(), payTypes.get());
    outer->popViewController(false);
    ui.drain();

    // The last row (a direct recharge) through its check button; the screen is made once.
    ASSERT_TRUE(ui.tap(ui.findTag(RechargeMoneyListViewController::kCheckButtonTag + 2)));
    ui.advance(500ms);
    ASSERT_EQ(payTypes->selections.size(), 2u);
    EXPECT_EQ(payTypes->selections[1].goodIDStr(), "4");
    EXPECT_EQ(payTypes->selections[1].goodTypesStr(), "2");
    EXPECT_EQ(payTypes->selections[1].goodTypesDescriptStr(), "直充");
    // Two taps that led to the pay-type screen made only one screen.
    EXPECT_EQ(routes_.payTypeScreensMade, 1);
    outer->popViewController(false);
    ui.drain();

    // Two "apple" goods at one price are two products: each purchase is of the chosen one.
    ASSERT_TRUE(ui.tap(ui.findTag(RechargeMoneyListViewController::kCheckButtonTag + 1)));
    EXPECT_EQ(routes_.purchased, std::vector<std::string>{"3"});
    EXPECT_TRUE(tab()->purchaseInProgress());
    // prodoctRequestCount is expected to stay at 0 while the tab's map holds both products, each
    // with its own id.
    EXPECT_EQ(tab()->prodoctRequestCount(), 0);
    EXPECT_EQ(tab()->appProductIDArray().at("2"), "com.local.netphone.2");
    EXPECT_EQ(tab()->appProductIDArray().at("3"), "com.local.netphone.3");
    const auto& events = platform::AnalyticsKit::shared().events();
    // Both paths tapped above, the store purchase and the direct recharge, must have logged their
    // analytics events.
    EXPECT_NE(std::find(events.begin(), events.end(), "ClickAppStoreRechargeOnRecharge"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "ClickDirectRechargeOnRecharge"), events.end());
}

TEST_F(RechargeTabTest, TheRechargeInformationPageShowsItsBundleText) {
    launchWithGoods();
    auto info = std::make_shared<RechargeInfoViewController>();
    tab()->navigationController()->pushViewController(info, false);
    ui.drain();
    EXPECT_EQ(info->title(), "充值说明");
    // rfind with position 0 tests a prefix, so the bundle text must begin with "充值说明".
    EXPECT_EQ(info->textView()->text().rfind("充值说明", 0), 0u);
    EXPECT_FALSE(info->textView()->editable());
    EXPECT_EQ(info->textView()->frame(), (Rect{0, 0, 320, 416}));
    ui.savePng("info");
}

}  // namespace
