// The caller-number display screen against the local operator, which keeps the service's
// state per account: opening, switching, the fee confirmation, the low-balance road to the
// recharge tab, refusals, replies that are no JSON, a stopped server, and what goes over the
// wire (operation word, the password's MD5, the signature).
#include "more/DisplayPhoneSettingController.h"
#include "screens/TabSwitching.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Switch.h"
#include "tests/more/MoreScreenFixture.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;
using operator_sim::HttpServerReply;

// Splits a raw query on '&' and each part at its first '=', so "a=1&b" gives {a:"1", b:""}. A
// repeated key keeps its last value, and nothing is percent-decoded, so values are compared
// exactly as they went over the wire.
std::map<std::string, std::string> queryOf(const std::string& rawQuery) {
    std::map<std::string, std::string> query;
    std::stringstream parts(rawQuery);
    for (std::string part; std::getline(parts, part, '&');) {
        const auto equals = part.find('=');
        query[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
    }
    return query;
}

// The tab shell as the screen asks it: the tabs it selected, in order.
class RecordedTabs : public TabSwitching {
public:
    void selectTab(int tab) override { selected.push_back(tab); }
    void selectRechargeTabButton() override {}
    std::vector<int> selected;
};

class DisplayPhoneTest : public MoreScreenFixture {
protected:
    // The uid and password stored here under "zqid" and "zqpsw" are what the wire checks compare
    // against: uid "10001" and md5Hex("123456").
    void SetUp() override {
        CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
        CommonFunc::SetLocalDataString(std::string("123456"), "zqpsw");
    }

    // Writes status and flag straight into the simulated account. As the tests read them, (0,0) is
    // not subscribed, (2,2) is subscribed with the service off and renewal on, and (1,1) is on
    // with renewal off. A status of 0 clears the renewal time; any other status sets a fixed date.
    // The balance is kept as text.
    void setService(int status, int flag, std::string balance = "12.50") {
        auto account = server_.dataSet().account();
        account.showNumberStatus = status;
        account.showNumberFlag = flag;
        account.showNumberRenewalTime = status == 0 ? "" : "2027-01-31";
        account.basicBalance = std::move(balance);
        server_.dataSet().setAccount(account);
    }

    // Null when the navigation view has no overlay, so every caller tests for null before reading
    // the mode or text.
    ProgressOverlay* overlay() { return ProgressOverlay::overlayForView(moreNavigation().view()); }

    // Waits for the answer of the request that follows `before` and lets its overlay go.
    ::testing::AssertionResult settle(std::size_t before) {
        if (!waitFor([&] { return server_.requestCount() > before; }))
            return ::testing::AssertionFailure() << "no request";
        if (!waitFor([&] { return !overlay() || overlay()->mode() != ProgressOverlayMode::Indeterminate; }))
            return ::testing::AssertionFailure() << "no answer shown";
        shownText_ = overlay() ? overlay()->text() : std::string();
        ui_.savePng(pngName());
        ui_.advance(std::chrono::milliseconds(1500));
        return ::testing::AssertionSuccess();
    }

    void open() {
        showShell();
        screen_ = std::make_shared<DisplayPhoneSettingController>(tabs_);
        // The count is taken before push because pushing the screen sends the first "search"
        // query, and settle must wait for that request.
        const std::size_t before = server_.requestCount();
        push(screen_);
        ASSERT_TRUE(settle(before));
    }

    // Turns a switch as a person does and waits for what follows.
    void toggle(Switch* control) {
        ASSERT_NE(control, nullptr);
        // After the tap, drain runs the immediate reactions, such as the fee alert or the start of
        // a request, before the caller checks anything.
        ASSERT_TRUE(ui_.tap(control));
        ui_.drain();
    }

    // Reads the newest request, so at least one request must already have been recorded.
    std::string lastOperate() { return queryOf(server_.requests().back().request.rawQuery)["operate"]; }
    // Counts rows across every section of tableArray. It is 1 before a subscription, 3 once
    // subscribed, and 0 when the first query fails.
    std::size_t rows() {
        std::size_t count = 0;
        for (const auto& section : screen_->tableArray()) count += section.children.size();
        return count;
    }
    // Numbers the screenshots step1, step2 and so on in the order settle is called within one
    // test.
    std::string pngName() { return "step" + std::to_string(++pngs_); }

    RecordedTabs tabs_;
    std::shared_ptr<DisplayPhoneSettingController> screen_;
    std::string shownText_;
    int pngs_ = 0;
};

TEST_F(DisplayPhoneTest, NotSubscribedAsksWithTheFeeThenOpens) {
    // The balance defaults to 12.50, which covers the 6 fee.
    setService(0, 0);
    open();
    // The query on the wire: operation word, the password's MD5, a valid signature.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, "/mobile/shownumber");
    EXPECT_EQ(requests[0].signature, operator_sim::SignatureStatus::Valid);
    auto query = queryOf(requests[0].request.rawQuery);
    EXPECT_EQ(query["operate"], "search");
    EXPECT_EQ(query["uid"], "10001");
    EXPECT_EQ(query["pwd"], operator_sim::md5Hex("123456"));
    EXPECT_EQ(query["sign"], requests[0].expectedSignature);

    EXPECT_EQ(rows(), 1u);
    EXPECT_FALSE(screen_->mainSwitch()->isOn());
    EXPECT_EQ(screen_->descriptionLabel()->text(), DisplayPhoneSettingController::explanationA());
    EXPECT_NE(screen_->descriptionLabel()->text().find("服务费6元/月"), std::string::npos);
    EXPECT_EQ(shownText_, "查询来电显示成功") << "the server's 去电 reads 来电";

    // On: the fee question before any request; "取消" turns it off again.
    toggle(screen_->mainSwitch());
    ui_.advance(std::chrono::milliseconds(400));
    AlertView* ask = AlertView::visibleAlert();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->tag(), DisplayPhoneSettingController::kOpenConfirmTag);
    EXPECT_EQ(ask->message(), "尊敬的客户，您是否开通6元/月来电显示业务，系统将从您的Pelmo钱包扣费？");
    ui_.savePng("confirm");
    // Still only the search request: the fee question comes before any open request is sent.
    EXPECT_EQ(server_.requestCount(), 1u);
    ASSERT_TRUE(ui_.tap(ui_.button("取消")));
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(screen_->mainSwitch()->isOn());
    EXPECT_EQ(server_.requestCount(), 1u) << "no request";

    // "确认" opens: three rows, switch on, renewal on, text B, the fee charged.
    toggle(screen_->mainSwitch());
    ui_.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(ui_.tap(ui_.button("确认")));
    // settle(1) because one request, the search, precedes the open.
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(lastOperate(), "open");
    EXPECT_EQ(rows(), 3u);
    EXPECT_TRUE(screen_->mainSwitch()->isOn());
    EXPECT_TRUE(screen_->renewalSwitch()->isOn());
    EXPECT_EQ(screen_->descriptionLabel()->text(), DisplayPhoneSettingController::explanationB());
    // The renewal date shown comes from the server's answer; setService(0,0) left the renewal time
    // empty.
    EXPECT_NE(ui_.findLabel("2030-12-31"), nullptr);
    // 12.50 minus the 6 fee leaves 6.50.
    EXPECT_EQ(server_.dataSet().account().basicBalance, "6.50");
    EXPECT_EQ(shownText_, "来电显示已开通");
}

