// Offers and refusals inside and beside a call, through the signalling layer against the
// local operator: our re-INVITE sent again after a 491 keeps its offer when the far end's
// own re-INVITE came in between (its 2xx is the answer, the ACK carries none); a REFER
// that cannot be acted on is refused with the answer that says why, never promised a 202.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "tests/support/RowNames.h"
#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/sal/SalTestSupport.h"
#include "voip/signalling/ua/Engine.h"

using namespace saltest;
using operator_sim::SipAnswerScript;
using operator_sim::SipOutgoingRequest;
using operator_sim::SipScript;

// Named: the test programs are built in unity batches, where file-local names meet.
namespace sal_dialog_test {

using namespace std::chrono_literals;

constexpr auto kWait = std::chrono::seconds(5);

SalMediaDescriptionPtr our_media() {
    SalPayloadList list;
    list.push_back(payload(18, "G729", 8000, 1, "annexb=no"));
    list.push_back(payload(101, "telephone-event", 8000, 1, "0-11"));
    return local_media(std::move(list));
}

// The requests of that method and Call-ID the server received (retransmissions once).
std::vector<operator_sim::SipDatagramRecord> requests_of(const SalHarness& h,
                                                         const std::string& method,
                                                         const std::string& callId) {
    std::vector<operator_sim::SipDatagramRecord> found;
    for (const auto& request : sip_test::first_copies(h.server, method))
        if (request.callId == callId) found.push_back(request);
    return found;
}

TEST(SalReinviteGlare, OurOfferSentAgainAfterTheFarEndsOwnReInviteIsAnsweredByTheOk) {
    auto clock = std::make_shared<platform::ManualClock>();
    ua::Config config = netphone::test::shortSignallingTimers();
    config.clock = [clock] { return clock->now(); };
    SalHarness h(config);
    ASSERT_TRUE(h.start());

    // Our call, answered.
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    sal_call_set_local_media_description(op.get(), our_media());
    ASSERT_EQ(sal_call(op.get(), h.identity(),
                       "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">"),
              0);
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted"));
    const std::string callId = op->call_id;

    // Our re-INVITE meets a 491; once the stack has taken it (the 491's ACK went, and the
    // pass that sent it is over), its wait runs from the clock's time.
    h.server.scriptOnce("re-INVITE", SipAnswerScript{491});
    ASSERT_EQ(sal_call_update(op.get(), "Call on hold"), 0);
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            std::size_t acks = 0;
            for (const auto& record : records)
                acks += record.method == "ACK" && record.callId == callId;
            return acks >= 2;
        },
        kWait));
    { ua::StackLock taken(h.sal->stack()); }

    // The far end's own re-INVITE comes during our wait and is answered; its ACK closes it.
    h.recorder.clear();
    ASSERT_TRUE(h.server.sendHold(callId).sent);
    ASSERT_TRUE(h.pumpUntilCallback("call_updating"));
    EXPECT_FALSE(op->sdp_offering) << "the far end offered";
    ASSERT_EQ(sal_call_accept(op.get()), 0);
    ASSERT_TRUE(h.pumpUntilCallback("call_ack"));

    // Ours goes again, and its 200 carries the far end's answer to our offer.
    h.recorder.clear();
    clock->advance(4s);
    ASSERT_TRUE(h.pumpUntilCallback("call_accepted")) << "our re-INVITE did not go again";
    EXPECT_TRUE(op->sdp_offering);
    const auto reinvites = requests_of(h, "INVITE", callId);
    ASSERT_EQ(reinvites.size(), 3u) << "the call's INVITE, our re-INVITE, the same again";
    EXPECT_NE(sip_test::body_of(reinvites.back().text).find("m=audio 7078"), std::string::npos)
        << reinvites.back().text;
    const int retryCSeq = reinvites.back().cseqNumber;
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            for (const auto& record : records)
                if (record.method == "ACK" && record.callId == callId &&
                    record.cseqNumber == retryCSeq)
                    return true;
            return false;
        },
        kWait));
    for (const auto& ack : requests_of(h, "ACK", callId)) {
        if (ack.cseqNumber != retryCSeq) continue;
        EXPECT_EQ(sip_test::body_of(ack.text), "") << "an answer in the ACK of our offer's 2xx:\n"
                                         << ack.text;
    }
    // The media follows the answer: the agreed description is our offer's against it.
    SalMediaDescriptionPtr agreed = sal_call_get_final_media_description(op.get());
    ASSERT_TRUE(agreed);
    EXPECT_FALSE(sal_media_description_empty(*agreed));
}

