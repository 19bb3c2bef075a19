// Binding a new number against the local operator: when "获取验证码" is enabled, the checks of
// both actions, code then bind storing the number the code went to, the confirmation alert,
// answers that store nothing, and leaving while a request runs.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/BindMobileViewController.h"
#include "account/LoginAlerts.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "tests/account/AccountScreenFixture.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::DefaultDataSet;
using operator_sim::HttpServerReply;
using operator_sim::TestAccount;

namespace account_test {
namespace {

// The new number is eleven digits and differs from the stored test account's number, 13800138000,
// so it passes the length check and the already-bound check.
constexpr char kNewNumber[] = "13911112222";

// Each test shows the pushed screen through show(), which stores the account first, and then
// drives its fields and actions through the helpers below.
class BindTest : public PushedScreenTest<BindMobileViewController> {
protected:
    // The test account is the one whose number is bound.
    void show(bool tall = false) {
        // The account is stored before the screen is pushed, so the old-number field can show its
        // phone, 13800138000, as the first test expects.
        storeAccount(TestAccount{});
        PushedScreenTest::show(tall);
    }
    void fill(const std::string& password, const std::string& number, const std::string& code = {}) {
        // All three fields are emptied before typing, so each case in a loop starts blank; an
        // empty argument leaves its field empty and does not keep the earlier text.
        screen_->zqPSW()->setText("");
        screen_->phoneNumber()->setText("");
        screen_->verifyNO()->setText("");
        if (!password.empty()) typeInto(screen_->zqPSW(), password);
        if (!number.empty()) typeInto(screen_->phoneNumber(), number);
        if (!code.empty()) typeInto(screen_->verifyNO(), code);
    }
    void requestCode() {
        // The code request counts as done only once the overlay mark shows. The 1100 ms let the
        // mark go, and the 500 ms let it fade, so the next step starts with no overlay over the
        // screen.
        ASSERT_NO_FATAL_FAILURE(sendAndWaitForMark([&] { screen_->getVerifyAction(); }));
        ui_.advance(1100ms);
        ui_.advance(500ms);  // the overlay fades
    }
    void bind() {
        // The request count is read before the tap, so waiting for a larger count proves this tap
        // sent a request. Then any one outcome ends the wait: an alert, an error mark or a success
        // mark.
        const std::size_t before = server_.requestCount();
        tapNamed("bind.confirm");
        ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; }));
        ASSERT_TRUE(waitFor([&] { return alert() || overlayShowsError() || overlayShowsSuccess(); }));
    }
};

TEST_F(BindTest, GetCodeIsEnabledWhenNumberAndPasswordAreTyped) {
    show();
    EXPECT_EQ(screen_->oldNumber()->text(), "13800138000");
    EXPECT_TRUE(screen_->zqPSW()->isFirstResponder());
    EXPECT_FALSE(screen_->ub()->enabled());
    ui_.savePng();
    typeInto(screen_->phoneNumber(), kNewNumber);
    // A number alone is not enough: the button needs both the number and a password that is not
    // empty.
    EXPECT_FALSE(screen_->ub()->enabled());  // no password yet
    typeInto(screen_->zqPSW(), "1");
    EXPECT_TRUE(screen_->ub()->enabled());
    // A real key event removes the only password character, leaving the field empty; drain lets
    // the screen react before the button is checked.
    QTest::keyClick(screen_->zqPSW()->editor(), Qt::Key_Backspace);
    ui_.drain();
    EXPECT_FALSE(screen_->ub()->enabled());
    typeInto(screen_->zqPSW(), "12");
    EXPECT_TRUE(screen_->ub()->enabled());
    // Typing in the code field leaves the button as it is.
    typeInto(screen_->verifyNO(), "9");
    EXPECT_TRUE(screen_->ub()->enabled());
}

// Each case sets all three fields and calls one action directly. It then expects either the
// localised alert for the key, with no request, or a request on the bind route.
struct BindMobileViewControllerTestCheckCase {
    const char* name;
    bool getCode;  // else the bind
    const char* password;
    const char* number;
    const char* code;
    const char* key;  // nullptr: sent
};