TEST_F(DisplayPhoneTest, ShortBalanceLeadsToTheRechargeTabWithTheStackAtItsRoot) {
    // 5.99 is one cent short of the 6 fee.
    setService(0, 0, "5.99");
    open();
    toggle(screen_->mainSwitch());
    ui_.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(ui_.tap(ui_.button("确认")));
    // Two requests: the search, then the refused open.
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() >= 2; }));
    // Each poll advances the clock 100 ms so the alert can appear, and the loop stops only on the
    // low-balance tag, not on any alert.
    ASSERT_TRUE(waitFor([&] {
        ui_.advance(std::chrono::milliseconds(100));
        AlertView* alert = AlertView::visibleAlert();
        return alert && alert->tag() == DisplayPhoneSettingController::kLowBalanceTag;
    }));
    EXPECT_EQ(AlertView::visibleAlert()->message(), "您的基本账户余额不足以开通此功能，建议您先去充值。");
    EXPECT_FALSE(screen_->mainSwitch()->isOn()) << "the switch goes back off";
    EXPECT_EQ(overlay(), nullptr) << "the alert instead of the error overlay";
    // The refusal charges nothing.
    EXPECT_EQ(server_.dataSet().account().basicBalance, "5.99");
    ui_.advance(std::chrono::milliseconds(400));
    ui_.savePng("low_balance");
    ASSERT_TRUE(ui_.tap(ui_.button("确认")));
    ui_.advance(std::chrono::milliseconds(400));
    // Confirming the alert selects the recharge tab exactly once and pops the More stack to its
    // root.
    EXPECT_EQ(tabs_.selected, (std::vector<int>{DisplayPhoneSettingController::kRechargeTab}));
    EXPECT_EQ(moreNavigation().viewControllers().size(), 1u);
}

