// The in-call screen's direct calls against the local operator: the far end hanging up, the
// cost summary, every failure answer of the operator, and registration failures. Everything
// the person does goes through the window.
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/support/RowNames.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;

// --- The far end hangs up -------------------------------------------------------------------

class ServerHangUpTest : public DirectCallTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerHangUpTest, ScreenClosesOneSecondLaterAndTheEndButtonDoesNotMoveIt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ui.advance(3s);
    CallingView* screen = callingView(ui);
    ASSERT_TRUE(harness.server().sendBye(harness.callId(), "", GetParam()).sent);
    ASSERT_TRUE(pump([&] { return !screen->isCalling(); }, 0ms, 10s));
    ui.advance(500ms);
    ASSERT_FALSE(screenGone());
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));  // would close 0.5 s from now
    EXPECT_TRUE(closesAfter(ui, 500ms));
    EXPECT_EQ(onlyLoggedCall(*env).calltime, "00:03");
}

INSTANTIATE_TEST_SUITE_P(Causes, ServerHangUpTest, ::testing::Values(200, 551, 550),
                         [](const auto& info) { return "cause_" + std::to_string(info.param); });

// --- Keys from the desktop keyboard ------------------------------------------------------------

// With the keypad shown a typed key sends its tone and shows in the name line as a tap on its
// key does; before the keypad is shown a key sends nothing.
TEST_F(DirectCallTest, TypedKeysSendTheirTonesWhileTheKeypadIsShown) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ui.pressKeys("3");
    ASSERT_TRUE(ui.tap(ui.named("calling.function3")));
    ui.advance(400ms);
    ui.pressKeys("12*#");
    EXPECT_EQ(lineText(ui, "calling.name"), "12*#");
    const auto heard = [&](int key) {
        const auto keys = keysHeard();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    ASSERT_TRUE(pump([&] { return heard(1) && heard(2) && heard(10) && heard(11); }, 0ms, 5s));
    EXPECT_FALSE(heard(3)) << "sent before the keypad was shown";
    ui.savePng("keys_typed");
}

// --- Cost summary ---------------------------------------------------------------------------

struct CostCase {
    const char* name;
    std::chrono::seconds talked;
    const char* shown;
    int minutes;
    const char* cost;
    const char* saving;
};

class CostSummaryTest : public DirectCallTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(CostSummaryTest, SummaryCountsWholeMinutesAndLeadsToRecharge) {
    const CostCase& c = GetParam();
    CommonFunc::SetLocalDataString("1", "new_user_info");
    ASSERT_NO_FATAL_FAILURE(connect());
    ui.advance(c.talked);
    EXPECT_EQ(lineText(ui, "calling.duration"), c.shown);
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(500ms);
    ui.advance(500ms);
    platform::ui::AlertView* summary = visibleAlert();
    ASSERT_NE(summary, nullptr);
    const std::string expected = "您共通话约" + std::to_string(c.minutes) + "分钟,消耗话费约" + c.cost +
                                 "元,节省话费约" + c.saving + "元!\n立刻参加充值送话费活动!\n享受低至0.05元话费!";
    EXPECT_EQ(summary->message(), expected);
    EXPECT_EQ(summary->buttonTitleAtIndex(0), "稍后再说");
    EXPECT_EQ(summary->buttonTitleAtIndex(1), "查看赠送详情");
    // The call window stays under the summary until it is answered.
    EXPECT_FALSE(screenGone());
    ui.savePng("summary");
    EXPECT_EQ(env->callLog().size(), 1u);
    ASSERT_TRUE(ui.tap(ui.button("查看赠送详情")));
    ui.advance(500ms);
    EXPECT_TRUE(screenGone());
    EXPECT_EQ(env->services().rechargeButtonSelections, 1);
    EXPECT_TRUE(appWindow->isKeyWindow());
}

INSTANTIATE_TEST_SUITE_P(Durations, CostSummaryTest,
                         ::testing::Values(CostCase{"just_under_a_minute", 59s, "00:59", 1, "0.10", "0.29"},
                                           CostCase{"just_over_a_minute", 61s, "01:01", 2, "0.20", "0.58"}),
                         netphone::test::RowName{});

