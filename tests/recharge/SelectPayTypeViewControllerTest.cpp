// The pay-type screen driven through the window against the local operator: the layout with
// the configured pay types, pay type 0 chosen at first and a choice kept across visits, the
// routes by pay kind, the charge order of both order routes, the hand-off to the payment
// client (checked by a payment client of its own), the install alert when there is none, the
// bank-card plugin's launch message and screen, and refused, empty and missing answers.
#include "recharge/SelectPayTypeViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/bankcard/BankCardHomeViewController.h"
#include "platform/kits/bankcard/BankCardPlugin.h"
#include "platform/kits/payment/FakePaymentClient.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "recharge/PaymentAccount.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/SelectPayTypeViewCell.h"
#include "recharge/UnRechargeInputViewController.h"
#include "tests/more/MoreScreenFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using netphone::test::MoreScreenFixture;
using operator_sim::HttpServerReply;
using platform::payment::FakePaymentClient;

// Drives the pay-type screen through the window against the simulated operator server from
// MoreScreenFixture, judging the screen by the requests recorded on the charge route, the overlay,
// the alerts and what reaches the fake payment client or the bank-card plugin. SetUp seeds the
// local account data, stores the operator's default pay types, overrides the payment account with
// generated keys and installs an alert presenter before building a fresh screen. Each test then
// opens the screen with a goods node, picks a row and confirms. Replies are scripted per test with
// scriptOnce or scriptAlways, and waitFor and advance let the asynchronous order, overlay and
// plugin steps finish before the checks.
constexpr char kSelectPayTypeViewControllerTestChargeRoute[] = "/common_interface/order/charge";
// Row of each pay kind in the operator's default pay types.
enum Row { kMobileCard = 0, kUnicomCard, kTelecomCard, kOwnCard, kPaymentClient, kBankCard };

// Built once per process and held in a function-local static, so SetUp's account override and
// installClient's fake client always use the same merchant pair: the account signs with the
// private half and the client checks with the public half.
const platform::payment::RsaKeyPair& selectPayTypeViewControllerTestMerchantKeys() {
    static const auto keys = platform::payment::generateRsaKeyPair();
    return keys;
}
// The service pair is split the other way round: the account gets the public key and the fake
// client gets the private key.
const platform::payment::RsaKeyPair& selectPayTypeViewControllerTestServiceKeys() {
    static const auto keys = platform::payment::generateRsaKeyPair();
    return keys;
}

// Good type "2" and a count of "1" are fixed. Only the price, ID and name vary, and the price is
// also embedded in the description text.
MoneyInfoNode goods(const std::string& price, const std::string& id, const std::string& name) {
    MoneyInfoNode node;
    node.setMoneyStr(price);
    node.setGoodTypesStr("2");
    node.setGoodIDStr(id);
    node.setMoneyBuyNumber("1");
    node.setMoneyNameStr(name);
    node.setMoneyDescriptStr("充" + price + "元送5元，到账后即可拨打全国电话，话费永久有效，不限通话时段");
    return node;
}

// Flattens the order's key/value pairs into a map so a test can look a field up by name; if a key
// is repeated, its last value wins.
std::map<std::string, std::string> fieldsOf(const FakePaymentClient::ReceivedOrder& order) {
    std::map<std::string, std::string> fields;
    for (const auto& [key, value] : order.fields) fields[key] = value;
    return fields;
}