// The REFER's final answer the server received; 0 when none came in time.
int refer_answer(const SalHarness& h, const std::string& callId) {
    const auto answer = h.server.waitForAnswer(callId, "REFER", 200, kWait);
    return answer ? answer->status : 0;
}

struct BadReferRow {
    const char* name;
    const char* referTo;  // null: no Refer-To at all
    int status;           // the REFER's answer
    // A second Refer-To header under that name (null: none), with the same value.
    const char* secondHeader = nullptr;
};

// A tel: number of 3,000 digits: more than the dialled-number limit holds.
const std::string kOverlongTel = "<tel:" + std::string(3000, '1') + ">";
const std::string kTelOneOverTheLimit = "<tel:" + std::string(kSalDialledNumberMax + 1, '1') + ">";

void PrintTo(const BadReferRow& row, std::ostream* os) { *os << row.name; }

class SalBadReferTest : public ::testing::TestWithParam<BadReferRow> {};

// A Refer-To that is missing or does not parse is a bad request (RFC 3515 2.4.1); one whose
// address this side cannot call (a sips: URI wants TLS, other schemes are no telephone
// address) names the scheme as the reason (RFC 3515 2.4.2).
TEST_P(SalBadReferTest, AReferInACallWithoutAReferToWeCanCallIsRefused) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    std::string callId;
    ASSERT_NE(answered_incoming_call(h, callId, our_media()), nullptr);
    SipOutgoingRequest refer;
    refer.method = "REFER";
    if (GetParam().referTo != nullptr) refer.headers.push_back({"Refer-To", GetParam().referTo});
    if (GetParam().secondHeader != nullptr)
        refer.headers.push_back({GetParam().secondHeader, GetParam().referTo});
    ASSERT_TRUE(h.server.sendInDialog(callId, refer).sent);
    ASSERT_TRUE(h.pumpUntil([&] { return !h.server.answers(callId, "REFER").empty(); }));
    EXPECT_EQ(refer_answer(h, callId), GetParam().status);
    h.pumpFor(100ms);
    EXPECT_FALSE(h.recorder.has("refer_received"));
    EXPECT_TRUE(h.server.requests("NOTIFY").empty()) << "a NOTIFY for a refused REFER";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SalBadReferTest,
    ::testing::Values(
        BadReferRow{"NoReferTo", nullptr, 400},
        BadReferRow{"ReferToThatDoesNotParse", "<sip:", 400},
        BadReferRow{"TelWithoutANumber", "<tel:call-me>", 400},
        BadReferRow{"TelOfSeparatorsOnly", "<tel:+(-.-)>", 400},
        BadReferRow{"Sips", "<sips:10010@127.0.0.1>", 416},
        BadReferRow{"SipsWithADisplayName", "\"Desk\" <SIPS:10010@127.0.0.1>", 416},
        BadReferRow{"Mailto", "<mailto:desk@example.com>", 416},
        // The URI's headers would become lines of the
        // new call's INVITE: a Route, a body length.
        BadReferRow{"ReplacesBreakingIntoARoute",
                    "<sip:13800138002@127.0.0.1?Replaces=a%3Bto-"
                    "tag%3D1%3Bfrom-tag%3D2%0D%0ARoute%3A%20%3Cs"
                    "ip%3Aevil%40127.0.0.1%3A9%3Blr%3E%0D%0ACont"
                    "ent-Length%3A%200%0D%0A%0D%0A>",
                    400},
        BadReferRow{"ReplacesBreakingIntoAnotherHeader",
                    "<sip:1@127.0.0.1?Replaces=a%3Bto-tag%3D1%3B"
                    "from-tag%3D2%0D%0AX-Evil%3A%20yes>",
                    400},
        BadReferRow{"ReplacesWithABareLineFeed",
                    "<sip:1@127.0.0.1?Replaces=a%3Bto-tag%3D1%3B"
                    "from-tag%3D2%0aX-Evil%3A%20yes>",
                    400},
        // libosip2 would cut the value at the NUL.
        BadReferRow{"ReplacesCutByANul",
                    "<sip:1@127.0.0.1?Replaces=a%3Bto-tag%3D1%3B"
                    "from-tag%3D2%00%3Bearly-only>",
                    400},
        BadReferRow{"ReplacesWithABlankInATag",
                    "<sip:1@127.0.0.1?Replaces=a%3Bto-tag%3D1%20"
                    "2%3Bfrom-tag%3D2>",
                    400},
        BadReferRow{"ReferredByBreakingLines",
                    "<sip:1@127.0.0.1?Referred-By=%3Csip%3Aa%40b"
                    "%3E%0D%0AX-Evil%3A%20yes>",
                    400},
        BadReferRow{"ReferredByCutByANul",
                    "<sip:1@127.0.0.1?Referred-By=sip%3Aa%40b%00"
                    "x>",
                    400},
        BadReferRow{"ReferredByThatIsNoAddress", "<sip:1@127.0.0.1?Referred-By=%3Csip%3Aa>", 400},
        BadReferRow{"ALineBreakInAnotherUriHeader",
                    "<sip:1@127.0.0.1?Subject=a%0D%0AX-Evil%3A%20"
                    "yes>",
                    400},
        BadReferRow{"TwoValuesInOneHeader", "<sip:10010@127.0.0.1>, <sip:10011@127.0.0.1>", 400},
        BadReferRow{"TwoHeaders", "<sip:10010@127.0.0.1>", 400, "Refer-To"},
        BadReferRow{"TheLongAndTheCompactHeader", "<sip:10010@127.0.0.1>", 400, "r"},
        BadReferRow{"StrayAngleAfterABareUri", "sip:13800138002@127.0.0.1:5060>", 400},
        BadReferRow{"StrayAngleAfterABracketedUri", "<sip:13800138002@127.0.0.1>>", 400},
        BadReferRow{"AngleOpenedTwice", "<<sip:13800138002@127.0.0.1>", 400},
        BadReferRow{"TelOfThreeThousandDigits", kOverlongTel.c_str(), 400},
        BadReferRow{"TelOneOverTheDialledNumberLimit", kTelOneOverTheLimit.c_str(), 400}),
    netphone::test::RowName());