TEST_F(DirectCallTest, NoSummaryForACallThatNeverConnected) {
    CommonFunc::SetLocalDataString("1", "new_user_info");
    operator_sim::SipScript ringing;
    operator_sim::SipAnswerScript trying, ring;
    trying.status = 100;
    ring.status = 180;
    ringing.answers = {trying, ring};
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", ringing);
    startCall();
    ASSERT_TRUE(inviteSent());
    ASSERT_TRUE(pump([&] { return harness.server().sentDatagrams().size() >= 2; }, 0ms, 10s));
    pump([] { return false; }, 0ms, 300ms);
    // The soft phone reports ringing as 183, which leaves the dial tone playing.
    EXPECT_TRUE(env->sounds().longSound());
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(1s);
    EXPECT_TRUE(screenGone());
    EXPECT_FALSE(env->sounds().longSound());
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(onlyLoggedCall(*env).calltime, "00:00");
}

// --- Failures of the call -------------------------------------------------------------------

struct FailureCase {
    const char* name;
    int status;
    const char* text;
    const char* messageKey;  // nullptr: no message line
};

class CallFailureTest : public DirectCallTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CallFailureTest, FailureShowsItsMessageAndClosesASecondLater) {
    const FailureCase& c = GetParam();
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(c.status, c.text)};
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", refusal);
    startCall();
    ASSERT_TRUE(inviteSent());
    ASSERT_TRUE(stateIs("呼叫失败", 0ms)) << lineText(ui, "calling.state");
    if (c.messageKey) {
        EXPECT_EQ(lineText(ui, "calling.message"), localized(c.messageKey));
        EXPECT_TRUE(lineShown(ui, "calling.message"));
    } else {
        EXPECT_FALSE(lineShown(ui, "calling.message"));
    }
    const std::string message = c.messageKey ? localized(c.messageKey) : "";
    EXPECT_TRUE(linesDrawn(ui, "呼叫失败", message));
    EXPECT_FALSE(env->sounds().longSound());
    EXPECT_EQ(visibleAlert(), nullptr);
    // Still there to be read a moment before the close.
    ui.advance(999ms);
    EXPECT_TRUE(linesDrawn(ui, "呼叫失败", message));
    EXPECT_TRUE(closesAfter(ui, 1ms));
    const CallRecord row = onlyLoggedCall(*env);
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.calltype, "4");
}

// Each row: the operator's answer that makes the soft phone report the reason in the name.
INSTANTIATE_TEST_SUITE_P(
    Answers, CallFailureTest,
    ::testing::Values(FailureCase{"reason_403", 403, "Forbidden caller binding number", "call_forbidn"},
                      FailureCase{"reason_404", 404, "", "check_number"},
                      FailureCase{"reason_405", 403, "Forbidden callee too short", nullptr},
                      FailureCase{"reason_407", 403, "Forbidden", "call_right_fail"},
                      FailureCase{"reason_408", 408, "", "call_over"},
                      FailureCase{"reason_480", 480, "", "call_again"},
                      FailureCase{"reason_486", 486, "", "call_again"},
                      FailureCase{"reason_488", 488, "", "call__servers_fail"},
                      FailureCase{"reason_501", 502, "Bad callee", nullptr},
                      FailureCase{"reason_502", 488, "User Freeze", "call_accounts_freezed"},
                      FailureCase{"reason_503", 487, "User Invalid", "call_accounts_overdue"},
                      FailureCase{"reason_530", 503, "", "call_servers_busy"}),
    netphone::test::RowName{});

TEST_F(DirectCallTest, PlainRequestTerminatedSaysNothingAndWaits) {
    // The soft phone reports no failure for a 487 of its own: the screen keeps waiting.
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(487)};
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", refusal);
    startCall();
    ASSERT_TRUE(inviteSent());
    pump([] { return false; }, 0ms, 1s);
    ui.advance(2s);
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    EXPECT_FALSE(lineShown(ui, "calling.message"));
    EXPECT_FALSE(screenGone());
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
}

TEST_F(DirectCallTest, ServerUnreachableUnregistersAndPings) {
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(503)};
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", refusal);
    startCall();
    ASSERT_TRUE(stateIs("呼叫失败"));
    EXPECT_EQ(env->services().pings.load(), 1);
    EXPECT_TRUE(pump([] { return !SoftPhoneController::share().sp_is_registered(); }, 0ms, 10s));
}