// The cases show the order of the checks. The bind looks for a number before a password ("bind: no
// number" has neither and gets input_new_number). It looks for a password before a code. It does
// not check the number's length: the ten-digit number is sent.
TEST_F(BindTest, BothActionsCheckInOrder) {
    const BindMobileViewControllerTestCheckCase cases[] = {
        {"ten digits", true, "123456", "1391111222", "", "new_number_error"},
        {"twelve digits", true, "123456", "139111122223", "", "new_number_error"},
        {"leading plus", true, "123456", "+8613911112222", "", "new_number_error"},
        {"no password", true, "", kNewNumber, "", "input_password"},
        {"the bound number", true, "123456", "13800138000", "", "already_bind_number"},
        {"bind: no number", false, "", "", "", "input_new_number"},
        {"bind: no password", false, "", kNewNumber, "1", "input_password"},
        {"bind: no code", false, "123456", kNewNumber, "", "input_validate_number"},
        {"bind: the bound number", false, "123456", "13800138000", "1", "already_bind_number"},
        {"bind: ten digits are sent", false, "123456", "1391111222", "1", nullptr},
    };
    // The screen is shown once; fill resets the fields for every case, so the cases share one
    // screen.
    show();
    for (const BindMobileViewControllerTestCheckCase& check : cases) {
        SCOPED_TRACE(check.name);
        fill(check.password, check.number, check.code);
        const std::size_t before = server_.requestCount();
        if (check.getCode) screen_->getVerifyAction();
        else screen_->bindNewNO();
        if (check.key) {
            ASSERT_TRUE(alert());
            EXPECT_EQ(alertMessage(), LoginAlerts::localized(check.key));
            alert()->dismissWithClickedButtonIndex(0, false);
            ui_.drain();
            // A refused case must leave the request count where it was before the action.
            EXPECT_EQ(server_.requestCount(), before);
        } else {
            ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; }));
            EXPECT_EQ(server_.requests().back().route, "/mobile/bind_new_phone");
            // The sent case waits for the mark and lets 1100 ms pass so no overlay is left when
            // the next case runs.
            ASSERT_TRUE(waitForOverlayMark());
            ui_.advance(1100ms);
        }
    }
}

TEST_F(BindTest, CodeThenBindStoresTheNewNumber) {
    show();
    fill("123456", kNewNumber);
    requestCode();
    const auto sent = server_.requests().back();
    // The code request goes to its own route with the new number, and it sets the screen's request
    // type to 1.
    EXPECT_EQ(sent.route, "/mobile/change_phone");
    EXPECT_EQ(sent.request.queryValue("new_phone"), kNewNumber);
    EXPECT_EQ(screen_->iRequestType(), 1);

    // The local operator's data set gives the code it expects for this number, so the bind
    // succeeds.
    typeInto(screen_->verifyNO(), DefaultDataSet::verificationCodeFor(kNewNumber));
    bind();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->tag(), BindMobileViewController::kBoundAlertTag);
    EXPECT_EQ(alertMessage(), BindMobileViewController::kBoundMessage);
    // Both the local setting and the server's record for account 10001 now hold the new number.
    EXPECT_EQ(setting("phone"), kNewNumber);
    EXPECT_EQ(server_.dataSet().accountFor("10001")->phone, kNewNumber);
    ui_.savePng("bound");
    // The screen stays until the confirmation alert is dismissed; 400 ms after that it has been
    // popped.
    EXPECT_TRUE(onScreen());
    alert()->dismissWithClickedButtonIndex(0, false);
    ui_.advance(400ms);
    EXPECT_FALSE(onScreen());
}

