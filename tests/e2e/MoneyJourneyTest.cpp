// Journey: a subscriber tops up. On the recharge tab they choose a package, pay it with a
// telecom recharge card: a wrong card password is refused with the operator's reason and the
// right one is accepted, and the tab's balance shows the credit. Then they buy call credit
// from the app store; the program dies after the store took the payment and before the
// operator answered the receipt's upload. At the next start the receipt goes to the operator
// once, the operator credits it once, and the tab's balance shows it.
#include "tests/e2e/JourneyFixture.h"

#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "app/CustomTabBar.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/kits/storekit/AppStoreSimulator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "recharge/InAppRageIAPHelper.h"
#include "recharge/RechargeMoneyListViewController.h"
#include "recharge/SelectPayTypeViewController.h"
#include "recharge/UnRechargeInputViewController.h"

#include <nlohmann/json.hpp>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::HttpServerReply;
using platform::storekit::AppStoreSimulator;

constexpr int kRechargeTab = 3;
constexpr char kProduct[] = "com.local.netphone.iap30";
constexpr char kReceiptRoute[] = "/common_interface/order/ios_charge";
constexpr char kChargeRoute[] = "/common_interface/order/charge";
// The operator's telecom card (30 yuan): its number and password.
constexpr char kCardNumber[] = "1234567890123456789";
constexpr char kCardPassword[] = "123456789012345678";
constexpr char kWrongPassword[] = "987654321098765432";
constexpr int kTelecomCardRow = 2;  // in the operator's pay types

const platform::payment::RsaKeyPair& storeKeys() {
    static const auto keys = platform::payment::generateRsaKeyPair();
    return keys;
}

class MoneyJourneyTest : public JourneyTest {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        auto& store = AppStoreSimulator::shared();
        store.clearScripts();
        store.setSigningKey(storeKeys().privateKeyBase64);
        // The store keeps its own file, outside the application's folders.
        store.setStateFile(sandbox.root() / "AppStoreSimulator" / "transactions.json");
        ASSERT_TRUE(store.loadCatalogue(R"([{"product_id":"com.local.netphone.iap30","price":"30","title":"30元话费"}])"));
        server.dataSet().setAppStore(storeKeys().publicKeyBase64, {{kProduct, 3000, "30元话费"}});
        keepSecret(kCardPassword);
        keepSecret(kWrongPassword);
    }
    void TearDown() override {
        // Every receipt the client sent is as secret as a password.
        for (const auto& request : server.requests()) {
            if (request.route != kReceiptRoute) continue;
            const auto biz = nlohmann::json::parse(request.request.formValue("biz").value_or("{}"), nullptr, false);
            if (biz.is_object() && biz.contains("receipt") && biz["receipt"].is_string()) keepSecret(biz["receipt"]);
        }
        JourneyTest::TearDown();
        AppStoreSimulator::shared().setStateFile({});
        AppStoreSimulator::shared().clearScripts();
    }

    static std::shared_ptr<RechargeMoneyListViewController> tab() {
        return RechargeMoneyListViewController::shareInstance();
    }
    NavigationController* rechargeStack() const { return tabStack(kRechargeTab); }
    // The recharge tab with its balance answered.
    void showRechargeTab() {
        ASSERT_NO_FATAL_FAILURE(showTab(kRechargeTab));
        ASSERT_TRUE(waitFor([&] { return tab()->nowStateType() == RechargePurchaseModel::kAnswered; }));
        ui.drain();
    }
    bool balanceShows(const std::string& yuan) {
        return waitFor([&] { return ui.findLabel(yuan) != nullptr; }, 10s);
    }
    bool shows(View* view, const std::string& text) const {
        for (Label* label : ui.allOfType<Label>())
            if (label->text() == text && label->isDescendantOfView(view)) return true;
        return false;
    }
    // Taps the goods row with the name, scrolled into view as a person scrolls.
    void tapGoodsRow(const std::string& name) {
        ScrollView* scroll = tab()->mainscrollView();
        scroll->setContentOffset(Point{0, std::max(0.0, scroll->contentSize().height - scroll->frame().height())});
        ui.drain();
        TableView* goods = tab()->mainListView();
        for (int row = 0; row < goods->numberOfRowsInSection(0); ++row) {
            TableViewCell* cell = goods->cellForRowAtIndexPath({0, row});
            if (!cell || !shows(cell, name)) continue;
            ASSERT_TRUE(ui.tap(cell)) << name;
            ui.advance(500ms);
            return;
        }
        FAIL() << "no goods row " << name;
    }
    std::size_t requestsTo(const std::string& route) const { return countRoute(route); }
    ProgressOverlay* overlay() const { return ProgressOverlay::overlayForView(rechargeStack()->view()); }
    std::string overlayText() const { return overlay() ? overlay()->text() : "<no overlay>"; }
    // Types the card and confirms on the bar; waits for the operator's answer on screen.
    void payWithCard(const std::string& password) {
        const std::size_t before = requestsTo(kChargeRoute);
        ASSERT_NO_FATAL_FAILURE(typeInto("card.number", kCardNumber));
        ASSERT_NO_FATAL_FAILURE(typeInto("card.password", password));
        ui.savePng("card_typed");
        ASSERT_NO_FATAL_FAILURE(tapShownButton("navbar.right"));
        ASSERT_TRUE(waitFor([&] { return requestsTo(kChargeRoute) > before; }));
        ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->mode() != ProgressOverlayMode::Indeterminate; }));
    }
};