TEST_F(DirectCallTest, NoBalanceLeadsToTheRechargeTab) {
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(403, operator_sim::operator_text::kNoBalance)};
    harness.server().clearScripts();
    harness.server().scriptAlways("INVITE", refusal);
    startCall();
    ASSERT_TRUE(pump([] { return visibleAlert() != nullptr; }, 200ms));
    EXPECT_EQ(visibleAlert()->tag(), CallingView::kTagNoBalance);
    EXPECT_EQ(visibleAlert()->message(), localized("balance_lack"));
    // No state change and no close of its own: the alert decides.
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    EXPECT_FALSE(lineShown(ui, "calling.message"));
    ui.advance(5s);
    EXPECT_FALSE(screenGone());
    EXPECT_TRUE(linesDrawn(ui, "网络电话直拨中...", ""));
    ASSERT_TRUE(ui.tap(ui.button(localized("me_know"))));
    EXPECT_TRUE(linesDrawn(ui, "通话结束", ""));
    EXPECT_EQ(env->services().selectedTabs, std::vector<int>{3});
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
}

// --- Registration ---------------------------------------------------------------------------

TEST_F(DirectCallTest, WrongPasswordShowsTheAlertOnceAndSwitchesAccount) {
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(403)};
    refusal.beforeChallenge = true;
    harness.server().scriptAlways("REGISTER", refusal);
    startCall();
    ASSERT_TRUE(pump([] { return visibleAlert() != nullptr; }, 200ms));
    EXPECT_EQ(visibleAlert()->tag(), CallingView::kTagPasswordError);
    EXPECT_EQ(visibleAlert()->message(), localized("land_again"));
    EXPECT_EQ(lineText(ui, "calling.state"), "呼叫失败");
    EXPECT_EQ(lineText(ui, "calling.message"), localized("account_password_error"));
    // A second refusal reaches a screen that stopped listening: still one alert.
    SoftPhoneController::share().sp_register_login();
    ASSERT_TRUE(pump([&] { return harness.server().requests("REGISTER").size() >= 2; }, 0ms, 10s));
    ui.advance(300ms);
    ASSERT_TRUE(ui.tap(ui.button(localized("me_know"))));
    ui.advance(300ms);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(env->services().selectedTabs, std::vector<int>{4});
    EXPECT_EQ(env->services().accountSwitches, 1);
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
}

TEST_F(DirectCallTest, ServerErrorAtRegistrationEndsTheScreenAndPings) {
    operator_sim::SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(503)};
    refusal.beforeChallenge = true;
    harness.server().scriptAlways("REGISTER", refusal);
    startCall();
    ASSERT_TRUE(stateIs("呼叫失败"));
    EXPECT_EQ(lineText(ui, "calling.message"), localized("servers_error"));
    EXPECT_EQ(env->services().pings.load(), 1);
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
}

TEST_F(DirectCallTest, UnansweredRegistrationWaitsUntilTheStackGivesUp) {
    operator_sim::SipScript silence;
    silence.beforeChallenge = true;
    harness.server().scriptAlways("REGISTER", silence);
    startCall();
    ASSERT_TRUE(pump([&] { return !harness.server().requests("REGISTER").empty(); }, 0ms, 10s));
    // The dial tone loops and the start timer polls while the stack retransmits.
    ui.advance(2s);
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    EXPECT_TRUE(env->sounds().longSound());
    // Once the stack's transaction times out, the registration reports 408.
    ASSERT_TRUE(pump([&] { return lineText(ui, "calling.message") == localized("register_overtime"); }, 0ms, 20s));
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
}

// Each row: how the operator's registrar answers, and what the screen shows for it until it
// closes (or until the person answers it, when nothing closes it by itself).
struct RegistrationFailureCase {
    const char* name;
    std::optional<int> status;  // none: the REGISTER is never answered
    bool told;                  // the screen hears of it (else it keeps dialling)
    const char* messageKey;     // nullptr: no message line
    const char* alertKey;       // nullptr: no alert
    std::chrono::milliseconds closeAfter;  // 0: the screen stays until answered
};

class RegistrationFailureTest : public DirectCallTest,
                                public ::testing::WithParamInterface<RegistrationFailureCase> {};