class PayTypeScreenTest : public MoreScreenFixture {
protected:
    void SetUp() override {
        CommonFunc::SetLocalDataString("10001", "zqid");
        CommonFunc::SetLocalDataString("123456", "zqpsw");
        CommonFunc::SetLocalDataString("13800138000", "phone");
        CommonFunc::SetLocalDataString("充值100元送50元", "pay_info");
        // The simulator's default config goes through JSON text into a platform::Value, and only
        // its paytypes list is stored; the Row enum's six rows come from that list.
        const auto config = nlohmann::json::parse(operator_sim::DefaultDataSet::defaultConfig().dump());
        const auto payTypes = platform::Value::fromJson(config["defaultconfig"]["bootini"]["paytypes"].dump());
        recharge_config::savePayTypes(*payTypes, false);
        PaymentAccount account;
        account.partner = "3716452908132649";
        account.seller = "pay@netphone.local";
        account.merchantPrivateKey = selectPayTypeViewControllerTestMerchantKeys().privateKeyBase64;
        account.servicePublicKey = selectPayTypeViewControllerTestServiceKeys().publicKeyBase64;
        account.notifyHost = "notify.local:8088";
        PaymentAccount::setOverride(account);
        // Launch messages are a static record shared by all tests, so they are cleared before each
        // one rather than in TearDown.
        platform::bankcard::BankCardPlugin::clearLaunchMessages();
        platform::AlertPresenter::setShared(std::make_shared<AlertViewPresenter>());
        showShell();
        screen_ = std::make_shared<SelectPayTypeViewController>();
    }
    // Resets the two globals that SetUp replaced, so the next test does not inherit this test's
    // presenter or account.
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        PaymentAccount::setOverride(std::nullopt);
    }

    // Hands the goods to the screen before pushing it onto the navigation stack. Reopening pushes
    // the same screen_ object again unless a test rebuilds it.
    void open(const MoneyInfoNode& chosen) {
        screen_->setSelectInfo(chosen);
        push(screen_);
    }
    // Only tests that call this have a payment client; the others exercise the path that shows the
    // install alert.
    void installClient() {
        client_ = std::make_unique<FakePaymentClient>(selectPayTypeViewControllerTestMerchantKeys().publicKeyBase64, selectPayTypeViewControllerTestServiceKeys().privateKeyBase64);
    }
    // Taps the real cell in section 0 and then drains the UI queue. An ASSERT here returns only
    // from this helper, so the calling test keeps running after a failure.
    void chooseRow(int row) {
        TableViewCell* cell = screen_->payTypeTable()->cellForRowAtIndexPath(IndexPath{0, row});
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(ui_.tap(cell));
        ui_.drain();
    }
    void confirm() {
        ASSERT_TRUE(ui_.tap(screen_->confirmButton()));
        ui_.drain();
    }
    // Counts rows from the table itself, skips null cells, and treats a row as chosen only if its
    // accessory is a Checkmark.
    std::vector<int> checkedRows() {
        std::vector<int> rows;
        for (int row = 0; row < screen_->payTypeTable()->numberOfRowsInSection(0); ++row) {
            TableViewCell* cell = screen_->payTypeTable()->cellForRowAtIndexPath(IndexPath{0, row});
            if (cell && cell->accessoryType() == TableViewCellAccessoryType::Checkmark) rows.push_back(row);
        }
        return rows;
    }
    // Filters the server's recorded requests down to the charge route, so other traffic from the
    // fixture is not counted.
    std::vector<operator_sim::RecordedRequest> charges() const {
        std::vector<operator_sim::RecordedRequest> out;
        for (const auto& request : server_.requests())
            if (request.route == kSelectPayTypeViewControllerTestChargeRoute) out.push_back(request);
        return out;
    }
    // Looks the overlay up on the navigation view at every call, so the result is null once the
    // overlay has been removed.
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(moreNavigation().view()); }
    // Confirms and waits until the order was sent and its answer handled.
    void confirmAndWaitForAnswer() {
        // Counts the charges made so far, so a charge sent by an earlier case in the same test is
        // not mistaken for this one. The second wait lasts until the overlay is gone or has left
        // Indeterminate mode, meaning the answer has been handled.
        const std::size_t before = charges().size();
        confirm();
        ASSERT_TRUE(waitFor([&] { return charges().size() > before; }));
        ASSERT_TRUE(waitFor([&] { return !overlay() || overlay()->mode() != ProgressOverlayMode::Indeterminate; }));
    }

    std::shared_ptr<SelectPayTypeViewController> screen_;
    std::unique_ptr<FakePaymentClient> client_;
};

