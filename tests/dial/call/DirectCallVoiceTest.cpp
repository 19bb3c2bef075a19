// A direct call from the in-call screen end to end: it registers, connects, counts the
// duration on the driven clock, speech flows both ways, DTMF keys from the pad reach the
// operator, muting silences the way out, the loudspeaker key routes the audio, and the end
// button hangs up and logs the call.
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/e2e/SpeechCheck.h"
#include "tests/platform/voice/SignalMetrics.h"

#include <algorithm>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 16000;

TEST_F(DirectCallTest, ConnectedCallCarriesVoiceKeysMuteAndEnds) {
    startCall();
    ASSERT_TRUE(stateIs("直拨通话中")) << lineText(ui, "calling.state");
    ASSERT_EQ(harness.awaitAnsweredCall(), "");
    // Registered as the account with the digest of its password, dialled in the dialled form.
    EXPECT_TRUE(harness.server().binding(CallScreenEnvironment::kAccount));
    const auto invites = harness.server().requests("INVITE");
    ASSERT_FALSE(invites.empty());
    EXPECT_NE(invites.front().text.find("INVITE sip:013800138000@"), std::string::npos);

    EXPECT_EQ(lineText(ui, "calling.duration"), "00:00");
    EXPECT_TRUE(lineShown(ui, "calling.duration"));
    EXPECT_EQ(ui.named("calling.state")->frame(), (platform::ui::Rect{102.5, 81.5, 115, 21}));
    EXPECT_FALSE(env->sounds().longSound());  // the dial tone stopped
    ui.advance(1s);
    EXPECT_EQ(lineText(ui, "calling.duration"), "00:01");
    ui.savePng("connected");

    // The clock stands from here on: the call lasts 00:01 on the screen.
    const std::size_t enough = 2 * e2e::spokenFixture().size() + kRate;
    ASSERT_TRUE(pump([&] { return harness.operatorHeard().size() >= enough; }, 0ms, 30s));
    const auto operatorHeard = harness.operatorHeard();

    // DTMF from the pad.
    ASSERT_TRUE(ui.tap(ui.named("calling.function3")));
    ui.advance(0ms);
    for (const char* key : {"calling.key1", "calling.key2", "calling.key#"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    EXPECT_EQ(lineText(ui, "calling.name"), "12#");
    ASSERT_TRUE(pump(
        [&] {
            const auto keys = keysHeard();
            return std::find(keys.begin(), keys.end(), 1) != keys.end() &&
                   std::find(keys.begin(), keys.end(), 2) != keys.end() &&
                   std::find(keys.begin(), keys.end(), 11) != keys.end();
        },
        0ms, 5s));
    ASSERT_TRUE(ui.tap(ui.named("calling.hideKeypad")));
    ui.drain();

    // Muted, the operator hears next to nothing once its jitter buffer drained; unmuted the
    // speech comes back.
    ASSERT_TRUE(ui.tap(ui.named("calling.function1")));
    const std::size_t mutedFrom = harness.operatorHeard().size() + kRate / 2;
    ASSERT_TRUE(pump([&] { return harness.operatorHeard().size() >= mutedFrom + kRate; }, 0ms, 5s));
    EXPECT_LT(voice::test::rmsDb(harness.operatorHeard(), mutedFrom, mutedFrom + kRate), -50.0);
    ASSERT_TRUE(ui.tap(ui.named("calling.function1")));
    const std::size_t unmutedFrom = harness.operatorHeard().size() + kRate / 2;
    ASSERT_TRUE(pump([&] { return harness.operatorHeard().size() >= unmutedFrom + 2 * kRate; }, 0ms, 5s));
    EXPECT_GT(voice::test::rmsDb(harness.operatorHeard(), unmutedFrom, unmutedFrom + 2 * kRate), -40.0);

    ASSERT_TRUE(ui.tap(ui.named("calling.function2")));
    EXPECT_TRUE(env->sounds().loudSpeaker());

    // The end button: BYE half a second later, the window goes, the application's is key.
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    EXPECT_EQ(lineText(ui, "calling.state"), "通话结束");
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_TRUE(harness.server().waitForDialogState(harness.callId(), operator_sim::SipDialogState::Terminated, 10s));
    EXPECT_TRUE(harness.dialog().byeFromClient);
    EXPECT_EQ(env->services().dialNumberClears, 1);
    EXPECT_EQ(visibleAlert(), nullptr);  // no cost summary without new_user_info
    const CallRecord row = onlyLoggedCall(*env);
    EXPECT_EQ(row.calltype, "4");
    EXPECT_EQ(row.calltime, "00:01");
    EXPECT_EQ(row.telephone, "13800138000");

    harness.stopPhone();
    e2e::expectSpeech(operatorHeard, "operator", 0.9, 0.7);
    e2e::expectSpeech(harness.clientHeard(), "client", 0.9, 0.7);
}

}  // namespace
}  // namespace netphone::test
