// The call entry point and the in-call screen without a SIP server: how the way of calling and
// the area code are decided, the refused call without a network, the keypads and the contacts
// overlay, and the call-back against the local operator's API server.
#include "LogicLayer/source/CommonFunc.h"
#include "dial/call/CallWrapper.h"
#include "dial/call/CallingContactView.h"
#include "dial/call/CallingView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using platform::NetworkType;


// Writes the call setting under the "callType" key. An empty optional is how the tables model an
// absent setting.
void setCallMode(const std::optional<std::string>& mode) {
    CommonFunc::SetLocalDataString(mode, "callType");
}

class CallScreenTest : public ::testing::Test {
protected:
    // The UI driver takes the sandbox's clock, so advance moves the sandbox's time. sandbox_ must
    // be declared before ui for that clock to exist.
    TestSandbox sandbox_{true};
    UiDriver ui{sandbox_.clock()};
    CallScreenEnvironment env;
};

// --- The way of calling ---------------------------------------------------------------------

struct ModeCase {
    // setting is the stored call setting, network the simulated connection, passed the type handed
    // to determineTeskCallType, and decided the type expected back.
    const char* name;
    std::optional<std::string> setting;
    NetworkType network;
    int passed;
    int decided;
};

class CallModeTest : public CallScreenTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CallModeTest, DecidesTheCallType) {
    const ModeCase& c = GetParam();
    setCallMode(c.setting);
    env.setNetwork(c.network);
    EXPECT_EQ(CallWrapper::share().determineTeskCallType(c.passed), c.decided);
}

constexpr auto kNone = NetworkType::None;
constexpr auto kWiFi = NetworkType::WiFi;
constexpr auto kCell = NetworkType::Other;

// Settings "0", "1" and "2" ignore the passed type. An absent setting, "0" and non-numeric text
// all behave alike: WiFi gives 3 and cellular gives 4. "1" gives 3 on either network, and "2"
// gives 4 on either. With no network, all of these give 6. Any other setting, such as "7", returns
// the passed type unchanged, even with no network.
INSTANTIATE_TEST_SUITE_P(
    Table, CallModeTest,
    ::testing::Values(ModeCase{"absent_wifi", std::nullopt, kWiFi, 3, 3},
                      ModeCase{"absent_cellular", std::nullopt, kCell, 3, 4},
                      ModeCase{"absent_none", std::nullopt, kNone, 3, 6},
                      ModeCase{"smart_wifi", "0", kWiFi, 5, 3},
                      ModeCase{"smart_cellular", "0", kCell, 1, 4},
                      ModeCase{"smart_none", "0", kNone, 3, 6},
                      ModeCase{"direct_wifi", "1", kWiFi, 0, 3},
                      ModeCase{"direct_cellular", "1", kCell, 3, 3},
                      ModeCase{"direct_none", "1", kNone, 3, 6},
                      ModeCase{"callback_wifi", "2", kWiFi, 3, 4},
                      ModeCase{"callback_cellular", "2", kCell, 5, 4},
                      ModeCase{"callback_none", "2", kNone, 3, 6},
                      ModeCase{"other_wifi", "7", kWiFi, 5, 5},
                      ModeCase{"other_cellular", "7", kCell, 1, 1},
                      ModeCase{"other_none_keeps_direct", "7", kNone, 3, 3},
                      ModeCase{"text_reads_as_smart", "abc", kCell, 3, 4}),
    netphone::test::RowName{});

// --- Area code and shown name ---------------------------------------------------------------

struct AreaCase {
    // number and givenName are what startToConnect receives. cityCode is the stored area code.
    // dialled and shownName are what the screen must show.
    const char* name;
    std::string number;
    std::string givenName;
    std::string cityCode;
    std::optional<std::string> setting;
    int passed;
    std::string dialled;
    std::string shownName;
};

