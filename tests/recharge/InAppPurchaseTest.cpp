// The in-app purchase of call credit in the launched shell, against the app-store simulator
// and the local operator: a purchase through the window from the "apple" goods row to
// "恭喜你" and a credited balance, the store's failures and their alert texts, the product
// request's failure and retry, a store without the products, a balance query that fails
// during the wait; and the receipt queue: own product and goods per transaction, one waiting
// receipt per tick oldest first, refusals and missing answers back at the end of the line
// (also across a restart), the answer acting on the row it was sent for, the buyer named after an account switch, and a transaction the
// store delivers again at the next start stored once. The purchase also runs with no screen at
// all, moving only its model.
#include "tests/recharge/RechargeTabFixture.h"

#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/ServerConfigure.h"
#include "Common/PublicFunc.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/kits/storekit/AppStoreSimulator.h"
#include "platform/kits/storekit/StoreKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "recharge/InAppRageIAPHelper.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/RechargePurchase.h"
#include "recharge/RechargePurchaseModel.h"

#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using operator_sim::HttpServerReply;
using platform::storekit::AppStoreSimulator;

constexpr char kInAppPurchaseTestReceiptRoute[] = "/common_interface/order/ios_charge";
constexpr char kBalanceRoute[] = "/mobile/search_balance";
constexpr char kProduct30[] = "com.local.netphone.iap30";
constexpr char kProduct6[] = "com.local.netphone.iap6";

const platform::payment::RsaKeyPair& storeKeys() {
    static const auto keys = platform::payment::generateRsaKeyPair();
    return keys;
}

class InAppPurchaseTest : public RechargeTabFixture {
protected:
    void SetUp() override {
        InAppRageIAPHelper::resetSharedHelper();
        platform::storekit::PaymentQueue::defaultQueue().reset();
        DB_UnComfirmIAPOrderForm::resetSharedInstance();
        auto& store = AppStoreSimulator::shared();
        store.clearScripts();
        store.setSigningKey(storeKeys().privateKeyBase64);
        // The store's own file: beside the application's documents, not in them.
        store.setStateFile(sandbox.root() / "AppStoreSimulator" / "transactions.json");
        ASSERT_TRUE(store.loadCatalogue(
            R"([{"product_id":"com.local.netphone.iap30","price":"30","title":"30元话费"},)"
            R"({"product_id":"com.local.netphone.iap6","price":"6","title":"6元话费"}])"));
        server.dataSet().setAppStore(storeKeys().publicKeyBase64,
                                     {{kProduct30, 3000, "30元话费"}, {kProduct6, 600, "6元话费"}});
        RechargeTabFixture::SetUp();
    }
    void TearDown() override {
        RechargeTabFixture::TearDown();
        InAppRageIAPHelper::resetSharedHelper();
        platform::storekit::PaymentQueue::defaultQueue().reset();
        AppStoreSimulator::shared().setStateFile({});
        AppStoreSimulator::shared().clearScripts();
    }