TEST_F(DisplayPhoneTest, SubscribedAndOffOpensAtOnce) {
    setService(2, 2);
    open();
    EXPECT_EQ(rows(), 3u);
    EXPECT_FALSE(screen_->mainSwitch()->isOn());
    EXPECT_TRUE(screen_->renewalSwitch()->isOn());
    toggle(screen_->mainSwitch());
    // This is checked right after toggle drains, where the not-subscribed case would already show
    // its question.
    EXPECT_EQ(AlertView::visibleAlert(), nullptr) << "no fee question within the paid period";
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(lastOperate(), "open");
    EXPECT_TRUE(screen_->mainSwitch()->isOn());
    EXPECT_EQ(server_.dataSet().account().basicBalance, "12.50") << "no fee again";
}

TEST_F(DisplayPhoneTest, OnWithRenewalOffAndTheRenewalSwitches) {
    setService(1, 1);
    open();
    EXPECT_TRUE(screen_->mainSwitch()->isOn());
    EXPECT_FALSE(screen_->renewalSwitch()->isOn());
    toggle(screen_->renewalSwitch());
    // settle takes the number of earlier requests: 1 here (search), then 2 (recover) and 3
    // (cancel).
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(lastOperate(), "recover");
    EXPECT_TRUE(screen_->renewalSwitch()->isOn());
    toggle(screen_->renewalSwitch());
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(lastOperate(), "cancel");
    EXPECT_FALSE(screen_->renewalSwitch()->isOn());
    toggle(screen_->mainSwitch());
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(lastOperate(), "stop");
    EXPECT_FALSE(screen_->mainSwitch()->isOn());
    // Stopping leaves status 2, the same subscribed-but-off state the (2,2) test opens with.
    EXPECT_EQ(server_.dataSet().account().showNumberStatus, 2);
}

TEST_F(DisplayPhoneTest, FailuresPutTheTouchedSwitchBack) {
    struct Case {
        const char* name;
        std::optional<HttpServerReply> reply;
        std::string shown;
    };
    const Case cases[] = {
        {"refused", HttpServerReply::json(R"({"result":5,"reason":"去电显示暂时无法停止"})"), "来电显示暂时无法停止"},
        // A body that is no JSON object, or an error page, is an answer without a result: the
        // busy text, not the network one.
        {"not_json", HttpServerReply::json("<html>busy</html>"), "系统繁忙，请稍后再试"},
        {"server_error", HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html"),
         "系统繁忙，请稍后再试"},
        {"text_refusal", HttpServerReply::json(R"({"result":"5","reason":"好"})"), "好"},
        {"text_without_a_number", HttpServerReply::json(R"({"result":"ok","reason":"好"})"), "好"},
        {"server_stopped", std::nullopt, "请检查您的网络后重试"},
    };
    // Main switch on, so every case toggles it off and sends "stop".
    setService(1, 2);
    open();
    // server_stopped must stay last, because server_.stop() is never undone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the switch back on, which the previous case's restore must have
        // done.
        ASSERT_TRUE(screen_->mainSwitch()->isOn());
        if (c.reply) {
            // The scripted reply answers only the next request on this route.
            server_.scriptOnce("/mobile/shownumber", *c.reply);
        } else {
            server_.stop();
        }
        const std::size_t before = server_.requestCount();
        toggle(screen_->mainSwitch());
        // A stopped server never counts the request, so settle cannot be used there; that branch
        // waits for the Error overlay instead.
        if (c.reply) {
            ASSERT_TRUE(settle(before));
            EXPECT_EQ(lastOperate(), "stop");
        } else {
            ASSERT_TRUE(waitFor([&] { return overlay() && overlay()->mode() == ProgressOverlayMode::Error; }));
            shownText_ = overlay()->text();
            ui_.savePng(c.name);
            ui_.advance(std::chrono::milliseconds(1500));
        }
        EXPECT_EQ(shownText_, c.shown);
        EXPECT_TRUE(screen_->mainSwitch()->isOn()) << "back on: the server did not stop it";
        EXPECT_EQ(rows(), 3u) << "the table keeps its content";
    }
}