class AreaCodeTest : public CallScreenTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaCodeTest, PutsTheAreaCodeInFrontOfFixedLineNumbers) {
    const AreaCase& c = GetParam();
    setCallMode(c.setting);
    CommonFunc::SetLocalDataString(c.cityCode, "cityCode");
    // This contact holds the number with the area code in front. Once an eight-digit number is
    // lengthened, its name replaces the one given.
    env.addContact("王", "五", "01062345678");
    // Set-ups that would otherwise go out: no soft phone runs here and the screen waits.
    CallWrapper::share().startToConnect(c.number, c.givenName, c.passed, 42);
    ui.drain();

    // The record id passed as 42 must come back from recordID, and the screen must sit in a key
    // window at the call window level.
    CallingView* screen = callingView(ui);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->phoneNumber(), c.dialled);
    EXPECT_EQ(lineText(ui, "calling.name"), c.shownName);
    EXPECT_EQ(CallWrapper::share().recordID(), 42);
    auto* window = dynamic_cast<platform::ui::Window*>(screen->superview());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowLevel(), platform::ui::Window::kLevelCall);
    EXPECT_TRUE(window->isKeyWindow());
}

// Separators and a +86 prefix are removed. Only an eight-digit number gets the stored code, and
// only when one is stored. Numbers starting with 0 or *, and mobile numbers, keep their form. A
// passed type 5 gets the code under the smart setting, which decides type 3, but not under "7",
// which keeps 5. When the longer number matches no contact, or the name is blank, the number
// itself is shown.
INSTANTIATE_TEST_SUITE_P(
    Table, AreaCodeTest,
    ::testing::Values(
        // Eight digits with 010 stored: the longer number's contact name replaces the given one.
        AreaCase{"fixed_line_gets_the_code", "6234-5678", "李四", "010", "0", 3, "01062345678", "王五"},
        AreaCase{"unknown_longer_number_shows_itself", "62345679", "李四", "010", "0", 3,
                 "01062345679", "01062345679"},
        AreaCase{"mobile_keeps_its_form", "138 0013 8000", "张三", "010", "0", 3, "13800138000", "张三"},
        AreaCase{"plus86_mobile", "+8613800138000", "张三", "010", "0", 3, "13800138000", "张三"},
        AreaCase{"leading_zero_keeps_its_form", "02162345678", "赵六", "010", "0", 3, "02162345678", "赵六"},
        AreaCase{"star_keeps_its_form", "*1234567", "赵六", "010", "0", 3, "*1234567", "赵六"},
        AreaCase{"no_city_code", "62345678", "赵六", "", "0", 3, "62345678", "赵六"},
        AreaCase{"type5_under_smart_still_gets_it", "62345678", "客服", "010", "0", 5, "01062345678", "王五"},
        AreaCase{"type5_under_other_setting_leaves_it_out", "62345678", "客服", "010", "7", 5, "62345678",
                 "客服"},
        AreaCase{"blank_name_shows_the_number", "13800138000", "   ", "010", "0", 3, "13800138000",
                 "13800138000"}),
    netphone::test::RowName{});

// With no network the call is refused before any screen opens. A single-button alert tagged
// kTagNoNetwork appears, and dismissing it leaves no screen and no log row.
TEST_F(CallScreenTest, WithoutNetworkOnlyTheAlertShows) {
    setCallMode("0");
    env.setNetwork(kNone);
    CallWrapper::share().startToConnect("13800138000", "张三", 3, -9999);
    ui.advance(500ms);
    EXPECT_EQ(callingView(ui), nullptr);
    platform::ui::AlertView* alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->tag(), CallWrapper::kTagNoNetwork);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), platform::localized("call_net_error"));
    ASSERT_EQ(alert->numberOfButtons(), 1);
    ASSERT_TRUE(ui.tap(ui.button(platform::localized("que_ding"))));
    ui.advance(500ms);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(callingView(ui), nullptr);
    EXPECT_TRUE(env.callLog().empty());
}

TEST_F(CallScreenTest, ACallEndedBeforeItWasPlacedIsLoggedAsNotPlaced) {
    // Under a call setting the client does not know, a type-5 call is neither placed nor asked
    // for: the screen waits for its end button.
    setCallMode("7");
    CallWrapper::share().startToConnect("13800138000", "张三", 5, -9999);
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    EXPECT_TRUE(closesAfter(ui, 500ms));
    // The call that was never placed is logged with call type "1".
    EXPECT_EQ(onlyLoggedCall(env).calltype, "1");
}