TEST_F(MoneyJourneyTest, ACardRechargeThenAStorePurchaseWhoseUploadOutlivesTheProgram) {
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));

    // The recharge tab: the balance of the account, the goods of the operator and the store.
    ASSERT_NO_FATAL_FAILURE(showRechargeTab());
    EXPECT_TRUE(balanceShows("12.50"));
    ui.savePng("recharge_tab");

    // 30元套餐, paid by a telecom card.
    ASSERT_NO_FATAL_FAILURE(tapGoodsRow("30元套餐"));
    auto* payTypes = dynamic_cast<SelectPayTypeViewController*>(rechargeStack()->topViewController());
    ASSERT_NE(payTypes, nullptr) << "the goods row opens the pay-type screen";
    TableViewCell* telecom = payTypes->payTypeTable()->cellForRowAtIndexPath({0, kTelecomCardRow});
    ASSERT_NE(telecom, nullptr);
    ASSERT_TRUE(ui.tap(telecom));
    ui.drain();
    ui.savePng("pay_types");
    ASSERT_TRUE(ui.tap(payTypes->confirmButton()));
    ui.advance(600ms);
    ASSERT_NE(dynamic_cast<UnRechargeInputViewController*>(rechargeStack()->topViewController()), nullptr)
        << "the telecom card opens the card entry";

    // A wrong password: the operator's reason, the typed number kept, nothing credited.
    ASSERT_NO_FATAL_FAILURE(payWithCard(kWrongPassword));
    EXPECT_EQ(overlay()->mode(), ProgressOverlayMode::Error);
    EXPECT_EQ(overlayText(), "充值卡无效");
    ui.savePng("card_refused");
    EXPECT_EQ(server.dataSet().account().basicBalance, "12.50");
    ui.advance(2500ms);
    ASSERT_NE(dynamic_cast<UnRechargeInputViewController*>(rechargeStack()->topViewController()), nullptr);
    // The typed card stays after a refusal; the person clears both fields and types again.
    for (const char* name : {"card.number", "card.password"}) {
        auto* field = dynamic_cast<TextField*>(ui.named(name));
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->text().empty()) << name;
        field->setText({});
    }

    // The right password: accepted, the entry closes, the tab shows the new balance.
    ASSERT_NO_FATAL_FAILURE(payWithCard(kCardPassword));
    EXPECT_EQ(overlayText(), "充值成功");
    ui.savePng("card_accepted");
    ui.advance(2500ms);
    EXPECT_EQ(rechargeStack()->topViewController(), payTypes) << "the card entry closed";
    ASSERT_NO_FATAL_FAILURE(tapBack());
    ASSERT_NO_FATAL_FAILURE(showRechargeTab());
    EXPECT_TRUE(balanceShows("42.50"));
    ui.savePng("balance_after_card");

    // The store purchase: the store takes the payment, the receipt goes to the operator, whose
    // answer does not come before the program dies.
    server.scriptOnce(kReceiptRoute, HttpServerReply::neverAnswer());
    ASSERT_NO_FATAL_FAILURE(tapGoodsRow("30元话费"));
    ASSERT_TRUE(pump([&] { return requestsTo(kReceiptRoute) == 1; }, 100ms)) << alertMessage();
    ui.savePng("receipt_sent");
    EXPECT_TRUE(AppStoreSimulator::shared().unfinishedTransactions().empty())
        << "the store finished the transaction once the receipt was kept";
    EXPECT_TRUE(server.dataSet().creditedStoreTransactions().empty());

    // Killed: no answer reaches this run; a new process starts on the dial tab.
    restart();
    ASSERT_TRUE(dialTabShown());
    EXPECT_EQ(requestsTo(kReceiptRoute), 1u);
    // The kept receipt goes out on the purchase handler's next round, once.
    ASSERT_TRUE(pump([&] { return server.dataSet().creditedStoreTransactions().size() == 1; }, 1s, 60s))
        << requestsTo(kReceiptRoute) << " uploads";
    ASSERT_TRUE(waitFor([] { return InAppRageIAPHelper::sharedHelper()->uploadsInFlight() == 0; }));
    for (int round = 0; round < 3; ++round) {  // more rounds: nothing left to send
        ui.advance(30s);
        waitFor([] { return false; }, 300ms);
    }
    EXPECT_EQ(requestsTo(kReceiptRoute), 2u) << "the kept receipt is uploaded once more, and only once";
    EXPECT_EQ(server.dataSet().account().basicBalance, "72.50");
    // The accepted upload is announced as a purchase's is.
    if (alert()) {
        EXPECT_EQ(alert()->title(), "恭喜你");
        ui.savePng("receipt_accepted_after_restart");
        ui.advance(400ms);  // the alert's entrance
        ASSERT_TRUE(ui.tap(ui.button("确定")));
        ui.advance(500ms);
    }
    ASSERT_NO_FATAL_FAILURE(showRechargeTab());
    EXPECT_TRUE(balanceShows("72.50"));
    ui.savePng("balance_after_restart");
}

}  // namespace
}  // namespace netphone::e2e