// The table's height is 36 per row plus 50, so six rows give 266. The button therefore starts at y
// 54 + 266 = 320, and x 57 with width 206 centres it in a width of 320. The initial choice, row 0,
// gives pay code 8 and pay kind 701.
TEST_F(PayTypeScreenTest, TheScreenShowsTheAccountTheGoodsAndThePayTypesWithTheFirstChosen) {
    open(goods("30", "2", "30元套餐"));
    EXPECT_EQ(screen_->title(), "选择充值方式");
    EXPECT_EQ(screen_->navigationItem().backTitle(), "上一步");
    EXPECT_EQ(screen_->accountLabel()->text(), "Tuvo账号：13800138000");
    EXPECT_EQ(screen_->goodsLabel()->text(), "已选择充值套餐：30元套餐");
    ASSERT_EQ(screen_->payTypeTable()->numberOfRowsInSection(0), 6);
    EXPECT_EQ(screen_->payTypeTable()->frame(), (Rect{0, 54, 320, 36 * 6 + 50}));
    EXPECT_EQ(screen_->confirmButton()->frame(), (Rect{57, 54 + 36 * 6 + 50, 206, 40}));
    EXPECT_EQ(checkedRows(), std::vector<int>{0});
    EXPECT_EQ(screen_->accountInfo().payCodeStr(), "8");
    EXPECT_EQ(screen_->accountInfo().payKindStr(), "701");
    EXPECT_EQ(screen_->accountInfo().paytypeStr(), "移动充值卡");
    auto* cell = dynamic_cast<SelectPayTypeViewCell*>(
        screen_->payTypeTable()->cellForRowAtIndexPath(IndexPath{0, kPaymentClient}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->descriptLable()->text(), "支付宝");
    EXPECT_FALSE(cell->leftIconView()->image().isNull());
    // The goods description under the button, because pay_info is set.
    const Rect button = screen_->confirmButton()->frame();
    // The description sits 10 below the button's bottom edge (320 + 40 + 10 = 370), and the scroll
    // content ends at the label's bottom.
    EXPECT_EQ(screen_->descriptLabel()->frame().y(), button.y() + 40 + 10);
    EXPECT_GT(screen_->descriptLabel()->frame().height(), 20);
    EXPECT_EQ(screen_->scrollView()->contentSize().height,
              screen_->descriptLabel()->frame().y() + screen_->descriptLabel()->frame().height());
    ui_.savePng("first_visit");
}

// Without pay_info, the label frame stays empty and the content ends at the bottom of the button:
// 54 + 266 + 40 = 360.
TEST_F(PayTypeScreenTest, WithoutPayInfoTheDescriptionIsNotShown) {
    CommonFunc::SetLocalDataString("", "pay_info");
    open(goods("30", "2", "30元套餐"));
    EXPECT_EQ(screen_->descriptLabel()->frame(), Rect{});
    EXPECT_EQ(screen_->scrollView()->contentSize().height, 54 + 36 * 6 + 50 + 40);
}

// The same screen object is popped and pushed again. The telecom choice (code 12, kind 703) is
// kept, while the goods ID is taken from the new node ("1").
TEST_F(PayTypeScreenTest, AChosenPayTypeStaysChosenOnTheNextVisit) {
    open(goods("30", "2", "30元套餐"));
    chooseRow(kTelecomCard);
    EXPECT_EQ(checkedRows(), std::vector<int>{kTelecomCard});
    EXPECT_EQ(screen_->accountInfo().payCodeStr(), "12");
    EXPECT_EQ(screen_->accountInfo().payKindStr(), "703");
    moreNavigation().popViewController(false);
    ui_.drain();

    open(goods("10", "1", "10元套餐"));
    EXPECT_EQ(screen_->goodsLabel()->text(), "已选择充值套餐：10元套餐");
    EXPECT_EQ(checkedRows(), std::vector<int>{kTelecomCard});
    EXPECT_EQ(screen_->accountInfo().payCodeStr(), "12");
    EXPECT_EQ(screen_->accountInfo().goodIDStr(), "1");
    ui_.savePng("second_visit");
}

// All four card kinds end on one UnRechargeInputViewController, which is reused across confirms.
// The entry carries the chosen row's pay code and goods ID "2", and the 600 ms advance lets the
// push finish.
TEST_F(PayTypeScreenTest, CardKindsOpenOneCardEntryAndUnknownKindsDoNothing) {
    open(goods("30", "2", "30元套餐"));
    std::shared_ptr<UnRechargeInputViewController> entry;
    for (int row : {kMobileCard, kUnicomCard, kTelecomCard, kOwnCard}) {
        SCOPED_TRACE(row);
        chooseRow(row);
        confirm();
        ui_.advance(600ms);
        ASSERT_NE(screen_->unRechargeInput(), nullptr);
        if (!entry) entry = screen_->unRechargeInput();
        EXPECT_EQ(screen_->unRechargeInput(), entry);
        EXPECT_EQ(moreNavigation().topViewController(), entry.get());
        EXPECT_EQ(entry->moneyInfoObject().payCodeStr(), screen_->accountInfo().payCodeStr());
        EXPECT_EQ(entry->moneyInfoObject().goodIDStr(), "2");
        moreNavigation().popViewController(false);
        ui_.drain();
    }

    // A pay kind this version does not know.
    auto config = nlohmann::json::array({{{"desc", "新方式"}, {"paytype", "9"}, {"paykind", 706}}});
    // Replaces the stored pay types with a single entry of kind 706. The screen is rebuilt so that
    // it reads the new list, and confirming it leaves the screen on top with no overlay and no
    // charge request.
    recharge_config::savePayTypes(*platform::Value::fromJson(config.dump()), false);
    screen_ = std::make_shared<SelectPayTypeViewController>();
    open(goods("30", "2", "30元套餐"));
    EXPECT_EQ(screen_->accountInfo().payKindStr(), "706");
    confirm();
    ui_.advance(600ms);
    EXPECT_EQ(moreNavigation().topViewController(), screen_.get());
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_TRUE(charges().empty());
}

// A price of "10.5" reaches the client as total_fee "10.50", while body keeps the price text as
// given. The order must carry a valid signature, the screen's order ID and the tuVO return scheme.
TEST_F(PayTypeScreenTest, ThePaymentClientGetsASignedOrderForTheExactPrice) {
    installClient();
    open(goods("10.5", "3", "10.5元套餐"));
    chooseRow(kPaymentClient);
    confirmAndWaitForAnswer();
    EXPECT_EQ(overlay(), nullptr) << "the hand-off ends the overlay";

    const auto sent = charges();
    ASSERT_EQ(sent.size(), 1u);
    const auto biz = nlohmann::ordered_json::parse(sent[0].request.formValue("biz").value_or("{}"));
    EXPECT_EQ(biz["paytype"], "4");
    EXPECT_EQ(biz["goodsid"], "3");
    EXPECT_EQ(biz["cardno"], "012345678901234");
    EXPECT_EQ(biz["syncflag"], "n");
    // The order request's biz JSON must hold exactly 14 keys; paytype "4" marks the payment-client
    // route.
    EXPECT_EQ(biz.size(), 14u);

    ASSERT_EQ(client_->orders().size(), 1u);
    const auto& order = client_->orders()[0];
    EXPECT_TRUE(order.signatureValid);
    EXPECT_EQ(order.returnScheme, "tuVO");
    auto fields = fieldsOf(order);
    EXPECT_EQ(fields["total_fee"], "10.50");
    EXPECT_EQ(fields["body"], "充值10.5");
    EXPECT_EQ(fields["out_trade_no"], screen_->orderID());
    EXPECT_NE(fields["notify_url"].find("/epay/notify"), std::string::npos) << "the answer's notify address";
    ASSERT_TRUE(waitFor([&] { return !client_->returnedURLs().empty(); }));
    EXPECT_EQ(client_->returnedURLs()[0].rfind("tuVO://", 0), 0u);
}

// The scripted answer has an empty notify_url, so the configured address is used. Its price "30"
// stays "30", while "10.5" in the earlier test became "10.50".
TEST_F(PayTypeScreenTest, AnOrderAnswerWithoutNotifyAddressUsesTheConfiguredOne) {
    installClient();
    server_.scriptOnce(kSelectPayTypeViewControllerTestChargeRoute, HttpServerReply::json(R"({"result":0,"reason":"","orderid":"A77","notify_url":""})"));
    open(goods("30", "2", "30元套餐"));
    chooseRow(kPaymentClient);
    confirmAndWaitForAnswer();
    ASSERT_EQ(client_->orders().size(), 1u);
    auto fields = fieldsOf(client_->orders()[0]);
    EXPECT_EQ(fields["notify_url"], "http://notify.local:8088/epay/gateway/alipay_security.act");
    EXPECT_EQ(fields["out_trade_no"], "A77");
    EXPECT_EQ(fields["total_fee"], "30");
}

// No client is installed, so the order still goes out and then alert 123 appears. Tapping 确定 must
// add exactly one opened URL, and that URL must be the store page.
TEST_F(PayTypeScreenTest, WithoutAPaymentClientTheInstallAlertOpensItsStorePage) {
    open(goods("30", "2", "30元套餐"));
    chooseRow(kPaymentClient);
    confirmAndWaitForAnswer();
    ui_.advance(400ms);
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), 123);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "您还没有安装支付宝的客户端，请先装。");
    EXPECT_EQ(overlay(), nullptr);
    ui_.savePng("install_alert");
    const std::size_t opened = Application::shared().openedURLs().size();
    ASSERT_TRUE(ui_.tap(ui_.button("确定")));
    ui_.advance(400ms);
    const auto& urls = Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), opened + 1);
    EXPECT_EQ(urls.back(), ExternalPaymentHandOff::clientStorePage());
    EXPECT_NE(urls.back().find("/cn/app/id333206289?mt=8"), std::string::npos);
}