// The first call comes before any tel opener is set, so it only shows the call_error alert.
TEST_F(CallScreenTest, PlainTelephoneCallOpensTelOrSaysItCannot) {
    std::vector<std::string> opened;
    CallWrapper::share().systemCall("10086");  // nothing opens tel: here
    ui.advance(500ms);
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->message(), platform::localized("call_error"));
    ASSERT_TRUE(ui.tap(ui.button(platform::localized("zhi_dao"))));

    platform::ui::Application::shared().setOpenerForScheme("tel", [&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CallWrapper::share().systemCall("");
    CallWrapper::share().systemCall("10086");
    EXPECT_EQ(opened, std::vector<std::string>{"tel://10086"});
}

// A first call is made and ended to set a call up before the prompt is tested.
TEST_F(CallScreenTest, CallSettingPromptCallsWithTheAreaCode) {
    setCallMode("7");
    CommonFunc::SetLocalDataString("021", "cityCode");
    CallWrapper::share().startToConnect("62345678", "周七", 5, 7);
    ui.drain();
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(1s);
    ASSERT_EQ(callingView(ui), nullptr);

    // The prompt's middle button is titled with the call word followed by the text passed, leading
    // space included.
    CallWrapper::share().showCallSettingBox(" 62345678");
    ui.advance(500ms);
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->tag(), CallWrapper::kTagCallSetting);
    EXPECT_EQ(visibleAlert()->buttonTitleAtIndex(0), platform::localized("qu_xiao"));
    EXPECT_EQ(visibleAlert()->buttonTitleAtIndex(2), platform::localized("call_setting"));
    // The number is dialled with the stored code 021 in front. The name shown is the one given to
    // the earlier call, though the prompt received only the number.
    ASSERT_TRUE(ui.tap(ui.button(platform::localized("call") + " 62345678")));
    ui.drain();
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(callingView(ui)->phoneNumber(), "02162345678");
    EXPECT_EQ(lineText(ui, "calling.name"), "周七");
}

// --- Keypads and the contacts overlay -------------------------------------------------------

class KeypadTest : public CallScreenTest {
protected:
    void SetUp() override {
        // A direct call whose registration never answers (no soft phone runs): the screen
        // stays in its set-up.
        setCallMode("1");
        CallWrapper::share().startToConnect("13800138000", "张三", 3, -9999);
        ui.drain();
        ASSERT_NE(callingView(ui), nullptr);
        // The set-up thread has handed over to the screen: the dial tone loops.
        ASSERT_TRUE(waitFor(ui, [&] { return env.sounds().longSound().has_value(); }));
    }
    // Returns null when the named view is not a button.
    platform::ui::Button* key(const std::string& name) {
        return dynamic_cast<platform::ui::Button*>(ui.named(name));
    }
};

TEST_F(KeypadTest, SetUpScreenLoopsTheDialToneAndKeepsTheDeviceAwake) {
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    EXPECT_FALSE(lineShown(ui, "calling.duration"));
    ASSERT_TRUE(env.sounds().longSound());
    EXPECT_EQ(env.sounds().longSound()->filename(), "CallDailling.mp3");
    EXPECT_TRUE(platform::ui::Application::shared().proximityMonitoringEnabled());
    EXPECT_TRUE(platform::ui::Application::shared().idleTimerDisabled());
    // The state line's frame is checked so that layout changes in the set-up screen are caught.
    EXPECT_EQ(ui.named("calling.state")->frame(), (platform::ui::Rect{65, 81.5, 190, 21}));
    ui.savePng("setup");

    // The wait has no end of its own: only the end button ends it.
    ui.advance(30s);
    EXPECT_NE(callingView(ui), nullptr);
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    EXPECT_EQ(lineText(ui, "calling.state"), "通话结束");
    // Ending takes the state line to "通话结束" and closes the screen within 500 ms. It stops the tone
    // and turns proximity monitoring and the idle-timer block off again. It also clears the dial
    // number once and uploads one report.
    EXPECT_TRUE(closesAfter(ui, 500ms));
    EXPECT_FALSE(env.sounds().longSound());
    EXPECT_FALSE(platform::ui::Application::shared().proximityMonitoringEnabled());
    EXPECT_FALSE(platform::ui::Application::shared().idleTimerDisabled());
    EXPECT_EQ(env.services().dialNumberClears, 1);
    EXPECT_EQ(env.services().reportUploads, 1);
    const CallRecord row = onlyLoggedCall(env);
    EXPECT_EQ(row.telephone, "13800138000");
    // The unanswered direct call is logged as type "4", lasting 00:00, with the record id as text.
    EXPECT_EQ(row.calltype, "4");
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.personId, "-9999");
}

