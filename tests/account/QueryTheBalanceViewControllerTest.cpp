// The balance screen against the local operator: one request per load, the rows and the
// "%0.2f 元" values, the account name rules, the offer label, answers that build nothing,
// leaving before the answer, and the way on to the recharge tab and the tariff page.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountScreenFactory.h"
#include "account/LoginAlerts.h"
#include "account/QueryTheBalanceViewController.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/account/AccountScreenFixture.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <future>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::DefaultDataSet;
using operator_sim::HttpServerReply;
using operator_sim::TestAccount;
using platform::Value;

namespace account_test {
namespace {

class BalanceTest : public PushedScreenTest<QueryTheBalanceViewController> {
protected:
    // The tariff test installs a website maker, and the destructor resets it so later tests get
    // the default.
    ~BalanceTest() override { AccountScreenFactory::setWebsiteMaker(nullptr); }
    // The More stack is opened once; each call pushes a new screen, whose load asks at once.
    void show(bool tall = false) {
        // The flag keeps the More stack from being opened again on a second show within one test.
        if (!moreNavigationShown_) openMoreStack(tall);
        moreNavigationShown_ = true;
        pushNew();
    }
    void showAndWait(bool tall = false) {
        show(tall);
        ASSERT_TRUE(waitFor([&] { return server_.requestCount() >= 1; }));
        ASSERT_TRUE(waitForOverlayMark());
        ui_.advance(500ms);  // the overlay fades
    }
    // Reads the label named "balance.value" plus the row number, e.g. "balance.value1" for row 1.
    std::string value(int row) const { return labelText("balance.value" + std::to_string(row)); }

