// Journey: a subscriber calls a contact directly. The contact's initials typed on the dial
// pad find them, the result row calls them, the in-call screen shows the name and where the
// number is from, the operator answers and speaks (its speech reaches the client's recorder,
// the client's reaches the operator), keys typed on the in-call keypad reach the operator as
// telephone events, mute silences the way out, the loudspeaker key switches the route, the end
// button hangs up, the new subscriber's cost summary shows, and the call log's first row is
// this call, with its duration.
#include "tests/e2e/JourneyFixture.h"

#include "Common/PhoneNumberAttribution.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "app/CustomTabBar.h"
#include "app/LaunchSettings.h"
#include "dial/call/CallingView.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "dial/pad/DialViewController.h"
#include "dial/t9/T9SearchEngine.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/e2e/SpeechCheck.h"
#include "tests/platform/voice/SignalMetrics.h"

#include <algorithm>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

constexpr int kDirectCallJourneyTestRate = 16000;

class DirectCallJourneyTest : public JourneyTest {
protected:
    void openDialTab() {
        addressBook.add(netphone::test::FakeAddressBook::person("三", "张", {"13800138000"}));
        addressBook.add(netphone::test::FakeAddressBook::person("四", "李", {"13900139000"}));
        ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));
        // The number-location data loads after the contact store; a call before that shows
        // no location, as on the phone.
        PhoneNumberAttribution::instance().waitUntilLoaded();
        ASSERT_TRUE(PhoneNumberAttribution::instance().bLoadDataFinished()) << "the number-location data";
        // The new-subscriber offer comes with the service configuration, asked for at the first
        // retry after the sign-in (6 s on the clock): the person waits until the dial tab's
        // banner shows it, or a call ended before it arrived would end without a cost summary.
        ASSERT_TRUE(pump([&] { return lineText("dial.bannerInfo") == kNewSubscriberOffer; }, 500ms)) << lineText("dial.bannerInfo");
    }
    CallingView* callingView() const { return ui.findType<CallingView>(); }
    std::vector<int> keysHeard() const {
        const auto media = harness.media();
        return media && media->peer ? media->peer->telephoneEvents() : std::vector<int>{};
    }
    bool heard(const std::vector<int>& keys) const {
        const auto events = keysHeard();
        return std::all_of(keys.begin(), keys.end(),
                           [&](int key) { return std::find(events.begin(), events.end(), key) != events.end(); });
    }
};