TEST_F(KeypadTest, MuteAndLoudspeakerToggleTheirKeys) {
    platform::ui::Button* mute = key("calling.function1");
    ASSERT_TRUE(ui.tap(mute));
    // Each tap flips the key's normal image between its Down and Normal forms. The loudspeaker key
    // also switches the sound output.
    EXPECT_EQ(mute->imageForState(platform::ui::StateNormal).name(), "Calling_Function_1_Down");
    ASSERT_TRUE(ui.tap(mute));
    EXPECT_EQ(mute->imageForState(platform::ui::StateNormal).name(), "Calling_Function_1_Normal");

    platform::ui::Button* speaker = key("calling.function2");
    ASSERT_TRUE(ui.tap(speaker));
    EXPECT_TRUE(env.sounds().loudSpeaker());
    EXPECT_EQ(speaker->imageForState(platform::ui::StateNormal).name(), "Calling_Function_2_Down");
    ASSERT_TRUE(ui.tap(speaker));
    EXPECT_FALSE(env.sounds().loudSpeaker());
}

TEST_F(KeypadTest, KeypadShowsTheKeysInTheNameLineAndGivesTheNameBack) {
    const std::string location = lineText(ui, "calling.location");
    EXPECT_FALSE(location.empty());
    // Opening the keypad swaps the function keys for a hide button and narrows the end button to
    // 132 points at x 14.
    ASSERT_TRUE(ui.tap(ui.named("calling.function3")));
    ui.advance(400ms);
    EXPECT_TRUE(lineShown(ui, "calling.hideKeypad"));
    EXPECT_FALSE(lineShown(ui, "calling.function1"));
    EXPECT_EQ(ui.named("calling.end")->frame(), (platform::ui::Rect{14, 406, 132, 52}));
    EXPECT_EQ(lineText(ui, "calling.name"), "张三");  // until the first key

    for (const char* name : {"calling.key1", "calling.key2", "calling.key#"}) ASSERT_TRUE(ui.tap(ui.named(name)));
    // Each key tapped is appended in the name line and the location line is hidden. The name line
    // moves up and grows to 35 points high.
    EXPECT_EQ(lineText(ui, "calling.name"), "12#");
    EXPECT_FALSE(lineShown(ui, "calling.location"));
    EXPECT_EQ(ui.named("calling.name")->frame(), (platform::ui::Rect{65, 32.5, 190, 35}));
    ui.savePng("dtmf_pad");

    // Hiding the keypad restores the name, the same location text, the function keys and the
    // full-width end button, and removes the keys themselves.
    ASSERT_TRUE(ui.tap(ui.named("calling.hideKeypad")));
    ui.advance(400ms);
    EXPECT_EQ(lineText(ui, "calling.name"), "张三");
    EXPECT_TRUE(lineShown(ui, "calling.location"));
    EXPECT_EQ(lineText(ui, "calling.location"), location);
    EXPECT_FALSE(lineShown(ui, "calling.hideKeypad"));
    EXPECT_EQ(ui.findNamed("calling.key1"), nullptr);
    EXPECT_TRUE(lineShown(ui, "calling.function1"));
    EXPECT_EQ(ui.named("calling.end")->frame(), (platform::ui::Rect{20, 406, 280, 52}));
}