TEST_P(RegistrationFailureTest, ReasonIsDrawnUntilTheScreenCloses) {
    const RegistrationFailureCase& c = GetParam();
    operator_sim::SipScript registrar;
    registrar.beforeChallenge = true;
    if (c.status) registrar.answers = {operator_sim::sipFailure(*c.status)};
    harness.server().scriptAlways("REGISTER", registrar);
    const std::string state = c.told ? "呼叫失败" : "网络电话直拨中...";
    const std::string message = c.messageKey ? localized(c.messageKey) : "";

    startCall();
    // The clock stands from here on: the close is timed from the moment the failure is shown.
    ASSERT_TRUE(pump([&] { return !harness.server().requests("REGISTER").empty(); }, 0ms, 10s));
    ASSERT_TRUE(pump([&] { return lineText(ui, "calling.state") == state; }, 0ms, 40s))
        << lineText(ui, "calling.state");
    if (c.status) {
        // A refusal the screen is not told of leaves the state as it was: the answer must have
        // gone out before the screen's lines say anything of it.
        ASSERT_TRUE(pump([&] {
            const auto sent = harness.server().sentDatagrams();
            return std::any_of(sent.begin(), sent.end(), [&](const auto& d) {
                return d.cseqMethod == "REGISTER" && d.status == *c.status;
            });
        }, 0ms, 10s));
    }
    pump([] { return false; }, 0ms, 300ms);
    EXPECT_TRUE(linesDrawn(ui, state, message));
    EXPECT_EQ(env->sounds().longSound().has_value(), !c.told) << "the dial tone";
    if (c.alertKey) {
        ASSERT_NE(visibleAlert(), nullptr);
        EXPECT_EQ(visibleAlert()->message(), localized(c.alertKey));
        EXPECT_EQ(visibleAlert()->buttonTitleAtIndex(0), localized("me_know"));
    } else {
        EXPECT_EQ(visibleAlert(), nullptr);
    }

    if (c.closeAfter > 0ms) {
        ui.advance(c.closeAfter - 1ms);
        EXPECT_TRUE(linesDrawn(ui, state, message)) << "a moment before the close";
        ui.savePng(c.name);
        EXPECT_TRUE(closesAfter(ui, 1ms));
    } else {
        // Nothing closes the screen by itself; the message line goes 5 s after it came (under
        // the alert, which has faded in by then).
        ui.advance(4999ms);
        EXPECT_TRUE(linesDrawn(ui, state, message));
        ui.savePng(c.name);
        ui.advance(1ms);
        EXPECT_TRUE(linesDrawn(ui, state, ""));
        ui.advance(10s);
        ASSERT_FALSE(screenGone());
        // The person answers the alert, or else presses the end button.
        ASSERT_TRUE(ui.tap(c.alertKey ? ui.button(localized("me_know")) : ui.named("calling.end")));
        EXPECT_TRUE(linesDrawn(ui, "通话结束", ""));
        EXPECT_TRUE(closesAfter(ui, 500ms));
    }
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
    const CallRecord row = onlyLoggedCall(*env);
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.calltype, "4");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RegistrationFailureTest,
    ::testing::Values(
        RegistrationFailureCase{"no_answer_408", std::nullopt, true, "register_overtime", nullptr, 500ms},
        RegistrationFailureCase{"server_error_503", 503, true, "servers_error", nullptr, 500ms},
        RegistrationFailureCase{"password_refused_403", 403, true, "account_password_error", "land_again", 0ms},
        // A refusal the screen is not told of: it keeps dialling until the end button.
        RegistrationFailureCase{"not_found_404", 404, false, nullptr, nullptr, 0ms}),
    netphone::test::RowName{});

TEST_F(DirectCallTest, EndingDuringRegistrationPlacesNoCallLater) {
    operator_sim::SipScript slow;
    operator_sim::SipAnswerScript ok;
    ok.status = 200;
    ok.delay = 1500ms;
    slow.answers = {ok};
    harness.server().scriptAlways("REGISTER", slow);
    startCall();
    ASSERT_TRUE(pump([&] { return !harness.server().requests("REGISTER").empty(); }, 0ms, 10s));
    // The registering thread hands its step to the screen through the run loop: the dial tone
    // starts once it got there (the server may see the request first on a busy machine).
    ASSERT_TRUE(pump([&] { return env->sounds().longSound().has_value(); }, 0ms, 10s));
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
    ASSERT_TRUE(pump([] { return SoftPhoneController::share().sp_is_registered(); }, 0ms, 10s));
    pump([] { return false; }, 200ms, 1s);
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
    // The direct call had started (its registration was sent) when the person ended it.
    EXPECT_EQ(onlyLoggedCall(*env).calltype, "4");
}

}  // namespace
}  // namespace netphone::test