TEST_F(PayTypeScreenTest, ABadMerchantKeyShowsTheSignatureError) {
    installClient();
    PaymentAccount account = PaymentAccount::current();
    // Replaces the merchant key with text that is not a key, so signing fails. The overlay shows
    // 签名错误！ and no order reaches the client.
    account.merchantPrivateKey = "bm90IGEga2V5";
    PaymentAccount::setOverride(account);
    open(goods("30", "2", "30元套餐"));
    chooseRow(kPaymentClient);
    confirmAndWaitForAnswer();
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->text(), "签名错误！");
    EXPECT_TRUE(client_->orders().empty());
}

// The bank-card route builds one launch message whose elements are joined by 23 blanks with no
// newline, and whose merchantOrderId starts with U. The plugin hides the navigation bar, and its
// cancel button brings back the bar and this screen.
TEST_F(PayTypeScreenTest, TheBankCardPluginGetsTheLaunchMessageAndGivesTheBarBack) {
    open(goods("30", "2", "30元套餐"));
    chooseRow(kBankCard);
    confirmAndWaitForAnswer();
    ui_.advance(600ms);
    ASSERT_EQ(platform::bankcard::BankCardPlugin::launchMessages().size(), 1u);
    const std::string& message = platform::bankcard::BankCardPlugin::launchMessages()[0];
    const std::string blanks(23, ' ');
    const std::string expectedStart = "<?xml version='1.0' encoding='UTF-8'?>" + blanks +
                                      "<upomp application=\"LanchPay.Req\" version='1.0.0'>" + blanks +
                                      "<merchantId>898000000000001</merchantId>" + blanks + "<merchantOrderId>U";
    EXPECT_EQ(message.rfind(expectedStart, 0), 0u) << message;
    EXPECT_NE(message.find(blanks + "<sign>c2lnbmVkLWJ5LXRoZS1vcGVyYXRvcg==</sign>" + blanks + "</upomp>"),
              std::string::npos);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    auto* plugin = dynamic_cast<platform::bankcard::BankCardHomeViewController*>(moreNavigation().topViewController());
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(moreNavigation().isNavigationBarHidden());
    ui_.savePng("bank_card_plugin");
    ASSERT_TRUE(ui_.tap(plugin->cancelButton()));
    ui_.advance(600ms);
    EXPECT_FALSE(moreNavigation().isNavigationBarHidden());
    EXPECT_EQ(moreNavigation().topViewController(), screen_.get());
}