TEST_F(KeypadTest, ContactsOverlayCoversTheCallUntilItsBackButton) {
    ASSERT_TRUE(ui.tap(ui.named("calling.function4")));
    ui.advance(400ms);
    auto* overlay = ui.findType<CallingContactView>();
    ASSERT_NE(overlay, nullptr);
    // The overlay has its own navigation bar tinted rgb(58,58,58) and sits in a key window of its
    // own.
    EXPECT_EQ(overlay->navigationController()->navigationBar()->tintColor(), platform::ui::Color::rgb(58, 58, 58));
    EXPECT_TRUE(dynamic_cast<platform::ui::Window*>(overlay->superview())->isKeyWindow());
    ui.savePng("contacts_overlay");

    // The back button removes the overlay and leaves the call screen in its set-up state.
    ASSERT_TRUE(ui.tap(ui.button("返回")));
    ui.advance(400ms);
    EXPECT_EQ(ui.findType<CallingContactView>(), nullptr);
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
}

// --- Call-back ------------------------------------------------------------------------------

class CallBackTest : public CallScreenTest {
protected:
    CallBackTest() {
        std::string error;
        // Port 0 lets the server pick a free port on the loopback address. The client's server
        // address is then set from the server's base URL, and setting "2" makes each call a
        // call-back.
        EXPECT_TRUE(server.start(0, "127.0.0.1", &error)) << error;
        CommonFunc::setClientConfigureData(*CommonFunc::clientConfigureFromBundle());
        CommonFunc::SetLocalDataString(server.baseUrl(), "kServerAddress");
        setCallMode("2");
    }
    // The server is stopped when each test's fixture is destroyed.
    ~CallBackTest() override { server.stop(); }

    void startCallBack() {
        CallWrapper::share().startToConnect("13900139000", "钱八", 3, 5);
        // Before the main loop runs again, so before any answer can arrive.
        ASSERT_NE(callingView(ui), nullptr);
        // During a call-back the back button shows in place of the end button.
        EXPECT_EQ(lineText(ui, "calling.state"), "网络电话回拨中...");
        EXPECT_TRUE(lineShown(ui, "calling.back"));
        EXPECT_FALSE(lineShown(ui, "calling.end"));
    }
    // Binds the shared waitFor helper to this fixture's UI driver.
    bool waitFor(const std::function<bool()>& condition) { return netphone::test::waitFor(ui, condition); }

    operator_sim::HttpApiServer server;
};

