// A request is a dialog's only when its Call-ID and both tags are (RFC 3261 12.2.2): a BYE,
// re-INVITE or OPTIONS with the call's Call-ID and the far end's From tag but a To tag that is
// not ours (or a From tag not the far end's) leaves the call as it was and is answered 481,
// from the configured server and from the far end's own address alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "tests/voip/signalling/ua/FarEndRequests.h"

// Named: the test programs are built in unity batches, where file-local names meet.
namespace dialog_tags_test {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;
using operator_sim::SipServer;
using ua_test::EngineHarness;
using ua_test::FarEndDialog;
using ua_test::request_text;

enum class Sender { Server, FarEnd };
enum class WrongTag { Ours, TheFarEnds, NoToTag };

struct TagsRow {
    const char* name;
    const char* method;
    Sender sender;
    WrongTag wrong = WrongTag::Ours;
    bool refused = true;  // answered 481; else nobody's, answered nothing
};

void PrintTo(const TagsRow& row, std::ostream* os) { *os << row.name; }

class DialogTagsTest : public ::testing::TestWithParam<TagsRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(farEnd.start(0, "127.0.0.1"));
        ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
    }

    // An outgoing call through the server whose 200 names the far end, acknowledged there.
    FarEndDialog establishCall() {
        SipAnswerScript ok;
        ok.withSdp = true;
        ok.headers = {
            {"Contact", "<sip:operator@127.0.0.1:" + std::to_string(farEnd.port()) + ">"}};
        h.server.scriptOnce("INVITE", SipScript{"", {ok}});
        cid = h.placeCall();
        EXPECT_GT(cid, 0);
        if (cid <= 0) return {};
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
        EXPECT_TRUE(answered);
        if (!answered) return {};
        ua::MessagePtr ack;
        EXPECT_EQ(h.engine.callBuildAck(answered->did, ack), 0);
        EXPECT_EQ(h.engine.callSendAck(answered->did, std::move(ack)), 0);
        EXPECT_TRUE(farEnd.waitForRequests("ACK", 1, 5s));
        ua::CallDialogIds ids;
        EXPECT_TRUE(h.engine.callDialogIds(cid, ids));
        return FarEndDialog{ids.callId, ids.remoteTag, ids.localTag};
    }

    // Each request's answers, an answer sent again counted once: a final answer to an INVITE
    // goes again until its ACK, which these hand-made requests never send, and on a busy
    // machine its first repeat can come before the test looks.
    static std::vector<int> answerStatuses(const SipServer& sender, const std::string& callId) {
        std::vector<int> statuses;
        std::vector<std::pair<int, int>> seen;  // CSeq number and status
        for (const auto& record : sender.datagrams()) {
            if (record.status <= 0 || record.callId != callId) continue;
            const std::pair<int, int> answer{record.cseqNumber, record.status};
            if (std::find(seen.begin(), seen.end(), answer) != seen.end()) continue;
            seen.push_back(answer);
            statuses.push_back(record.status);
        }
        return statuses;
    }

    EngineHarness h;
    SipServer farEnd;
    int cid = -1;
};

TEST_P(DialogTagsTest, ARequestWhoseTagsAreNotTheDialogsLeavesTheCallAsItWas) {
    const TagsRow& row = GetParam();
    const FarEndDialog dialog = establishCall();
    ASSERT_FALSE(dialog.callId.empty());
    SipServer& sender = row.sender == Sender::Server ? h.server : farEnd;
    FarEndDialog sent = dialog;
    if (row.wrong == WrongTag::Ours) sent.ourTag = "not-" + dialog.ourTag;
    if (row.wrong == WrongTag::TheFarEnds) sent.farEndTag = "not-" + dialog.farEndTag;
    if (row.wrong == WrongTag::NoToTag) sent.ourTag.clear();
    ASSERT_TRUE(sender.sendText(request_text(h, row.method, sender.port(), sent, 7), "127.0.0.1",
                                h.engine.boundPort()));

    // The far end's request inside the dialog, with its tags as they are: the call still takes
    // it, so it was left up (and everything sent before has been read by then).
    ASSERT_TRUE(farEnd.sendText(request_text(h, "INFO", farEnd.port(), dialog, 8), "127.0.0.1",
                                h.engine.boundPort()));
    ua::EventPtr info = h.nextEventOfType(ua::EventCallMessageNew);
    ASSERT_TRUE(info) << h.trace.all();
    EXPECT_EQ(info->cid, cid);
    EXPECT_TRUE(info->request && ua::is_method(info->request.get(), "INFO"));
    ASSERT_EQ(h.engine.callSendAnswer(info->tid, 200, nullptr), 0);
    ASSERT_TRUE(farEnd.waitForAnswer(dialog.callId, "INFO", 200, 5s));
    ua::CallDialogIds ids;
    ASSERT_TRUE(h.engine.callDialogIds(cid, ids));
    EXPECT_FALSE(ids.ending);
    EXPECT_EQ(h.countEvents(ua::EventCallClosed), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallReinvite), 0);
    EXPECT_EQ(h.countEvents(ua::EventCallMessageNew), 0) << "more than the INFO reached the call";

    if (!row.refused) {
        EXPECT_EQ(answerStatuses(sender, dialog.callId), std::vector<int>{200}) << "the INFO's";
        EXPECT_TRUE(h.trace.contains("ignored: not a configured SIP server")) << h.trace.all();
        return;
    }
    ASSERT_TRUE(sender.waitFor(
        [&](const auto& records) {
            for (const auto& record : records)
                if (record.callId == dialog.callId && record.cseqNumber == 7 &&
                    record.status >= 200)
                    return true;
            return false;
        },
        5s))
        << h.trace.all();
    std::vector<int> expected{481};
    if (&sender == &farEnd) expected.push_back(200);  // the INFO's
    EXPECT_EQ(answerStatuses(sender, dialog.callId), expected);
    EXPECT_FALSE(h.trace.contains("ignored: not a configured SIP server")) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DialogTagsTest,
    ::testing::Values(
        TagsRow{"ByeFromTheServer", "BYE", Sender::Server},
        TagsRow{"ReInviteFromTheServer", "INVITE", Sender::Server},
        TagsRow{"OptionsFromTheServer", "OPTIONS", Sender::Server},
        TagsRow{"ByeFromTheFarEnd", "BYE", Sender::FarEnd},
        TagsRow{"ReInviteFromTheFarEnd", "INVITE", Sender::FarEnd},
        TagsRow{"OptionsFromTheFarEnd", "OPTIONS", Sender::FarEnd},
        TagsRow{"ByeOfAnotherFromTagFromTheFarEnd", "BYE", Sender::FarEnd, WrongTag::TheFarEnds},
        // Never answered (RFC 3261 17.2.1), and a request without our tag opens
        // nothing from the far end's address: both a stranger's.
        TagsRow{"AckFromTheFarEnd", "ACK", Sender::FarEnd, WrongTag::Ours, false},
        TagsRow{"ByeWithoutOurTagFromTheFarEnd", "BYE", Sender::FarEnd, WrongTag::NoToTag, false}),
    netphone::test::RowName());

}  // namespace dialog_tags_test