// The static builder escapes <, &, " and ' in each value, and BankCardPlugin::elementText turns
// the escaped sign back into its raw text.
TEST_F(PayTypeScreenTest, LaunchMessageValuesAreEscaped) {
    auto reply = platform::Value::fromJson(
        R"({"merchantId":"a<b","merchantOrderId":"1&2","merchantOrderTime":"\"t\"","sign":"x'</sign>"})");
    const std::string message = SelectPayTypeViewController::cardPayLaunchMessage(*reply);
    EXPECT_NE(message.find("<merchantId>a&lt;b</merchantId>"), std::string::npos);
    EXPECT_NE(message.find("<merchantOrderId>1&amp;2</merchantOrderId>"), std::string::npos);
    EXPECT_NE(message.find("<merchantOrderTime>&quot;t&quot;</merchantOrderTime>"), std::string::npos);
    EXPECT_NE(message.find("<sign>x&apos;&lt;/sign&gt;</sign>"), std::string::npos);
    EXPECT_EQ(platform::bankcard::BankCardPlugin::elementText(message, "sign"), "x'</sign>");
}

// One screen goes through all cases. Each case must show its text until 200 ms before its time and
// be gone 800 ms after it. clearScripts stops a reply, including the scriptAlways one that covers
// the client's retry on a closed connection, from leaking into the next case.
TEST_F(PayTypeScreenTest, RefusedIncompleteAndMissingAnswers) {
    installClient();
    struct Case {
        const char* what;
        int row;
        HttpServerReply reply;
        const char* text;
        std::chrono::milliseconds shown;
        bool always = false;  // the client tries a closed connection again
    };
    const Case cases[] = {
        {"refused order", kPaymentClient, HttpServerReply::json(R"({"result":5,"reason":"商品已下架"})"), "商品已下架",
         2000ms},
        {"refused card order", kBankCard, HttpServerReply::json(R"({"result":5,"reason":"商品已下架"})"), "商品已下架",
         2000ms},
        {"no order id", kPaymentClient, HttpServerReply::json(R"({"result":0,"reason":"","notify_url":"http://x"})"),
         "系统繁忙，请稍后再试", 2000ms},
        {"no answer", kPaymentClient, HttpServerReply::closeWithoutAnswer(), "请检查您的网络后重试", 1000ms, true},
    };
    open(goods("30", "2", "30元套餐"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.always) {
            server_.scriptAlways(kSelectPayTypeViewControllerTestChargeRoute, c.reply);
        } else {
            server_.scriptOnce(kSelectPayTypeViewControllerTestChargeRoute, c.reply);
        }
        chooseRow(c.row);
        confirmAndWaitForAnswer();
        ASSERT_NE(overlay(), nullptr);
        EXPECT_EQ(overlay()->text(), c.text);
        if (std::string(c.what) == "refused order") ui_.savePng("refused");
        ui_.advance(c.shown - 200ms);
        EXPECT_NE(overlay(), nullptr);
        ui_.advance(1000ms);
        EXPECT_EQ(overlay(), nullptr);
        server_.clearScripts();
    }
    // None of the failed answers may reach the payment client or the bank-card plugin.
    EXPECT_TRUE(client_->orders().empty());
    EXPECT_TRUE(platform::bankcard::BankCardPlugin::launchMessages().empty());
}

// An accepted card answer without merchantOrderId still launches the plugin, and its
// merchantOrderId element is left empty.
TEST_F(PayTypeScreenTest, AnAcceptedCardOrderGoesToThePluginAsAnswered) {
    server_.scriptOnce(kSelectPayTypeViewControllerTestChargeRoute,
                       HttpServerReply::json(R"({"result":0,"merchantId":"1","merchantOrderTime":"2","sign":"s"})"));
    open(goods("30", "2", "30元套餐"));
    chooseRow(kBankCard);
    confirmAndWaitForAnswer();
    ui_.advance(600ms);
    ASSERT_EQ(platform::bankcard::BankCardPlugin::launchMessages().size(), 1u);
    const std::string& message = platform::bankcard::BankCardPlugin::launchMessages()[0];
    const std::string blanks(23, ' ');
    EXPECT_NE(message.find("<merchantId>1</merchantId>" + blanks + "<merchantOrderId></merchantOrderId>" + blanks +
                           "<merchantOrderTime>2</merchantOrderTime>"),
              std::string::npos)
        << message;
    EXPECT_NE(dynamic_cast<platform::bankcard::BankCardHomeViewController*>(moreNavigation().topViewController()),
              nullptr);
}

// The answer is delayed 300 ms, and the bank-card row is chosen while the order is under way. The
// answer must still go to the payment client as order A9, so the route is fixed when confirm is
// pressed.
TEST_F(PayTypeScreenTest, AnAnswerActsOnTheRouteThatAskedForIt) {
    installClient();
    server_.scriptOnce(kSelectPayTypeViewControllerTestChargeRoute,
                       HttpServerReply::json(R"({"result":0,"reason":"","orderid":"A9","notify_url":"http://n/"})")
                           .after(300ms));
    open(goods("30", "2", "30元套餐"));
    chooseRow(kPaymentClient);
    confirm();
    // The user picks another pay type while the order is under way (the overlay lets taps of
    // the test through to the table's model).
    screen_->didSelectRowAtIndexPath(*screen_->payTypeTable(), IndexPath{0, kBankCard});
    ASSERT_TRUE(waitFor([&] { return !client_->orders().empty(); }));
    EXPECT_EQ(fieldsOf(client_->orders()[0])["out_trade_no"], "A9");
    EXPECT_TRUE(platform::bankcard::BankCardPlugin::launchMessages().empty());
}

}  // namespace