    // Launches, brings the goods (with the two store products) in, opens the tab and waits for
    // its balance answer.
    DalmoClientAppDelegate& launchWithGoods() {
        auto& app = RechargeTabFixture::launchWithGoods(4);
        EXPECT_TRUE(waitFor([&] { return tab()->nowStateType() == RechargePurchaseModel::kAnswered; }));
        ui.drain();
        return app;
    }
    // The goods row of a store product (the operator lists them after its own goods).
    void tapProductRow(int storeIndex) {
        // The store's goods are the last rows: the user scrolls down to them.
        ScrollView* scroll = tab()->mainscrollView();
        scroll->setContentOffset(Point{0, std::max(0.0, scroll->contentSize().height - scroll->frame().height())});
        ui.drain();
        TableViewCell* row = tab()->mainListView()->cellForRowAtIndexPath(IndexPath{0, 2 + storeIndex});
        ASSERT_NE(row, nullptr);
        // Chosen through the table's delegate, as a row tap reaches it.
        tab()->didSelectRowAtIndexPath(*tab()->mainListView(), IndexPath{0, 2 + storeIndex});
        ui.drain();
    }
    std::string alertTitle() {
        AlertView* alert = AlertView::visibleAlert();
        return alert ? alert->title() : std::string();
    }
    bool waitForAlert(const std::string& title) {
        return waitFor([&] {
            ui.advance(100ms);
            return alertTitle() == title;
        });
    }
    void tapAlertButton(const std::string& title) {
        ui.advance(400ms);  // the alert's appearance ends first
        ASSERT_TRUE(ui.tap(ui.button(title)));
        ui.advance(500ms);
    }
    std::vector<nlohmann::json> receiptUploads() const {
        std::vector<nlohmann::json> out;
        for (const auto& request : server.requests())
            if (request.route == kInAppPurchaseTestReceiptRoute)
                out.push_back(nlohmann::json::parse(request.request.formValue("biz").value_or("{}")));
        return out;
    }
    static int waitingRows() {
        int rows = 0;
        // Reads through a store of its own on the same file (the shared one keeps its state).
        DB_UnComfirmIAPOrderForm reader(DB_UnComfirmIAPOrderForm::shareInstance().databasePath());
        IAPReceiptRecord record;
        std::vector<std::int64_t> handedOut;
        while (reader.getRecord(record)) {
            ++rows;
            handedOut.push_back(std::strtoll(record.record_id.c_str(), nullptr, 10));
        }
        for (auto id : handedOut) reader.updateRecharge_resultWithRecordID(id, DB_UnComfirmIAPOrderForm::kWaiting);
        return rows;
    }
    // A signed receipt of the store as a stored row would hold it.
    static std::string receiptText(const std::string& product, const std::string& transaction) {
        return platform::payment::base64Encode(AppStoreSimulator::shared().receiptFor(product, transaction, 1));
    }
    static std::int64_t storeRow(const std::string& product, const std::string& transaction,
                                 const std::string& account = "10001") {
        const std::string text = receiptText(product, transaction);
        return DB_UnComfirmIAPOrderForm::shareInstance().insertReceip(
            DB_UnComfirmIAPOrderForm::Bytes(text.begin(), text.end()), "vaso", product, 1, transaction, account);
    }
    void tick() {
        const std::size_t before = server.requestCount();
        ui.advance(30s);
        waitFor([&] { return server.requestCount() > before; }, 3000);
        waitFor([&] { return InAppRageIAPHelper::sharedHelper()->uploadsInFlight() == 0; });
    }
};

TEST_F(InAppPurchaseTest, APurchaseThroughTheTabIsCreditedOnce) {
    launchWithGoods();
    ui.savePng("tab_with_store_goods");
    tapProductRow(0);
    ASSERT_TRUE(waitForAlert("恭喜你"));
    EXPECT_EQ(AlertView::visibleAlert()->message(), "充值提交成功，请稍后查询余额(可能会有几分钟的延迟)。");
    ui.savePng("purchased");
    ASSERT_TRUE(waitFor([&] { return InAppRageIAPHelper::sharedHelper()->uploadsInFlight() == 0; }));
    EXPECT_EQ(server.dataSet().account().basicBalance, "42.50");
    EXPECT_EQ(waitingRows(), 0);
    EXPECT_TRUE(AppStoreSimulator::shared().unfinishedTransactions().empty());
    EXPECT_FALSE(tab()->purchaseInProgress());
    const auto uploads = receiptUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["account"], "10001");
    EXPECT_EQ(uploads[0]["paytype"], "217");
    EXPECT_EQ(uploads[0]["goodsid"], "100");
    tapAlertButton("确定");

    // The tab's next balance shows the credit.
    tab()->requstBalanceInfo();
    EXPECT_TRUE(waitFor([&] { return ui.findLabel("42.50") != nullptr; }));
}

// What the purchase marks on its model, in order, as an observing screen would hear it.
class PurchaseMarks : public RechargePurchaseModel::Observer {
public:
    void purchaseInProgressChanged(bool inProgress) override { marks.push_back(inProgress); }
    std::vector<bool> marks;
};