// A result written as a text reads as its integer: "0" is done, "-1" the short balance.
TEST_F(DisplayPhoneTest, AResultWrittenAsATextReadsAsItsInteger) {
    setService(1, 2);
    open();
    server_.scriptOnce("/mobile/shownumber",
                       HttpServerReply::json(R"({"result":"0","reason":"去电显示已停止","status":"2","flag":"2"})"));
    toggle(screen_->mainSwitch());
    // The helper reached its one search request through settle with 0 before; here one earlier
    // request means settle(1).
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(shownText_, "来电显示已停止");
    EXPECT_FALSE(screen_->mainSwitch()->isOn());

    server_.scriptOnce("/mobile/shownumber", HttpServerReply::json(R"({"result":"-1","reason":"余额不足"})"));
    toggle(screen_->mainSwitch());
    ASSERT_TRUE(waitFor([&] {
        ui_.advance(std::chrono::milliseconds(100));
        AlertView* alert = AlertView::visibleAlert();
        return alert && alert->tag() == DisplayPhoneSettingController::kLowBalanceTag;
    }));
    // The switch was off after the stop, was turned on for this toggle, and the "-1" result puts
    // it back off.
    EXPECT_FALSE(screen_->mainSwitch()->isOn());
}

TEST_F(DisplayPhoneTest, AFailingFirstQueryLeavesTheTableEmpty) {
    // The very first search is refused, so the screen never builds its rows.
    server_.scriptOnce("/mobile/shownumber", HttpServerReply::json(R"({"result":2,"reason":"账号或密码错误"})"));
    open();
    EXPECT_EQ(rows(), 0u);
    // No switch exists until a query succeeds.
    EXPECT_EQ(screen_->mainSwitch(), nullptr);
    EXPECT_EQ(screen_->descriptionLabel()->text(), "");
    EXPECT_EQ(shownText_, "账号或密码错误");
}

TEST_F(DisplayPhoneTest, LeavingCancelsThePendingRequest) {
    setService(1, 2);
    open();
    // The 300 ms delay keeps the stop request in flight while the screen is popped and released.
    server_.scriptOnce("/mobile/shownumber",
                       HttpServerReply::json(R"({"result":0,"status":0,"flag":0,"reason":"x"})").after(std::chrono::milliseconds(300)));
    toggle(screen_->mainSwitch());
    // The weak_ptr shows whether anything besides the navigation stack and screen_ still owned the
    // controller.
    std::weak_ptr<DisplayPhoneSettingController> gone = screen_;
    moreNavigation().popViewController(false);
    screen_.reset();
    ui_.drain();
    EXPECT_TRUE(gone.expired());
    // Hides the busy overlay from the toggle, so that any overlay found afterwards could only come
    // from the late reply.
    ProgressOverlay::hideForView(moreNavigation().view(), false);
    // A real 600 ms wait, longer than the 300 ms delay, so the reply does arrive; no overlay
    // afterwards means nothing handled it.
    QTest::qWait(600);
    ui_.drain();
    EXPECT_EQ(overlay(), nullptr);
}

}  // namespace