TEST_F(DirectCallJourneyTest, InitialsOnThePadCallTheContactWithVoiceKeysAndALoggedDuration) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    auto dial = DialViewController::share();

    // 张三 by the initials Z S: keys 9 and 7.
    for (const char* key : {"dial.key9", "dial.key7"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    ui.drain();
    ASSERT_GE(dial->t9result().size(), 1u);
    TableView* results = dial->utv();
    TableViewCell* first = results->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(first, nullptr);
    ui.savePng("t9_result");
    ASSERT_TRUE(ui.tap(first->contentView()));
    ui.drain();

    // The in-call screen: the name, where the number is from, dialling.
    ASSERT_NE(callingView(), nullptr);
    EXPECT_EQ(lineText("calling.name"), "张三");
    EXPECT_NE(lineText("calling.location"), "");
    EXPECT_NE(lineText("calling.location"), "<no calling.location>");
    EXPECT_EQ(lineText("calling.state"), "网络电话直拨中...");

    // Registered with the operator as the account, then the call; the operator rings and
    // answers with speech.
    ASSERT_TRUE(pump([&] { return lineText("calling.state") == "直拨通话中"; }, 200ms)) << lineText("calling.state");
    ASSERT_EQ(harness.awaitAnsweredCall(), "");
    EXPECT_TRUE(harness.server().binding(kAccountId)) << "registered as the account's uid";
    const auto invites = harness.server().requests("INVITE");
    ASSERT_FALSE(invites.empty());
    EXPECT_NE(invites.front().text.find("INVITE sip:013800138000@"), std::string::npos) << invites.front().text;
    ui.advance(3s);
    EXPECT_EQ(lineText("calling.duration"), "00:03");
    ui.savePng("connected");

    // The clock stands from here on: speech both ways for a while.
    const std::size_t enough = 2 * ::e2e::spokenFixture().size() + kDirectCallJourneyTestRate;
    ASSERT_TRUE(waitFor([&] { return harness.operatorHeard().size() >= enough; }, 30s));
    const auto operatorHeard = harness.operatorHeard();

    // Keys from the in-call keypad reach the operator.
    ASSERT_TRUE(ui.tap(ui.named("calling.function3")));
    ui.drain();
    for (const char* key : {"calling.key1", "calling.key2", "calling.key#"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    EXPECT_EQ(lineText("calling.name"), "12#");
    ASSERT_TRUE(waitFor([&] { return heard({1, 2, 11}); }, 5s)) << ::testing::PrintToString(keysHeard());
    ASSERT_TRUE(ui.tap(ui.named("calling.hideKeypad")));
    ui.drain();
    EXPECT_EQ(lineText("calling.name"), "张三");

    // Mute: the operator hears next to nothing once its jitter buffer drained; then back.
    ASSERT_TRUE(ui.tap(ui.named("calling.function1")));
    const std::size_t mutedFrom = harness.operatorHeard().size() + kDirectCallJourneyTestRate / 2;
    ASSERT_TRUE(waitFor([&] { return harness.operatorHeard().size() >= mutedFrom + kDirectCallJourneyTestRate; }, 5s));
    EXPECT_LT(voice::test::rmsDb(harness.operatorHeard(), mutedFrom, mutedFrom + kDirectCallJourneyTestRate), -50.0);
    ASSERT_TRUE(ui.tap(ui.named("calling.function1")));
    const std::size_t unmutedFrom = harness.operatorHeard().size() + kDirectCallJourneyTestRate / 2;
    ASSERT_TRUE(waitFor([&] { return harness.operatorHeard().size() >= unmutedFrom + kDirectCallJourneyTestRate; }, 5s));
    EXPECT_GT(voice::test::rmsDb(harness.operatorHeard(), unmutedFrom, unmutedFrom + kDirectCallJourneyTestRate), -40.0);

    // The loudspeaker on and off.
    ASSERT_TRUE(ui.tap(ui.named("calling.function2")));
    EXPECT_TRUE(sounds->loudSpeaker());
    ASSERT_TRUE(ui.tap(ui.named("calling.function2")));
    EXPECT_FALSE(sounds->loudSpeaker());

    // Hang up: the operator's dialog ends, the screen goes, the shell is back.
    // A new subscriber's call ends with the cost summary: 3 s talked is charged as a minute;
    // later, says the person.
    ASSERT_NO_FATAL_FAILURE(hangUpThroughTheCostSummary());
    EXPECT_TRUE(harness.dialog().byeFromClient);
    EXPECT_TRUE(DalmoClientAppDelegate::shareAppDelegate()->window()->isKeyWindow());

    // The call log: its first row is this call; the stored record has its duration.
    EXPECT_EQ(callLogRows(), (std::vector<CallLogRow>{{"张三", "13800138000"}}));
    const auto records = DB_CallContacts::instance().getCallContact().value_or(std::vector<CallRecord>{});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].telephone, "13800138000");
    EXPECT_EQ(records[0].calltype, "4");
    EXPECT_EQ(records[0].calltime, "00:03");
    ui.savePng("call_log");

    // What the client's recorder heard, once the soft phone has stopped.
    quit();
    harness.stopPhone();
    ::e2e::expectSpeech(operatorHeard, "operator", 0.9, 0.7);
    ::e2e::expectSpeech(harness.clientHeard(), "client", 0.9, 0.7);
}

}  // namespace
}  // namespace netphone::e2e