TEST_F(InAppPurchaseTest, ThePurchaseDrivesItsModelWithoutAScreen) {
    // No shell and no tab: the purchase reads the offer and the balance state from its model
    // alone, and marks its progress there.
    auto model = std::make_shared<RechargePurchaseModel>();
    PurchaseMarks observer;
    model->addObserver(observer);
    auto purchase = RechargePurchase::makeShared(model);
    ASSERT_EQ(RechargeMoneyListViewController::shareInstance(), nullptr);
    model->setAppProductIDArray({{"100", kProduct30}, {"101", kProduct6}});
    const platform::Value entry{platform::Value::Dictionary{{"price", 600}, {"goods_id", 101}, {"goods_type", "apple"},
                                                            {"des", "d"}, {"name", "6元话费"}, {"apple_id", kProduct6}}};

    purchase->buyProductWithRecord(recharge_config::rechargeNodeFromEntry(entry));
    EXPECT_TRUE(model->purchaseInProgress());
    EXPECT_EQ(alertTitle(), "购买");
    ui.advance(RechargePurchase::kBalanceWait * 2);
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 0) << "no product request before the balance answer";
    EXPECT_TRUE(model->purchaseInProgress());

    model->setNowStateType(RechargePurchaseModel::kAnswered);
    ASSERT_TRUE(waitForAlert("恭喜你"));
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 1);
    EXPECT_EQ(model->prodoctRequestCount(), 1);
    EXPECT_FALSE(model->purchaseInProgress());
    ASSERT_FALSE(observer.marks.empty());
    EXPECT_TRUE(observer.marks.front());
    EXPECT_FALSE(observer.marks.back());
    ASSERT_TRUE(waitFor([&] { return InAppRageIAPHelper::sharedHelper()->uploadsInFlight() == 0; }));
    EXPECT_TRUE(AppStoreSimulator::shared().unfinishedTransactions().empty()) << "the receipt was kept, the store told";
    EXPECT_FALSE(model->purchaseInProgress());
    model->removeObserver(observer);
}

TEST_F(InAppPurchaseTest, StoreFailuresShowTheirTexts) {
    launchWithGoods();
    struct Case {
        int code;
        const char* description;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {2, "取消", "购买", "用户取消购买。"},
        {4, "不允许", "购买", "此设备不允许应用程序内购买。"},
        {0, "无法连接到商店", "购买错误!", "无法连接到商店"},
        {-5000, "内部", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        AppStoreSimulator::shared().scriptPayment({platform::storekit::Failed, {c.code, c.description}});
        tapProductRow(1);
        if (c.title[0] == '\0') {
            ASSERT_TRUE(waitFor([&] {
                ui.advance(100ms);
                return !tab()->purchaseInProgress() && AlertView::visibleAlert() == nullptr;
            }));
            continue;
        }
        ASSERT_TRUE(waitFor([&] {
            ui.advance(100ms);
            AlertView* alert = AlertView::visibleAlert();
            return alert && alert->message() == c.message;
        }));
        EXPECT_EQ(alertTitle(), c.title);
        EXPECT_FALSE(tab()->purchaseInProgress());
        tapAlertButton("OK");
    }
    EXPECT_TRUE(receiptUploads().empty());
    EXPECT_TRUE(AppStoreSimulator::shared().unfinishedTransactions().empty());
}

TEST_F(InAppPurchaseTest, AFailedProductRequestOffersARetry) {
    launchWithGoods();
    AppStoreSimulator::shared().scriptRequest({true, {0, "无法连接到 App Store"}, false});
    tapProductRow(0);
    ASSERT_TRUE(waitForAlert("异常"));
    EXPECT_EQ(AlertView::visibleAlert()->message(), "无法连接到 App Store");
    EXPECT_EQ(AlertView::visibleAlert()->tag(), RechargePurchase::kRetryAlertTag);
    EXPECT_EQ(AlertView::queuedAlerts().size(), 1u) << "no progress alert left under the retry alert";
    ui.savePng("retry");
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 1);
    tapAlertButton("重试");
    ASSERT_TRUE(waitForAlert("恭喜你"));
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 2);
}