    bool moreNavigationShown_ = false;
};

// balanceText formats numbers and numeric strings with two decimals. A null value or non-numeric
// text gives "0.00 元", and the halfway 0.125 comes out as "0.12".
TEST(BalanceText, ReadsNumbersAndNumericTexts) {
    const std::pair<Value, const char*> cases[] = {
        {Value("12.5"), "12.50 元"}, {Value(3), "3.00 元"},       {Value(0.125), "0.12 元"},
        {Value(), "0.00 元"},        {Value("abc"), "0.00 元"},   {Value("-1.5"), "-1.50 元"},
    };
    for (const auto& [reply, text] : cases) EXPECT_EQ(QueryTheBalanceViewController::balanceText(reply), text);
}

struct NameCase {
    const char* name;
    const char* code;
    const char* phone;  // nullptr: none stored
    const char* email;
    const char* expected;
};

// For China, a phone is shown without its leading "0086", and a missing or empty phone falls back
// to the zqid. An account outside China with an e-mail shows the e-mail even when a phone is
// stored.
TEST_F(BalanceTest, TheAccountNameFollowsTheAccountKind) {
    const NameCase cases[] = {
        {"China, phone with its country prefix", "+86", "008613800138000", nullptr, "13800138000"},
        {"China, plain phone", "+86", "13800138000", nullptr, "13800138000"},
        {"China, no phone", "+86", nullptr, nullptr, "10001"},
        {"China, empty phone", "+86", "", nullptr, "10001"},
        {"e-mail account", "+1", "13800138000", "world@example.com", "world@example.com"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes zqid, phone and e-mail itself, with nullopt for the absent ones, so no
        // row depends on what the row before wrote.
        CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
        CommonFunc::SetLocalDataString(c.phone ? std::optional<std::string>(c.phone) : std::nullopt, "phone");
        CommonFunc::SetLocalDataString(c.email ? std::optional<std::string>(c.email) : std::nullopt, "email");
        // The country name follows the code: "中国" for "+86", "美国" otherwise.
        PublicFunc::SetAccountCountryCodeAndName(std::string(c.code), std::string(c.code == std::string("+86") ? "中国" : "美国"));
        EXPECT_EQ(QueryTheBalanceViewController::accountName(), c.expected);
    }
}

TEST_F(BalanceTest, ShowsTheRowsOfTheAnswer) {
    storeAccount(TestAccount{});
    // The stored pay_info appears in the description label after the "最新优惠：" prefix.
    CommonFunc::SetLocalDataString(std::string("充值100元送50元"), "pay_info");
    showAndWait();
    // Each load sends exactly one request.
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(server_.requests().front().route, "/mobile/search_balance");
    EXPECT_EQ(value(0), "13800138000");
    EXPECT_EQ(value(1), "12.50 元");
    EXPECT_EQ(value(2), "3.00 元");
    EXPECT_EQ(value(3), "2030-12-31");
    ASSERT_TRUE(screen_->descriptionLabel());
    EXPECT_TRUE(screen_->descriptionLabel()->isVisible());
    EXPECT_EQ(screen_->descriptionLabel()->text(), "最新优惠：充值100元送50元");
    EXPECT_GT(screen_->descriptionLabel()->frame().height(), 0);
    ui_.savePng();
}

TEST_F(BalanceTest, MissingKeysShowZeroAndAnEmptyOfferIsHidden) {
    storeAccount(DefaultDataSet::emailAccount(), true);
    // The scripted reply carries only result and basicbalance. The missing numeric key shows "0.00
    // 元" and the missing date row stays empty.
    server_.scriptOnce("/mobile/search_balance", HttpServerReply::json(R"({"result":0,"basicbalance":"12.5"})"));
    showAndWait(true);
    EXPECT_EQ(value(0), "world@example.com");
    EXPECT_EQ(value(1), "12.50 元");
    EXPECT_EQ(value(2), "0.00 元");
    EXPECT_EQ(value(3), "");
    // With no pay_info stored, the description label is hidden, while the recharge button stays
    // tappable.
    EXPECT_FALSE(screen_->descriptionLabel()->isVisible());
    EXPECT_TRUE(ui_.tappable(ui_.named("balance.recharge")));
    ui_.savePng("tall_no_offer");
}

TEST_F(BalanceTest, ABadAnswerLeavesAnEmptyScreen) {
    // The "refused" case stores the password "nope", so the operator rejects the query with the
    // given text.
    const auto cases = badAnswers("/mobile/search_balance", {"refused", [](operator_sim::HttpApiServer&) {
                                                                  CommonFunc::SetLocalDataString(std::string("nope"), "zqpsw");
                                                              },
                                                              "账号或密码错误"});
    for (const BadAnswer& bad : cases) {
        SCOPED_TRACE(bad.name);
        storeAccount(TestAccount{});
        bad.script(server_);
        ASSERT_NO_FATAL_FAILURE(sendExpectingFailure(bad, [&] { show(); }));
        // A failing answer builds neither the result table nor the recharge button.
        EXPECT_FALSE(screen_->resultTable());
        EXPECT_FALSE(ui_.findNamed("balance.recharge"));
        if (bad.name == "refused") ui_.savePng("refused");
        // Popping to the root and waiting 2000 ms clear the screen and its alert before the next
        // case pushes a new one.
        moreNavigation().popToRootViewController(false);
        ui_.advance(2000ms);
    }
}

TEST_F(BalanceTest, LeavingBeforeTheAnswerHandlesNothing) {
    storeAccount(TestAccount{});
    // The answer comes only once the screen is left, however slow the machine.
    std::promise<void> answer;
    server_.scriptOnce("/mobile/search_balance",
                       HttpServerReply::json(R"({"result":0})").untilReleased(answer.get_future().share()));
    show();
    std::weak_ptr<QueryTheBalanceViewController> gone = screen_;
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    // The screen is left while the operator still holds the answer.
    moreNavigation().popViewController(false);
    ui_.drain();
    // Leaving shows no overlay of any kind.
    EXPECT_FALSE(overlayShowsError() || overlayShowsSuccess());
    EXPECT_EQ(overlayText(), "");
    answer.set_value();
    // A waitFor on false only waits the full 2500 ms, long enough for the released answer to
    // arrive and be handled.
    waitFor([] { return false; }, 2500ms);
    // The fixture still holds screen_, so its state after the late answer can be read: no table
    // was built.
    EXPECT_FALSE(screen_->resultTable());
    EXPECT_EQ(overlayText(), "");
}

TEST_F(BalanceTest, RechargeGoesToTheRechargeTab) {
    storeAccount(TestAccount{});
    showAndWait();
    // Resetting analytics makes the tap's event the only one recorded.
    platform::AnalyticsKit::reset();
    tapNamed("balance.recharge");
    ui_.advance(400ms);
    EXPECT_NE(topScreen(), screen_.get());
    // The shell was asked for exactly one tab switch, to kRechargeTab.
    EXPECT_EQ(shell_.selectedTabs, (std::vector<int>{QueryTheBalanceViewController::kRechargeTab}));
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickChargeOnQueryBalance"}));
}

TEST_F(BalanceTest, TariffOpensTheWebPageWithTheStoredAddress) {
    storeAccount(TestAccount{});
    CommonFunc::SetLocalDataString(std::string("http://127.0.0.1/tariff.html"), "traiff_url_str");
    std::string openedUrl;
    // The maker records the address it is given and returns a plain page carrying the requested
    // title.
    AccountScreenFactory::setWebsiteMaker([&](const std::string& url, const std::string& title) {
        openedUrl = url;
        auto page = std::make_shared<ViewController>();
        page->setTitle(title);
        return page;
    });
    showAndWait();
    tapNamed("navbar.right");
    ui_.advance(400ms);
    ASSERT_TRUE(topScreen());
    // The title handed to the maker is "资费说明".
    EXPECT_EQ(topScreen()->title(), "资费说明");
    EXPECT_EQ(openedUrl, "http://127.0.0.1/tariff.html");
    // Coming back shows the same result: no second request.
    moreNavigation().popViewController(false);
    ui_.drain();
    // Coming back still leaves exactly one request on the server.
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(value(1), "12.50 元");
}

}  // namespace
}  // namespace account_test