TEST_F(BindTest, ChangingTheNumberAfterTheCodeKeepsTheNumberTheCodeWentTo) {
    show();
    fill("123456", kNewNumber);
    requestCode();
    // The number field now shows 13933334444, yet both stores below get kNewNumber, the number the
    // code was sent to.
    screen_->phoneNumber()->setText("");
    typeInto(screen_->phoneNumber(), "13933334444");
    typeInto(screen_->verifyNO(), DefaultDataSet::verificationCodeFor(kNewNumber));
    bind();
    EXPECT_EQ(setting("phone"), kNewNumber);
    EXPECT_EQ(server_.dataSet().accountFor("10001")->phone, kNewNumber);
}

TEST_F(BindTest, ABoundNumberWithAnotherTextGetsTheSuccessMarkAndLeaves) {
    show();
    // A success result whose reason differs from the usual text is shown as a success mark
    // carrying the server's reason, with no alert. The number is still stored, and the screen
    // leaves 400 ms later.
    server_.scriptOnce("/mobile/bind_new_phone", HttpServerReply::json(R"({"result":0,"reason":"绑定成功"})"));
    fill("123456", kNewNumber, "1234");
    bind();
    EXPECT_FALSE(alert());
    EXPECT_TRUE(overlayShowsSuccess());
    EXPECT_EQ(overlayText(), "绑定成功");
    EXPECT_EQ(setting("phone"), kNewNumber);
    ui_.advance(400ms);
    EXPECT_FALSE(onScreen());
}

TEST_F(BindTest, ABadBindAnswerStoresNothing) {
    // The fixture's bad answers are joined by a "wrong code" case whose script leaves the server
    // as it is, so the operator's own refusal of the code 000000 is expected with its text.
    const auto cases = badAnswers("/mobile/bind_new_phone", {"wrong code", [](operator_sim::HttpApiServer&) {}, "验证码错误"});
    show();
    fill("123456", kNewNumber);
    // One code request serves every case; each case only rescripts the server and retypes a code.
    requestCode();
    for (const BadAnswer& bad : cases) {
        SCOPED_TRACE(bad.name);
        bad.script(server_);
        screen_->verifyNO()->setText("");
        typeInto(screen_->verifyNO(), "000000");
        ASSERT_NO_FATAL_FAILURE(sendExpectingFailure(bad, [&] { screen_->bindNewNO(); }));
        EXPECT_FALSE(alert());
        // No bad answer replaces the stored number.
        EXPECT_EQ(setting("phone"), "13800138000");
        // The mark's 1100 ms and the 500 ms fade pass before the next case, and the screen is
        // still there.
        ui_.advance(1100ms);
        ui_.advance(500ms);
        EXPECT_TRUE(onScreen());
    }
}

TEST_F(BindTest, ACodeRefusalKeepsTheScreen) {
    show();
    // A password that does not match the account makes the code request fail on the server. The
    // refusal shows as an error mark with the server's text, not as an alert.
    fill("wrong-pw", kNewNumber);
    screen_->getVerifyAction();
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForOverlayMark());
    EXPECT_TRUE(overlayShowsError());
    EXPECT_EQ(overlayText(), "账号或密码错误");
}

TEST_F(BindTest, LeavingCancelsTheRequest) {
    show();
    // The answer is held back 300 ms, so the screen can be popped while the request is still out.
    server_.scriptOnce("/mobile/bind_new_phone", HttpServerReply::json(R"({"result":0,"reason":"改绑成功"})").after(300ms));
    fill("123456", kNewNumber, "1234");
    screen_->bindNewNO();
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    moreNavigation().popViewController(false);
    ui_.drain();
    // The predicate is never true, so this is a fixed 600 ms wait, long enough for the delayed
    // answer to have arrived.
    waitFor([] { return false; }, 600ms);
    EXPECT_FALSE(alert());
    EXPECT_EQ(setting("phone"), "13800138000");
    // A late answer after leaving stores nothing, shows no alert and leaves no overlay text.
    EXPECT_EQ(overlayText(), "");
}

TEST_F(BindTest, TallScreen) {
    show(true);
    ui_.savePng("tall");
}

}  // namespace
}  // namespace account_test