TEST_F(InAppPurchaseTest, AReceiptsGoodsIdComesFromTheFeaturedOrTheOtherGoodsSection) {
    auto section = [](std::vector<std::pair<int, std::string>> goods) {
        RechargeListSectionNode node;
        for (const auto& [id, apple] : goods) {
            const platform::Value entry{platform::Value::Dictionary{
                {"price", 600}, {"goods_id", id}, {"goods_type", "1"}, {"des", "d"}, {"name", "n"}, {"apple_id", apple}}};
            node.addRechargeCellInfo(platform::Value(recharge_config::rechargeNodeFromEntry(entry).archive()));
        }
        return platform::Value(node.archive());
    };
    // A stored list with a third section left by some other writer: its goods are not the shop's.
    CommonFunc::SetLocalDataValue(
        platform::Value(platform::Value::Array{section({{1, "com.a"}, {2, "com.b"}}), section({{3, "com.b"}, {4, ""}}),
                                               section({{5, "com.c"}, {6, "com.b"}})}),
        recharge_config::kRechargeConfigeInfo);
    const std::pair<const char*, const char*> cases[] = {
        {"com.a", "1"}, {"com.b", "3"}, {"com.c", "611"}, {"", "611"}, {"com.unknown", "611"}};
    for (const auto& [product, goodsID] : cases) EXPECT_EQ(IAPHelper::goodsIDForProduct(product), goodsID) << product;
}

TEST_F(InAppPurchaseTest, CancellingTheRetryEndsThePurchaseWithNoAlertLeft) {
    launchWithGoods();
    AppStoreSimulator::shared().scriptRequest({true, {0, "无法连接到 App Store"}, false});
    tapProductRow(0);
    ASSERT_TRUE(waitForAlert("异常"));
    tapAlertButton("取消");
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    EXPECT_TRUE(AlertView::queuedAlerts().empty());
    EXPECT_FALSE(tab()->purchaseInProgress());
    EXPECT_TRUE(RechargePurchase::shared()->appBuyMoney().empty());
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 1);
}

TEST_F(InAppPurchaseTest, AStoreWithoutTheProductsIsAskedTwiceThenGivenUp) {
    launchWithGoods();
    AppStoreSimulator::shared().scriptRequest({false, {}, true});
    AppStoreSimulator::shared().scriptRequest({false, {}, true});
    tapProductRow(0);
    ASSERT_TRUE(waitForAlert("无法链接到Itunes"));
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 2);
    EXPECT_FALSE(tab()->purchaseInProgress());
    EXPECT_TRUE(RechargePurchase::shared()->appBuyMoney().empty());
}

TEST_F(InAppPurchaseTest, ABalanceQueryFailingDuringTheWaitEndsThePurchase) {
    auto& app = launchWithGoods();
    server.scriptOnce(kBalanceRoute, HttpServerReply::closeWithoutAnswer().after(300ms));
    app.setSelectedTab(0);
    app.setSelectedTab(kRechargeTab);
    ui.drain();
    ASSERT_EQ(tab()->nowStateType(), RechargePurchaseModel::kWaiting);
    tapProductRow(0);
    EXPECT_EQ(alertTitle(), "购买");
    ASSERT_TRUE(waitForAlert("请检查您的网络后重试"));
    EXPECT_FALSE(tab()->purchaseInProgress());
    EXPECT_EQ(AppStoreSimulator::shared().requestCount(), 0);
}

TEST_F(InAppPurchaseTest, TwoPurchasesInFlightKeepTheirOwnProducts) {
    launchWithGoods();
    auto helper = InAppRageIAPHelper::sharedHelper();
    helper->setProductIdentifiers({kProduct30, kProduct6});
    helper->requestProducts();
    ASSERT_TRUE(waitFor([&] { return helper->products().size() == 2; }));
    helper->buyProduct(helper->products()[0]);
    helper->buyProduct(helper->products()[1]);
    ASSERT_TRUE(waitFor([&] { return receiptUploads().size() == 2 && helper->uploadsInFlight() == 0; }));
    const auto uploads = receiptUploads();
    std::vector<std::string> goods;
    for (const auto& upload : uploads) goods.push_back(upload["goodsid"]);
    std::sort(goods.begin(), goods.end());
    EXPECT_EQ(goods, (std::vector<std::string>{"100", "101"}));
    EXPECT_EQ(server.dataSet().account().basicBalance, "48.50");
}