TEST_F(CallBackTest, AcceptedCallBackShowsTheBoxThenCloses) {
    startCallBack();
    ASSERT_TRUE(waitFor([&] { return lineText(ui, "calling.state") == "回拨请求成功"; }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // One signed request goes to /mobile/call. It carries the called number and the environment's
    // account as zqid.
    EXPECT_EQ(requests[0].route, "/mobile/call");
    EXPECT_EQ(requests[0].signature, operator_sim::SignatureStatus::Valid);
    EXPECT_EQ(requests[0].request.queryValue("called_number").value_or(""), "13900139000");
    EXPECT_EQ(requests[0].request.queryValue("zqid").value_or(""), CallScreenEnvironment::kAccount);
    ui.advance(1000ms);
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_NE(visibleAlert()->message().find("回拨请求成功，请注意接听系统来电"), std::string::npos);
    ASSERT_FALSE(env.sounds().events().empty());
    EXPECT_EQ(env.sounds().events().back().file.filename(), "CallBackNote.mp3");
    ui.savePng("callback_success");

    // 3 s after the answer the box goes, and the screen half a second later.
    ui.advance(1999ms);
    EXPECT_NE(visibleAlert(), nullptr);
    ui.advance(1ms);
    EXPECT_TRUE(closesAfter(ui, 500ms));
    EXPECT_EQ(visibleAlert(), nullptr);
    const CallRecord row = onlyLoggedCall(env);
    // An accepted call-back is logged as type "3", lasting 00:00, with record id "5".
    EXPECT_EQ(row.calltype, "3");
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.personId, "5");
}

struct CallBackFailure {
    const char* name;
    // reply is called once per test to build the server's scripted answer.
    std::function<operator_sim::HttpServerReply()> reply;
    std::string message;  // empty: the localised net_link_fail
};

class CallBackFailureTest : public CallBackTest, public ::testing::WithParamInterface<CallBackFailure> {};

TEST_P(CallBackFailureTest, FailureShowsItsTextAndClosesASecondLater) {
    const CallBackFailure& c = GetParam();
    // Every request to /mobile/call gets this reply.
    server.scriptAlways("/mobile/call", c.reply());
    startCallBack();
    ASSERT_TRUE(waitFor([&] { return lineText(ui, "calling.state") == "呼叫失败"; }));
    EXPECT_EQ(lineText(ui, "calling.message"), c.message.empty() ? platform::localized("net_link_fail") : c.message);
    EXPECT_TRUE(lineShown(ui, "calling.message"));
    EXPECT_TRUE(closesAfter(ui, 1000ms));
    EXPECT_EQ(onlyLoggedCall(env).calltype, "3");
}

// A JSON answer without result 0 fails with its reason text, so a missing result also fails. An
// HTTP 500 page or a body that is not JSON shows the busy text. A connection closed with no answer
// shows net_link_fail.
INSTANTIATE_TEST_SUITE_P(
    Table, CallBackFailureTest,
    ::testing::Values(
        CallBackFailure{"refused_with_text",
                        [] { return operator_sim::HttpServerReply::json(R"({"result":1,"reason":"余额不足，回拨失败"})"); },
                        "余额不足，回拨失败"},
        CallBackFailure{"no_result_is_no_success",
                        [] { return operator_sim::HttpServerReply::json(R"({"reason":"ok"})"); }, "ok"},
        CallBackFailure{"server_error_shows_the_busy_text",
                        [] {
                            return operator_sim::HttpServerReply::text(
                                500, "<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
                        },
                        "系统繁忙，请稍后再试"},
        CallBackFailure{"body_not_json_shows_the_busy_text",
                        [] { return operator_sim::HttpServerReply::text(200, "service temporarily unavailable"); },
                        "系统繁忙，请稍后再试"},
        CallBackFailure{"closed_connection",
                        [] { return operator_sim::HttpServerReply::closeWithoutAnswer(); }, ""}),
    netphone::test::RowName{});

TEST_F(CallBackTest, UnansweredCallBackTimesOutAfterSixtySeconds) {
    server.scriptAlways("/mobile/call", operator_sim::HttpServerReply::neverAnswer());
    startCallBack();
    // This waits on real time until the request has reached the server, before virtual time is
    // advanced.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // After 59 s the call-back is still waiting. At 60 s it ends with the callback_over_time
    // message, and the screen is gone 500 ms later, with one log row.
    ui.advance(59s);
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话回拨中...");
    ui.advance(1s);
    EXPECT_EQ(lineText(ui, "calling.state"), "呼叫结束");
    EXPECT_EQ(lineText(ui, "calling.message"), platform::localized("callback_over_time"));
    ui.advance(500ms);
    ui.drain();
    EXPECT_EQ(callingView(ui), nullptr);
    EXPECT_EQ(env.callLog().size(), 1u);
}

TEST_F(CallBackTest, BackButtonClosesAtOnceWithoutHangingUp) {
    server.scriptAlways("/mobile/call", operator_sim::HttpServerReply::neverAnswer());
    startCallBack();
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    // The keypad key does nothing during a call-back.
    ASSERT_TRUE(ui.tap(ui.named("calling.function3")));
    EXPECT_FALSE(lineShown(ui, "calling.hideKeypad"));
    EXPECT_EQ(ui.findNamed("calling.key1"), nullptr);
    // Back closes the screen at once, with no dial-number clear and no report upload. It still
    // logs one call-back row lasting 00:00.
    ASSERT_TRUE(ui.tap(ui.named("calling.back")));
    ui.drain();
    EXPECT_EQ(callingView(ui), nullptr);
    EXPECT_EQ(env.services().dialNumberClears, 0);
    EXPECT_EQ(env.services().reportUploads, 0);
    const CallRecord row = onlyLoggedCall(env);
    EXPECT_EQ(row.calltime, "00:00");
    EXPECT_EQ(row.calltype, "3");
    // Nothing of the stopped request comes back later.
    ui.advance(61s);
    EXPECT_EQ(env.callLog().size(), 1u);
}

}  // namespace
}  // namespace netphone::test