// Whatever put it there, a header value with a line break never leaves in a request of ours:
// the request fails as one that could not be sent, and the server sees nothing of it.
TEST(SalSentHeaders, ARequestWithALineBreakInAHeaderNeverLeaves) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    sal_call_set_local_media_description(op.get(), our_media());
    op->replaces = "a;to-tag=1;from-tag=2\r\nRoute: <sip:evil@127.0.0.1:9;lr>";
    ASSERT_EQ(sal_call(op.get(), h.identity(),
                       "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">"),
              0);
    ASSERT_TRUE(h.pumpUntilCallback("call_failure"));
    h.pumpFor(100ms);
    EXPECT_TRUE(h.server.requests("INVITE").empty()) << h.server.requests("INVITE").front().text;

    // The same stack sends a sound request at once.
    SalOpPtr sound = sal_op_new(h.sal.get());
    sal_op_set_route(sound.get(), h.proxy());
    sal_call_set_local_media_description(sound.get(), our_media());
    ASSERT_EQ(sal_call(sound.get(), h.identity(),
                       "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">"),
              0);
    ASSERT_TRUE(h.pumpUntil([&] { return !h.server.requests("INVITE").empty(); }));
}

// Outside a call nothing tells the REFER's outcome: it is answered 202 only when the core acts
// on it, else refused with the methods taken outside a call.
TEST(SalOutsideRefer, FromTheServerIsRefused405WhenTheCoreDoesNotActOnIt) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr registration;
    ASSERT_NO_FATAL_FAILURE(h.registerAtServer(registration));
    SalCallbackTable table = h.recorder.table();
    int offered = 0;
    table.refer_received = [&offered](Sal*, SalOp* op, const std::string&) {
        offered += op == nullptr;
        return false;
    };
    sal_set_callbacks(h.sal.get(), table);

    SipOutgoingRequest refer = h.requestToClient("REFER");
    refer.headers.push_back({"Refer-To", "<sip:10086@127.0.0.1>"});
    const auto sent = h.server.sendRequest(refer);
    ASSERT_TRUE(sent.sent);
    ASSERT_TRUE(h.pumpUntil([&] { return !h.server.answers(sent.callId, "REFER").empty(); }));
    const auto answers = h.server.answers(sent.callId, "REFER");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 405);
    const std::string allow = sip_test::header_of(answers[0].text, "Allow");
    EXPECT_NE(allow.find("INVITE"), std::string::npos) << answers[0].text;
    EXPECT_EQ(allow.find("REFER"), std::string::npos) << answers[0].text;
    EXPECT_EQ(offered, 1);
}

}  // namespace sal_dialog_test