TEST_F(InAppPurchaseTest, WaitingReceiptsGoOnePerTickOldestFirstAndARefusedOneGoesLast) {
    launchWithGoods();
    const auto first = storeRow(kProduct6, "t-1");
    const auto second = storeRow(kProduct6, "t-2");
    const auto third = storeRow(kProduct6, "t-3");
    server.scriptOnce(kInAppPurchaseTestReceiptRoute, HttpServerReply::json(R"({"result":7,"reason":"稍后再试"})"));
    tick();
    ASSERT_EQ(receiptUploads().size(), 1u);
    EXPECT_EQ(receiptUploads()[0]["transacton_id"], std::to_string(first));
    EXPECT_EQ(waitingRows(), 3) << "the refused receipt waits again";
    tick();
    tick();
    tick();
    const auto uploads = receiptUploads();
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[1]["transacton_id"], std::to_string(second));
    EXPECT_EQ(uploads[2]["transacton_id"], std::to_string(third));
    EXPECT_EQ(uploads[3]["receipt"], uploads[0]["receipt"]) << "refused, it goes after the others";
    EXPECT_GT(std::stoll(uploads[3]["transacton_id"].get<std::string>()), third) << "under a new record id";
    EXPECT_EQ(waitingRows(), 0);
    EXPECT_EQ(server.dataSet().account().basicBalance, "30.50");
    tick();
    EXPECT_EQ(receiptUploads().size(), 4u) << "nothing left to send";
}

TEST_F(InAppPurchaseTest, AReceiptRefusedEveryTimeHoldsBackNoOtherAcrossARestart) {
    launchWithGoods();
    // Changed after signing: the order server refuses it ("收据无效") at every try.
    std::string damaged = AppStoreSimulator::shared().receiptFor(kProduct30, "t-bad", 1);
    damaged[damaged.size() / 2] ^= 0x01;
    const std::string damagedText = platform::payment::base64Encode(damaged);
    DB_UnComfirmIAPOrderForm::shareInstance().insertReceip(
        DB_UnComfirmIAPOrderForm::Bytes(damagedText.begin(), damagedText.end()), "vaso", kProduct30, 1, "t-bad", "10001");
    const auto second = storeRow(kProduct6, "t-2");
    const auto third = storeRow(kProduct6, "t-3");

    tick();
    ASSERT_EQ(receiptUploads().size(), 1u);
    EXPECT_EQ(receiptUploads()[0]["receipt"], damagedText);
    // A new run: the line as the file keeps it.
    InAppRageIAPHelper::resetSharedHelper();
    DB_UnComfirmIAPOrderForm::resetSharedInstance();
    InAppRageIAPHelper::sharedHelper();
    tick();
    tick();
    auto uploads = receiptUploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[1]["transacton_id"], std::to_string(second));
    EXPECT_EQ(uploads[2]["transacton_id"], std::to_string(third));
    EXPECT_EQ(server.dataSet().account().basicBalance, "24.50") << "both paid receipts credited";

    tick();  // the refused one's turn again: refused again, still kept
    uploads = receiptUploads();
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(uploads[3]["receipt"], damagedText);
    EXPECT_EQ(waitingRows(), 1);
    EXPECT_EQ(server.dataSet().account().basicBalance, "24.50");
}

TEST_F(InAppPurchaseTest, AnAnswerActsOnItsOwnRowAndNoAnswerPutsItBack) {
    launchWithGoods();
    storeRow(kProduct6, "t-1");
    // An answer without the echo still deletes the row it was sent for.
    server.scriptOnce(kInAppPurchaseTestReceiptRoute, HttpServerReply::json(R"({"result":0,"reason":"充值成功"})"));
    tick();
    EXPECT_EQ(waitingRows(), 0);
    storeRow(kProduct6, "t-2");
    const auto third = storeRow(kProduct6, "t-3");
    server.scriptAlways(kInAppPurchaseTestReceiptRoute, HttpServerReply::closeWithoutAnswer());
    tick();
    EXPECT_EQ(waitingRows(), 2) << "no answer: back in line";
    server.clearScripts();
    tick();
    EXPECT_EQ(receiptUploads().back()["transacton_id"], std::to_string(third)) << "behind the one after it";
    tick();
    EXPECT_EQ(waitingRows(), 0);
    EXPECT_EQ(server.dataSet().account().basicBalance, "24.50");
}

// An error page is no confirmation, even one that says "result":0: the receipt stays kept
// and goes again until the order server itself accepts it.
TEST_F(InAppPurchaseTest, AReceiptAnsweredByAnErrorPageOrABodyThatIsNotJsonIsKept) {
    launchWithGoods();
    storeRow(kProduct6, "t-1");
    const HttpServerReply table[] = {
        HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html"),
        HttpServerReply::json(R"({"result":0,"reason":"充值成功"})", 500),
        HttpServerReply::text(200, "Bad Gateway"),
    };
    auto failed = std::make_shared<int>(0);  // outlives an early end of the test
    auto& centre = platform::NotificationCenter::defaultCenter();
    const auto observer =
        centre.addObserver(InAppRageIAPHelper::kFailedRecharge, [failed](const std::string&, const platform::Value&) { ++*failed; });
    for (const auto& reply : table) {
        SCOPED_TRACE(reply.body);
        server.scriptOnce(kInAppPurchaseTestReceiptRoute, reply);
        tick();
        EXPECT_EQ(waitingRows(), 1) << "kept";
    }
    EXPECT_EQ(*failed, 3);
    EXPECT_EQ(server.dataSet().account().basicBalance, "12.50");
    tick();  // the order server's own answer
    EXPECT_EQ(waitingRows(), 0);
    EXPECT_EQ(server.dataSet().account().basicBalance, "18.50");
    const auto uploads = receiptUploads();
    ASSERT_EQ(uploads.size(), 4u);
    for (const auto& upload : uploads) EXPECT_EQ(upload["receipt"], uploads[0]["receipt"]);
    centre.removeObserver(observer);
}

// The order server may write its result as a text: "0" accepts the receipt as 0 does, so the
// paid receipt is not kept and sent again.
TEST_F(InAppPurchaseTest, AReceiptAcceptedWithATextResultIsNotSentAgain) {
    launchWithGoods();
    storeRow(kProduct6, "t-1");
    auto succeeded = std::make_shared<int>(0);
    auto& centre = platform::NotificationCenter::defaultCenter();
    const auto observer = centre.addObserver(InAppRageIAPHelper::kSucceedRecharge,
                                             [succeeded](const std::string&, const platform::Value&) { ++*succeeded; });
    server.scriptOnce(kInAppPurchaseTestReceiptRoute, HttpServerReply::json(R"({"result":"0","reason":"充值成功"})"));
    tick();
    EXPECT_EQ(*succeeded, 1);
    EXPECT_EQ(waitingRows(), 0) << "accepted: no longer kept";
    tick();
    EXPECT_EQ(receiptUploads().size(), 1u) << "not sent again";
    centre.removeObserver(observer);
}

TEST_F(InAppPurchaseTest, AResentReceiptNamesTheBuyerAfterAnAccountSwitch) {
    launchWithGoods();
    storeRow(kProduct6, "t-1", "10001");
    CommonFunc::SetLocalDataString(std::string("20002"), "zqid");
    tick();
    ASSERT_EQ(receiptUploads().size(), 1u);
    EXPECT_EQ(receiptUploads()[0]["account"], "10001");
    EXPECT_EQ(waitingRows(), 0);
}

TEST_F(InAppPurchaseTest, ATransactionDeliveredAgainIsStoredOnce) {
    // A purchase whose row was committed but whose transaction was never finished (the
    // program ended between the two): the store delivers it again at the next start.
    platform::storekit::PaymentTransaction left;
    left.payment = {kProduct6, 1};
    AppStoreSimulator::shared().scriptPayment({platform::storekit::Purchased, {}});
    left = AppStoreSimulator::shared().completePayment(left.payment);
    storeRow(kProduct6, left.transactionIdentifier);
    launchWithGoods();
    ASSERT_TRUE(waitFor([&] { return AppStoreSimulator::shared().unfinishedTransactions().empty(); }));
    EXPECT_EQ(waitingRows(), 1) << "no second row";
    EXPECT_TRUE(receiptUploads().empty());
    tick();
    EXPECT_EQ(waitingRows(), 0);
    EXPECT_EQ(server.dataSet().account().basicBalance, "18.50");
}

}  // namespace
