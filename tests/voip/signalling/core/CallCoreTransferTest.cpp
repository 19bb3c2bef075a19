// A transfer the far end of a talking call asks for with a REFER, against the local
// operator's server: the call is paused, the new call placed once the pause is answered,
// and the far end hears the new call's progress in NOTIFYs of the call's dialog up to the
// final one, which ends the REFER's implicit subscription.
#include "tests/voip/signalling/core/CallCoreHarness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ServerRecords.h"

namespace {

using coretest::CallCoreHarness;
using operator_sim::SipAnswerScript;
using operator_sim::SipDatagramRecord;
using operator_sim::SipDialogRecord;
using operator_sim::SipDialogState;
using operator_sim::SipScript;

constexpr const char* kTransferTarget = "10010";
// The transfer's target never answers: the client gives the new call up itself.
constexpr int kTargetNeverAnswers = -1;

// What the user hangs up while the transfer's target only rings (180, no final answer).
enum class HangUp { Nothing, TheNewCall, EveryCall };

struct TransferRow {
    const char* name;
    int targetStatus;       // final answer of the transfer's target; 0: it only rings
    HangUp hangUp;          // for a target that only rings
    bool crossing;          // the far end's own re-INVITE crosses our pause
    const char* finalFrag;  // the last NOTIFY's body
};

void PrintTo(const TransferRow& row, std::ostream* os) { *os << row.name; }

class TransferHarness : public CallCoreHarness {
protected:
    void SetUp() override {
        CallCoreHarness::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
        ASSERT_TRUE(registerAs("8613800000032", "transfer-pw"));
        clearStatuses();
    }

    CoreCall* callOf(const std::string& callId) {
        for (const auto& call : core_.calls)
            if (call->op && sal_call_id(call->op.get()) == callId) return call.get();
        return nullptr;
    }
    int stateOf(const std::string& callId) {
        CallCoreLock lock(core_.mutex());
        const CoreCall* call = callOf(callId);
        return call != nullptr ? call->state : -1;
    }

    // The NOTIFYs the client sent in the call's dialog (copies sent again once).
    std::vector<SipDatagramRecord> notifiesOf(const std::string& callId) {
        std::vector<SipDatagramRecord> found;
        for (const auto& notify : sip_test::first_copies(server_, "NOTIFY"))
            if (notify.callId == callId) found.push_back(notify);
        return found;
    }
    bool serverGetsNotifies(const std::string& callId, std::size_t count) {
        return iterateUntil([&] { return notifiesOf(callId).size() >= count; });
    }

    // A talking call placed by the client; its Call-ID.
    std::string talkingCall() {
        EXPECT_NE(callcore_invite(&core_, "13800138000"), nullptr);
        SipDialogRecord first;
        EXPECT_TRUE(server_.waitForDialogState("", SipDialogState::Confirmed, kWait, &first));
        EXPECT_TRUE(iterateUntil([&] { return stateOf(first.callId) == CoreCallStreamsRunning; }))
            << log_.all();
        return first.callId;
    }

    // The call's far end as the user is told of it.
    std::string farEnd(const std::string& callId) {
        CallCoreLock lock(core_.mutex());
        const CoreCall* call = callOf(callId);
        return call != nullptr ? call->remote_address : std::string();
    }
    // The call the transfer placed: the client's INVITE in another dialog than the call's.
    std::optional<operator_sim::SipDatagramRecord> placedBesides(const std::string& callId) {
        for (const auto& invite : sip_test::first_copies(server_, "INVITE"))
            if (invite.callId != callId) return invite;
        return std::nullopt;
    }
    std::vector<std::string> mediaCalls() {
        std::vector<std::string> media;
        for (const auto& c : engine_.calls())
            if (c.name == "StartAudio" || c.name == "StopAudio") media.push_back(c.name);
        return media;
    }

    // A REFER in the call's dialog; "{server}" in the Refer-To stands for the server's address.
    operator_sim::SipSentRequest sendRefer(
        const std::string& callId,
        std::string referTo = "<sip:" + std::string(kTransferTarget) + "@{server}>",
        const std::string& header = "Refer-To") {
        const std::string placeholder = "{server}";
        if (const auto at = referTo.find(placeholder); at != std::string::npos)
            referTo.replace(at, placeholder.size(), serverText());
        operator_sim::SipOutgoingRequest refer;
        refer.method = "REFER";
        refer.headers = {{header, referTo}};
        return server_.sendInDialog(callId, refer);
    }
    // The transfer's target only rings (180, no final answer).
    void targetOnlyRings() {
        SipAnswerScript ringing;
        ringing.status = 180;
        server_.scriptOnce("INVITE", SipScript{"", {ringing}, false});
    }
    // The Call-ID of the call the transfer placed once it rings; empty when none does.
    std::string ringingNewCall() {
        std::string ringing;
        iterateUntil([&] {
            for (const auto& call : core_.calls)
                if (call->state == CoreCallOutgoingRinging) ringing = sal_call_id(call->op.get());
            return !ringing.empty();
        });
        return ringing;
    }
    // A SUBSCRIBE of the refer package in the call's dialog with that Expires; the status of
    // the client's answer (0: none came).
    int subscribeToRefer(const std::string& callId, const std::string& expires,
                         const std::string& event = "refer") {
        operator_sim::SipOutgoingRequest subscribe;
        subscribe.method = "SUBSCRIBE";
        subscribe.headers = {{"Event", event}, {"Expires", expires}};
        const std::size_t before = server_.answers(callId, "SUBSCRIBE").size();
        if (!server_.sendInDialog(callId, subscribe).sent) return 0;
        if (!iterateUntil([&] { return server_.answers(callId, "SUBSCRIBE").size() > before; }))
            return 0;
        return server_.answers(callId, "SUBSCRIBE").back().status;
    }
    // The status of the client's answer to the REFER number `index` (from 0) of the call.
    int referAnswer(const std::string& callId, std::size_t index) {
        if (!iterateUntil([&] { return server_.answers(callId, "REFER").size() > index; }))
            return 0;
        return server_.answers(callId, "REFER")[index].status;
    }
    bool toldConnected() const {
        const auto told = statuses();
        return std::any_of(told.begin(), told.end(), [](const auto& status) {
            return status.text.find("Connected.") != std::string::npos;
        });
    }

    // Where the first request of that method the client sent in the call stands among every
    // request the server received (npos: none came).
    std::size_t firstPlaceOf(const std::string& method, const std::string& callId) const {
        const auto requests = server_.requests();
        for (std::size_t i = 0; i < requests.size(); ++i)
            if (requests[i].method == method && requests[i].callId == callId) return i;
        return std::string::npos;
    }
    // Whether the call's final NOTIFY came before our BYE (its first copy before the BYE's:
    // a resend may follow).
    bool finalNotifyBeforeTheBye(const std::string& callId) const {
        const auto requests = server_.requests();
        const auto notifies = sip_test::first_copies(requests, "NOTIFY");
        const auto final = std::find_if(notifies.begin(), notifies.end(), [&](const auto& n) {
            return n.callId == callId && n.text.find("terminated") != std::string::npos;
        });
        if (final == notifies.end()) return false;
        for (const auto& request : requests) {
            if (request.text == final->text) return true;
            if (request.method == "BYE" && request.callId == callId) return false;
        }
        return false;
    }
};

class CallCoreTransferTest : public TransferHarness,
                             public ::testing::WithParamInterface<TransferRow> {};

TEST_P(CallCoreTransferTest, TheNewCallIsPlacedOnceThePauseIsAnsweredAndItsOutcomeIsNotified) {
    const TransferRow& row = GetParam();
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    engine_.clearCalls();

    SipAnswerScript target;
    target.status = row.targetStatus == 0 ? 180 : row.targetStatus;
    target.withSdp = row.targetStatus == 200;
    server_.scriptOnce("INVITE", row.targetStatus == kTargetNeverAnswers
                                     ? SipScript{"", {}, false}
                                     : SipScript{"", {target}, false});
    if (row.crossing) {
        SipAnswerScript paused;
        paused.withSdp = true;
        paused.delay = std::chrono::milliseconds(400);
        server_.scriptOnce("re-INVITE", SipScript{"", {paused}, false});
    }

    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(iterateUntil([&] { return server_.dialog(callId)->reInvites >= 1; })) << log_.all();
    const auto accepted = server_.waitForAnswer(callId, "REFER", 200, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202);
    // The pause's own offer: the last one the client sent may already be the resume's.
    ASSERT_FALSE(reInvitesOf(callId).empty());
    EXPECT_NE(reInvitesOf(callId).front().text.find("a=sendonly"), std::string::npos);
    if (row.crossing) {
        ASSERT_TRUE(server_.sendHold(callId).sent);
        ASSERT_TRUE(iterateUntil([&] {
            return !server_.answers(callId, "INVITE").empty() &&
                   server_.answers(callId, "INVITE").back().status == 491;
        })) << "the far end's re-INVITE crossing our pause was not refused";
    }

    if (row.hangUp != HangUp::Nothing) {
        // The target only rings; the user hangs up the new call, or every call as the
        // application's hang-up does.
        std::string ringing;
        ASSERT_TRUE(iterateUntil([&] {
            for (const auto& call : core_.calls)
                if (call->state == CoreCallOutgoingRinging) ringing = sal_call_id(call->op.get());
            return !ringing.empty();
        })) << log_.all();
        clearStatuses();
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(row.hangUp == HangUp::EveryCall
                      ? callcore_terminate_all_calls(&core_)
                      : callcore_terminate_call(&core_, callOf(ringing)),
                  0);
    }
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    const auto notifies = notifiesOf(callId);
    ASSERT_EQ(notifies.size(), 2u);
    EXPECT_EQ(sip_test::body_of(notifies[0].text), "SIP/2.0 100 Trying\r\n");
    EXPECT_EQ(sip_test::header_of(notifies[0].text, "Subscription-State"), "active");
    EXPECT_EQ(sip_test::body_of(notifies[1].text), row.finalFrag);
    EXPECT_EQ(sip_test::header_of(notifies[1].text, "Subscription-State"),
              "terminated;reason=noresource");
    for (const auto& notify : notifies) {
        EXPECT_EQ(sip_test::header_of(notify.text, "Event"), "refer");
        EXPECT_EQ(sip_test::header_of(notify.text, "Content-Type"), "message/sipfrag");
    }

    const auto invites = sip_test::first_copies(server_, "INVITE");
    const auto placed = std::find_if(invites.begin(), invites.end(),
                                     [&](const auto& invite) { return invite.callId != callId; });
    ASSERT_NE(placed, invites.end()) << "nothing was called";
    EXPECT_NE(sip_test::header_of(placed->text, "To").find(kTransferTarget), std::string::npos)
        << placed->text;

    if (row.targetStatus == 200) {
        ASSERT_TRUE(
            iterateUntil([&] { return stateOf(placed->callId) == CoreCallStreamsRunning; }));
        EXPECT_EQ(stateOf(callId), CoreCallPaused);
        // The paused call gave the engine's one channel up before the new call took it.
        std::vector<std::string> media;
        for (const auto& c : engine_.calls())
            if (c.name == "StartAudio" || c.name == "StopAudio") media.push_back(c.name);
        ASSERT_GE(media.size(), 2u);
        EXPECT_EQ(media[media.size() - 2], "StopAudio");
        EXPECT_EQ(media.back(), "StartAudio");
        EXPECT_EQ(engine_.lastStartAudio()->localPort, 15006) << "not the new call's audio";
        // The far end ends the call it transferred; the new one goes on.
        ASSERT_TRUE(server_.sendBye(callId, "").sent);
        ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == -1; }));
        EXPECT_EQ(stateOf(placed->callId), CoreCallStreamsRunning);
    } else if (row.hangUp == HangUp::TheNewCall) {
        EXPECT_EQ(stateOf(callId), CoreCallPaused);
    } else if (row.hangUp == HangUp::EveryCall) {
        // The final NOTIFY went while the dialog could carry it: before the call's BYE.
        ASSERT_TRUE(iterateUntil([&] { return firstPlaceOf("BYE", callId) != std::string::npos; }))
            << log_.all();
        EXPECT_TRUE(finalNotifyBeforeTheBye(callId));
        EXPECT_EQ(stateOf(callId), -1);
        // The user hears each call ended once; the new call's 487 that follows the CANCEL is
        // what the far end heard, and tells the application nothing.
        std::vector<coretest::Status> told;
        for (const auto& status : codedStatuses())
            if (status.code != 487) told.push_back(status);
        EXPECT_EQ(told, std::vector<coretest::Status>(2, {"Call ended", 200}));
    } else {
        // The transfer failed: the call paused for it is resumed.
        ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == CoreCallStreamsRunning; }))
            << log_.all();
        EXPECT_EQ(server_.dialog(callId)->clientSdp.find("a=sendonly"), std::string::npos);
        EXPECT_EQ(engine_.lastStartAudio()->localPort, 15004);
        // The user, told the new call failed as the far end was, hears the call is connected
        // again: from then on its packets are a talking call's, not ringing news.
        const auto coded = codedStatuses();
        ASSERT_GE(coded.size(), 2u);
        EXPECT_EQ(coded[coded.size() - 2].code, std::atoi(row.finalFrag + strlen("SIP/2.0 ")));
        EXPECT_EQ(coded.back(), (coretest::Status{"Connected. By " + farEnd(callId) + ".", 200}));
    }
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(notifiesOf(callId).size(), 2u) << "a NOTIFY after the final one";
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CallCoreTransferTest,
    ::testing::Values(
        TransferRow{"TargetAnswers", 200, HangUp::Nothing, false, "SIP/2.0 200 Ok\r\n"},
        TransferRow{"TargetBusy", 486, HangUp::Nothing, false, "SIP/2.0 486 Busy Here\r\n"},
        TransferRow{"TargetNeverAnswers", kTargetNeverAnswers, HangUp::Nothing, false,
                    "SIP/2.0 408 Request Timeout\r\n"},
        TransferRow{"HungUpWhileTheTargetRings", 0, HangUp::TheNewCall, false,
                    "SIP/2.0 487 Request Terminated\r\n"},
        TransferRow{"EveryCallHungUpWhileTheTargetRings", 0, HangUp::EveryCall, false,
                    "SIP/2.0 487 Request Terminated\r\n"},
        TransferRow{"FarEndsReInviteCrossesThePause", 200, HangUp::Nothing, true,
                    "SIP/2.0 200 Ok\r\n"}),
    netphone::test::RowName());

struct ReferToRow {
    const char* name;
    const char* referTo;              // "{server}" stands for the server's address
    const char* calledUser;           // the user part the new call's request URI must carry
    const char* uriParams;            // and the parameters after its host and port
    const char* replaces;             // the Replaces header the new call must carry ("" none)
    const char* header = "Refer-To";  // the header's name as the REFER writes it
};

// A tel: number as long as the dialled-number limit holds, and its Refer-To.
const std::string kLongestNumber(kSalDialledNumberMax, '8');
const std::string kLongestTel = "<tel:" + kLongestNumber + ">";

void PrintTo(const ReferToRow& row, std::ostream* os) { *os << row.name; }

// The Refer-To as an address is written (a name and a bracketed URI, or a bare URI; URI
// parameters and headers): a tel: number is dialled through the server as the user would
// dial it, a SIP address called with the headers its URI carries. The user and the far end
// hear of the call by that address, never by the header's text.
class CallCoreReferTargetTest : public TransferHarness,
                                public ::testing::WithParamInterface<ReferToRow> {};

TEST_P(CallCoreReferTargetTest, TheNewCallGoesWhereTheReferToNames) {
    const ReferToRow& row = GetParam();
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    SipAnswerScript target;
    target.withSdp = true;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});
    clearStatuses();

    ASSERT_TRUE(sendRefer(callId, row.referTo, row.header).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    EXPECT_EQ(sip_test::body_of(notifiesOf(callId)[1].text), "SIP/2.0 200 Ok\r\n");
    const auto placed = placedBesides(callId);
    ASSERT_TRUE(placed) << "nothing was called";
    const std::string calledAddress = "sip:" + std::string(row.calledUser) + "@" + serverText();
    EXPECT_EQ(placed->text.substr(0, placed->text.find("\r\n")),
              "INVITE " + calledAddress + row.uriParams + " SIP/2.0");
    EXPECT_EQ(sip_test::header_of(placed->text, "Replaces"), row.replaces) << placed->text;
    ASSERT_TRUE(iterateUntil([&] { return stateOf(placed->callId) == CoreCallStreamsRunning; }));
    const std::string farEndOfNewCall = farEnd(placed->callId);
    EXPECT_NE(farEndOfNewCall.find(calledAddress), std::string::npos) << farEndOfNewCall;
    ASSERT_FALSE(codedStatuses().empty());
    EXPECT_EQ(codedStatuses().back(),
              (coretest::Status{"Connected. By " + farEndOfNewCall + ".", 200}));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CallCoreReferTargetTest,
    ::testing::Values(
        ReferToRow{"TelInAngleBrackets", "<tel:+8613800138002>", "+8613800138002", "", ""},
        ReferToRow{"BareTel", "tel:13800138002", "13800138002", "", ""},
        ReferToRow{"TelWithVisualSeparatorsAndContext", "<tel:138.0013-8002;phone-context=+86>",
                   "13800138002", "", ""},
        ReferToRow{"DisplayNameAndTel", "\"Front desk\" <tel:+8613800138002>", "+8613800138002", "",
                   ""},
        ReferToRow{"DisplayNameAndSip", "\"Front desk\" <sip:10010@{server};user=phone>", "10010",
                   ";user=phone", ""},
        ReferToRow{"ReplacesInTheUri",
                   "<sip:10010@{server}?Replaces=abc%40host%3Bto-tag%3D1%3Bfrom-tag%3D2>", "10010",
                   "", "abc@host;to-tag=1;from-tag=2"},
        // A URI scheme is written in any case (RFC 3261 19.1.4).
        ReferToRow{"UpperCaseSipScheme", "<SIP:10010@{server}>", "10010", "", ""},
        ReferToRow{"MixedCaseBareSip", "Sip:10010@{server}", "10010", "", ""},
        ReferToRow{"CompactHeader", "<sip:10010@{server}>", "10010", "", "", "r"},
        // The user's dialled numbers carry no extension: it is left out, not dialled.
        ReferToRow{"TelWithAnExtension", "<tel:13800138002;ext=1234>", "13800138002", "", ""},
        ReferToRow{"TelWithBracketsAsSeparators", "<tel:+86(138)0013-8002>", "+8613800138002", "",
                   ""},
        ReferToRow{"TelAtTheDialledNumberLimit", kLongestTel.c_str(), kLongestNumber.c_str(), "",
                   ""}),
    netphone::test::RowName());

struct StrayNotifyRow {
    const char* name;
    const char* sipfrag;
    const char* subscriptionState;
    const char* eventHeader = "Event";  // its name as the NOTIFY writes it
    const char* event = "refer";
};

void PrintTo(const StrayNotifyRow& row, std::ostream* os) { *os << row.name; }

// The client sends no REFER of its own: a NOTIFY of the refer event package in a call matches
// no subscription of ours (RFC 6665 4.1.3), whatever its sipfrag says.
class CallCoreStrayReferNotifyTest : public TransferHarness,
                                     public ::testing::WithParamInterface<StrayNotifyRow> {};

TEST_P(CallCoreStrayReferNotifyTest, IsAnswered481AndTheCallGoesOn) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    engine_.clearCalls();
    clearStatuses();
    operator_sim::SipOutgoingRequest notify;
    notify.method = "NOTIFY";
    notify.headers = {{GetParam().eventHeader, GetParam().event},
                      {"Subscription-State", GetParam().subscriptionState}};
    notify.contentType = "message/sipfrag";
    notify.body = GetParam().sipfrag;
    ASSERT_TRUE(server_.sendInDialog(callId, notify).sent);
    ASSERT_TRUE(iterateUntil([&] { return !server_.answers(callId, "NOTIFY").empty(); }))
        << log_.all();
    EXPECT_EQ(server_.answers(callId, "NOTIFY").back().status, 481);

    iterateUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(stateOf(callId), CoreCallStreamsRunning);
    EXPECT_EQ(firstPlaceOf("BYE", callId), std::string::npos) << "the call was hung up";
    EXPECT_EQ(statuses(), std::vector<coretest::Status>{});
    EXPECT_EQ(mediaCalls(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CallCoreStrayReferNotifyTest,
    ::testing::Values(
        StrayNotifyRow{"Success", "SIP/2.0 200 OK\r\n", "terminated;reason=noresource"},
        StrayNotifyRow{"Trying", "SIP/2.0 100 Trying\r\n", "active;expires=60"},
        StrayNotifyRow{"Failure", "SIP/2.0 486 Busy Here\r\n", "terminated;reason=noresource"},
        StrayNotifyRow{"CompactEventHeader", "SIP/2.0 200 OK\r\n", "terminated;reason=noresource",
                       "o"},
        StrayNotifyRow{"EventWithAnId", "SIP/2.0 200 OK\r\n", "terminated;reason=noresource",
                       "Event", "refer;id=17"},
        StrayNotifyRow{"EventInCapitals", "SIP/2.0 100 Trying\r\n", "active;expires=60", "Event",
                       "REFER"}),
    netphone::test::RowName());

// A call that cannot be paused for the transfer (here: the user's own pause of it is still
// unanswered) tells the far end at once that the transfer failed, instead of leaving it
// waiting for a new call that never comes.
TEST_F(TransferHarness, AReferInACallThatCannotBePausedIsToldFailedAtOnce) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    SipAnswerScript slow;
    slow.withSdp = true;
    slow.delay = std::chrono::milliseconds(300);
    server_.scriptOnce("re-INVITE", SipScript{"", {slow}, false});
    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_pause_call(&core_, callOf(callId)), 0);
    }
    ASSERT_EQ(stateOf(callId), CoreCallPausing);

    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 1)) << log_.all();
    const auto notify = notifiesOf(callId).front();
    EXPECT_EQ(sip_test::body_of(notify.text), "SIP/2.0 503 Service Unavailable\r\n");
    EXPECT_EQ(sip_test::header_of(notify.text, "Subscription-State"),
              "terminated;reason=noresource");
    ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == CoreCallPaused; }));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(sip_test::first_copies(server_, "INVITE").size(), 2u) << "something was called";
    EXPECT_EQ(notifiesOf(callId).size(), 1u);
}

// The user hangs up while the pause the transfer waits for is still unanswered: nothing was
// called yet, the user hears the call ended at once, and the far end hears the transfer
// stopped before the call's BYE, each once the pause has timed out (our requests in the
// dialog leave one at a time).
TEST_F(TransferHarness, AHangUpBeforeThePauseIsAnsweredEndsTheTransferBeforeTheBye) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    server_.scriptOnce("re-INVITE", SipScript{"", {}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(iterateUntil([&] {
        return !server_.answers(callId, "REFER").empty() && reInvitesOf(callId).size() == 1;
    })) << log_.all();
    ASSERT_EQ(stateOf(callId), CoreCallPausing);
    clearStatuses();
    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_all_calls(&core_), 0);
    }
    EXPECT_EQ(codedStatuses(), (std::vector<coretest::Status>{{"Call ended", 200}}));
    EXPECT_TRUE(notifiesOf(callId).empty()) << "a NOTIFY while the pause was in flight";
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    const auto final = notifiesOf(callId)[1];
    EXPECT_EQ(sip_test::body_of(final.text), "SIP/2.0 487 Request Terminated\r\n");
    EXPECT_EQ(sip_test::header_of(final.text, "Subscription-State"),
              "terminated;reason=noresource");
    ASSERT_TRUE(iterateUntil([&] { return firstPlaceOf("BYE", callId) != std::string::npos; }));
    EXPECT_TRUE(finalNotifyBeforeTheBye(callId));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(placedBesides(callId)) << "something was called";
    EXPECT_EQ(notifiesOf(callId).size(), 2u);
}

// A far end that answers our NOTIFYs late, and a user who hangs up every call while the
// transfer's target rings: the user hears each call ended at once; the far end gets the final
// NOTIFY only once the one before it is answered, and the BYE only once the final one is.
TEST_F(TransferHarness, AHangUpWhileNotifiesAreAnsweredLateSendsTheByeAfterTheFinalNotifysAnswer) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    SipAnswerScript late;
    late.delay = std::chrono::milliseconds(300);
    server_.scriptAlways("NOTIFY", SipScript{"", {late}, false});
    SipAnswerScript ringing;
    ringing.status = 180;
    server_.scriptOnce("INVITE", SipScript{"", {ringing}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 1)) << log_.all();
    ASSERT_TRUE(iterateUntil([&] {
        for (const auto& call : core_.calls)
            if (call->state == CoreCallOutgoingRinging) return true;
        return false;
    })) << log_.all();
    clearStatuses();
    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_all_calls(&core_), 0);
    }
    std::vector<coretest::Status> told;
    for (const auto& status : codedStatuses())
        if (status.code != 487) told.push_back(status);
    EXPECT_EQ(told, std::vector<coretest::Status>(2, {"Call ended", 200}));

    ASSERT_TRUE(iterateUntil([&] { return firstPlaceOf("BYE", callId) != std::string::npos; }))
        << log_.all();
    EXPECT_TRUE(finalNotifyBeforeTheBye(callId));
    const auto notifies = notifiesOf(callId);
    ASSERT_EQ(notifies.size(), 2u);
    const auto bye = server_.requests("BYE");
    const auto ours = std::find_if(bye.begin(), bye.end(),
                                   [&](const auto& request) { return request.callId == callId; });
    ASSERT_NE(ours, bye.end());
    const auto sent = server_.sentDatagrams();
    const auto finalAnswer = std::find_if(sent.begin(), sent.end(), [&](const auto& record) {
        return record.callId == callId && record.cseqMethod == "NOTIFY" &&
               record.cseqNumber == notifies[1].cseqNumber && record.status >= 200;
    });
    ASSERT_NE(finalAnswer, sent.end());
    EXPECT_LT(finalAnswer->receivedAt, ours->receivedAt) << "the BYE crossed the final NOTIFY";
}

// A far end that asked for the transfer and then keeps its call up after hearing the new call
// answered: the transfer's subscription ended with that NOTIFY, so nothing more is sent in
// its dialog when the new call ends later.
TEST_F(TransferHarness, ATransferorThatKeepsItsCallAfterTheSuccessHearsNothingMore) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    SipAnswerScript target;
    target.withSdp = true;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    ASSERT_EQ(sip_test::body_of(notifiesOf(callId)[1].text), "SIP/2.0 200 Ok\r\n");
    const auto placed = placedBesides(callId);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(iterateUntil([&] { return stateOf(placed->callId) == CoreCallStreamsRunning; }));

    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_call(&core_, callOf(placed->callId)), 0);
    }
    ASSERT_TRUE(
        iterateUntil([&] { return sip_test::dialog_of(server_, placed->callId).byeFromClient; }));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(notifiesOf(callId).size(), 2u) << "a NOTIFY after the final one";
    EXPECT_EQ(stateOf(callId), CoreCallPaused);
}

// A challenge to our NOTIFY of the transfer that nobody can answer fails that NOTIFY alone:
// the call it went in stays up, the transfer goes on, and the user's hang-up is a BYE.
TEST_F(TransferHarness, ANotifyChallengedForAnotherRealmLeavesTheCallUp) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    server_.scriptAlways("NOTIFY", coretest::challengeForAnotherRealm());
    SipAnswerScript target;
    target.withSdp = true;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 1)) << log_.all();
    std::optional<SipDatagramRecord> placed;
    ASSERT_TRUE(iterateUntil([&] {
        placed = placedBesides(callId);
        return placed && stateOf(placed->callId) == CoreCallStreamsRunning;
    })) << log_.all();
    EXPECT_EQ(stateOf(callId), CoreCallPaused);

    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_call(&core_, callOf(callId)), 0);
    }
    ASSERT_TRUE(iterateUntil([&] { return sip_test::dialog_of(server_, callId).byeFromClient; }));
    EXPECT_EQ(stateOf(placed->callId), CoreCallStreamsRunning);
}

// The stack's clock is the test's to move: a re-INVITE that met a 491 goes again only then.
class DrivenTransferHarness : public TransferHarness {
protected:
    ua::Config stackConfig() override { return drivenStackConfig(); }
};

// The pause for a transfer meets a 491, and the far end's own offer, answered from it, holds
// the far end: the new call is placed at once, without waiting for ours to go again. When it
// fails, the call is taken back with a resume the far end hears before the user is told it is
// connected, and the media runs both ways again.
TEST_F(DrivenTransferHarness, APauseMadeByTheFarEndsOwnOfferTransfersAndIsUndoneByAResume) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    engine_.clearCalls();
    clearStatuses();
    server_.scriptOnce("re-INVITE", SipScript{"", {operator_sim::sipFailure(491)}, false});
    server_.scriptOnce("INVITE", SipScript{"", {operator_sim::sipFailure(486)}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(reInviteRefusalTaken(callId, 0)) << log_.all();

    ASSERT_TRUE(server_.sendHold(callId, false).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    EXPECT_EQ(sip_test::body_of(notifiesOf(callId)[1].text), "SIP/2.0 486 Busy Here\r\n");
    ASSERT_TRUE(placedBesides(callId));
    ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == CoreCallStreamsRunning; }))
        << log_.all();
    const auto reInvites = reInvitesOf(callId);
    ASSERT_EQ(reInvites.size(), 2u) << "the pause, then the resume";
    EXPECT_EQ(sip_test::body_of(reInvites[1].text).find("a=sendonly"), std::string::npos);
    EXPECT_EQ(server_.answers(callId, "INVITE").back().status, 200);
    EXPECT_EQ(engine_.audioDirection(), qx_media_engine::MediaDirectionSendRecv);
    EXPECT_EQ(engine_.lastStartAudio()->localPort, 15004) << "not the call's own audio";
    EXPECT_EQ(codedStatuses().back(),
              (coretest::Status{"Connected. By " + farEnd(callId) + ".", 200}));
}

struct RefusedPauseRow {
    const char* name;
    std::vector<SipAnswerScript> pauseAnswers;  // to every re-INVITE (none: never answered)
    std::size_t reInvites;  // the pause and the retries after a 491, nothing after them
    int targetStatus;       // the new call's final answer
    const char* finalFrag;  // the last NOTIFY's body
};

void PrintTo(const RefusedPauseRow& row, std::ostream* os) { *os << row.name; }

// A far end that asks for a transfer and then refuses (or never answers) our pause: the new
// call is placed all the same, our media stopped as for the pause, and the far end hears how
// it went. A new call that fails gives our media back to the call, which for the far end never
// stopped, and the user hears it is connected again.
class CallCoreRefusedPauseTransferTest : public DrivenTransferHarness,
                                         public ::testing::WithParamInterface<RefusedPauseRow> {};

TEST_P(CallCoreRefusedPauseTransferTest, TheNewCallIsPlacedAllTheSame) {
    const RefusedPauseRow& row = GetParam();
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    engine_.clearCalls();
    clearStatuses();
    server_.scriptAlways("re-INVITE", SipScript{"", row.pauseAnswers, false});
    SipAnswerScript target;
    target.status = row.targetStatus;
    target.withSdp = row.targetStatus == 200;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});

    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(iterateDrivenUntil([&] { return notifiesOf(callId).size() >= 2; })) << log_.all();
    const auto notifies = notifiesOf(callId);
    EXPECT_EQ(sip_test::body_of(notifies[0].text), "SIP/2.0 100 Trying\r\n");
    EXPECT_EQ(sip_test::body_of(notifies[1].text), row.finalFrag);
    EXPECT_EQ(sip_test::header_of(notifies[1].text, "Subscription-State"),
              "terminated;reason=noresource");
    const auto placed = placedBesides(callId);
    ASSERT_TRUE(placed) << "nothing was called";
    EXPECT_NE(sip_test::header_of(placed->text, "To").find(kTransferTarget), std::string::npos);
    ASSERT_FALSE(reInvitesOf(callId).empty());
    EXPECT_NE(reInvitesOf(callId).front().text.find("a=sendonly"), std::string::npos);

    if (row.targetStatus == 200) {
        ASSERT_TRUE(
            iterateUntil([&] { return stateOf(placed->callId) == CoreCallStreamsRunning; }));
        EXPECT_EQ(mediaCalls(), (std::vector<std::string>{"StopAudio", "StartAudio"}));
        EXPECT_EQ(engine_.lastStartAudio()->localPort, 15006) << "not the new call's audio";
        ASSERT_TRUE(server_.sendBye(callId, "").sent);
        ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == -1; }));
        EXPECT_EQ(stateOf(placed->callId), CoreCallStreamsRunning);
    } else {
        ASSERT_TRUE(iterateUntil([&] { return engine_.callCount("StartAudio") == 1; }))
            << log_.all();
        EXPECT_EQ(mediaCalls(), (std::vector<std::string>{"StopAudio", "StartAudio"}));
        EXPECT_EQ(engine_.lastStartAudio()->localPort, 15004) << "not the call's own audio";
        EXPECT_EQ(stateOf(callId), CoreCallStreamsRunning);
        const auto coded = codedStatuses();
        ASSERT_GE(coded.size(), 2u);
        EXPECT_EQ(coded[coded.size() - 2].code, row.targetStatus);
        EXPECT_EQ(coded.back(), (coretest::Status{"Connected. By " + farEnd(callId) + ".", 200}));
    }
    iterateDrivenUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(reInvitesOf(callId).size(), row.reInvites) << "the call was not left alone";
    EXPECT_EQ(notifiesOf(callId).size(), 2u) << "a NOTIFY after the final one";
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CallCoreRefusedPauseTransferTest,
    ::testing::Values(RefusedPauseRow{"Refused500TargetAnswers",
                                      {operator_sim::sipFailure(500)},
                                      1,
                                      200,
                                      "SIP/2.0 200 Ok\r\n"},
                      RefusedPauseRow{
                          "NeverAnsweredTargetAnswers", {}, 1, 200, "SIP/2.0 200 Ok\r\n"},
                      RefusedPauseRow{"Glare491AlwaysTargetBusy",
                                      {operator_sim::sipFailure(491)},
                                      5,
                                      486,
                                      "SIP/2.0 486 Busy Here\r\n"},
                      // A challenge we cannot answer refuses the pause as a 500 does.
                      RefusedPauseRow{"ChallengeForAnotherRealmTargetAnswers",
                                      {coretest::challengeForAnotherRealm()},
                                      1,
                                      200,
                                      "SIP/2.0 200 Ok\r\n"},
                      RefusedPauseRow{"CredentialsRefusedAgainTargetBusy",
                                      {operator_sim::sipFailure(407)},
                                      3,
                                      486,
                                      "SIP/2.0 486 Busy Here\r\n"}),
    netphone::test::RowName());

// The far end answers our first NOTIFY 481: the refer subscription is gone there (RFC 6665
// 4.2.2), so nothing more is notified for that REFER, not even the 487 of the user's
// hang-up, which itself goes on as ever.
TEST_F(TransferHarness, ANotifyAnswered481EndsTheReferSubscription) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    server_.scriptOnce("NOTIFY", SipScript{"", {operator_sim::sipFailure(481)}, false});
    targetOnlyRings();
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_FALSE(ringingNewCall().empty()) << log_.all();
    ASSERT_TRUE(iterateUntil([&] { return log_.any("NOTIFY failed with 481"); })) << log_.all();

    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_all_calls(&core_), 0);
    }
    ASSERT_TRUE(iterateUntil([&] { return firstPlaceOf("BYE", callId) != std::string::npos; }))
        << log_.all();
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(notifiesOf(callId).size(), 1u) << "a NOTIFY after the far end's 481";
}

// The far end ends the refer subscription itself while the new call rings, with a SUBSCRIBE
// whose Expires is 0 (RFC 3515 2.4.4): it is answered 200, hears one NOTIFY "terminated" with
// the sipfrag as it stands, and nothing more for that REFER; the new call rings on. Ended,
// the subscription is no more: another such SUBSCRIBE is 481, and so is one after the BYE.
TEST_F(TransferHarness, ASubscribeWithExpiresZeroEndsTheReferSubscription) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    targetOnlyRings();
    ASSERT_TRUE(sendRefer(callId).sent);
    const std::string ringing = ringingNewCall();
    ASSERT_FALSE(ringing.empty()) << log_.all();
    ASSERT_TRUE(serverGetsNotifies(callId, 1));

    // Another REFER's subscription than the one on: none such.
    const int referCSeq = server_.answers(callId, "REFER").front().cseqNumber;
    EXPECT_EQ(subscribeToRefer(callId, "0", "refer;id=" + std::to_string(referCSeq + 1)), 481);
    EXPECT_EQ(subscribeToRefer(callId, "0", "refer;id=" + std::to_string(referCSeq)), 200);
    EXPECT_EQ(sip_test::header_of(server_.answers(callId, "SUBSCRIBE").back().text, "Expires"),
              "0");
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    const auto last = notifiesOf(callId)[1];
    EXPECT_EQ(sip_test::body_of(last.text), "SIP/2.0 100 Trying\r\n");
    EXPECT_EQ(sip_test::header_of(last.text, "Subscription-State").rfind("terminated", 0), 0u)
        << last.text;
    EXPECT_EQ(stateOf(ringing), CoreCallOutgoingRinging);
    EXPECT_TRUE(sip_test::first_copies(server_, "CANCEL").empty()) << "the new call was touched";
    EXPECT_EQ(subscribeToRefer(callId, "0"), 481);

    // The new call's end is that REFER's news no more.
    {
        CallCoreLock lock(core_.mutex());
        ASSERT_EQ(callcore_terminate_call(&core_, callOf(ringing)), 0);
    }
    ASSERT_TRUE(iterateUntil([&] { return !sip_test::first_copies(server_, "CANCEL").empty(); }));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(notifiesOf(callId).size(), 2u) << "a NOTIFY after the subscription ended";

    ASSERT_TRUE(server_.sendBye(callId, "").sent);
    ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == -1; }));
    EXPECT_EQ(subscribeToRefer(callId, "0"), 481);
}

struct SecondReferRow {
    const char* name;
    bool pauseAnswered;  // else the first transfer still waits for its pause
};

void PrintTo(const SecondReferRow& row, std::ostream* os) { *os << row.name; }

// A further REFER while a transfer is under way in the call (its pause unanswered, or its new
// call ringing) is refused 491, and the first transfer goes on untouched: nothing else is
// called, no NOTIFY tells of the refused one, the call is not taken back, and the user is
// never told it is connected.
class CallCoreSecondReferTest : public TransferHarness,
                                public ::testing::WithParamInterface<SecondReferRow> {};

TEST_P(CallCoreSecondReferTest, IsRefused491AndTheFirstTransferGoesOn) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    if (!GetParam().pauseAnswered) server_.scriptOnce("re-INVITE", SipScript{"", {}, false});
    targetOnlyRings();
    ASSERT_TRUE(sendRefer(callId).sent);
    std::string ringing;
    if (GetParam().pauseAnswered) {
        ringing = ringingNewCall();
        ASSERT_FALSE(ringing.empty()) << log_.all();
    } else {
        // Its first NOTIFY waits behind the pause, one request of ours at a time in a dialog.
        ASSERT_TRUE(iterateUntil([&] {
            return !server_.answers(callId, "REFER").empty() && reInvitesOf(callId).size() == 1;
        })) << log_.all();
        ASSERT_EQ(stateOf(callId), CoreCallPausing);
    }
    ASSERT_EQ(referAnswer(callId, 0), 202);
    clearStatuses();

    ASSERT_TRUE(sendRefer(callId, "<sip:10011@{server}>").sent);
    EXPECT_EQ(referAnswer(callId, 1), 491);
    iterateUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(notifiesOf(callId).size(), GetParam().pauseAnswered ? 1u : 0u);
    EXPECT_FALSE(toldConnected());
    std::size_t placed = 0;
    for (const auto& invite : sip_test::first_copies(server_, "INVITE")) {
        placed += invite.callId != callId;
        EXPECT_EQ(sip_test::header_of(invite.text, "To").find("10011"), std::string::npos)
            << "the refused REFER's target was called";
    }
    if (GetParam().pauseAnswered) {
        EXPECT_EQ(placed, 1u);
        EXPECT_EQ(stateOf(ringing), CoreCallOutgoingRinging);
        EXPECT_EQ(stateOf(callId), CoreCallPaused);
    } else {
        EXPECT_EQ(placed, 0u);
        EXPECT_EQ(stateOf(callId), CoreCallPausing);
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, CallCoreSecondReferTest,
                         ::testing::Values(SecondReferRow{"WhileThePauseIsUnanswered", false},
                                           SecondReferRow{"WhileTheNewCallRings", true}),
                         netphone::test::RowName());

// Once the far end has heard how a transfer ended, the call takes a REFER again.
TEST_F(TransferHarness, AReferAfterTheFirstTransferEndedIsTakenAgain) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    server_.scriptOnce("INVITE", SipScript{"", {operator_sim::sipFailure(486)}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == CoreCallStreamsRunning; }))
        << log_.all();

    SipAnswerScript target;
    target.withSdp = true;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    EXPECT_EQ(referAnswer(callId, 1), 202);
    ASSERT_TRUE(serverGetsNotifies(callId, 4)) << log_.all();
    EXPECT_EQ(sip_test::body_of(notifiesOf(callId)[3].text), "SIP/2.0 200 Ok\r\n");
    // The second REFER of the dialog: its NOTIFYs name it (RFC 3515 2.4.6).
    const std::string id = std::to_string(server_.answers(callId, "REFER")[1].cseqNumber);
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_EQ(sip_test::header_of(notifiesOf(callId)[i].text, "Event"), "refer;id=" + id);
}

// The program ends while a transfer's new call rings: each call is ended once, and the user
// told so once each, though the new call ends with its referer before its own turn.
TEST_F(TransferHarness, TheProgramsEndDuringARingingTransferEndsEachCallOnce) {
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    targetOnlyRings();
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_FALSE(ringingNewCall().empty()) << log_.all();
    clearStatuses();

    callcore_uninit(&core_);
    const auto told = statuses();
    EXPECT_EQ(std::count(told.begin(), told.end(), coretest::Status{"Call ended", 200}), 2)
        << ::testing::PrintToString(told);
}

}  // namespace

class TransferRedialTest : public TransferHarness, public ::testing::WithParamInterface<int> {};

// After a transfer, taken (the transferor ends the old call) or refused by its target (the
// old call is taken back), every call's port pair is let go as it ends: a call dialled at
// once after the last hang-up holds the first pair again and its media starts on it.
TEST_P(TransferRedialTest, ACallDialledAtOnceAfterTheLastHangUpHoldsTheFirstPairAgain) {
    const int port = netphone::test::freeUdpPortPair();
    ASSERT_NE(port, 0);
    {
        CallCoreLock lock(core_.mutex());
        core_.hold_audio_ports = RtpPortPair::hold;
        core_.rtp_conf.audio_rtp_port = port;
    }
    const std::string callId = talkingCall();
    ASSERT_FALSE(HasFailure());
    SipAnswerScript target;
    target.status = GetParam();
    target.withSdp = GetParam() == 200;
    server_.scriptOnce("INVITE", SipScript{"", {target}, false});
    ASSERT_TRUE(sendRefer(callId).sent);
    ASSERT_TRUE(serverGetsNotifies(callId, 2)) << log_.all();
    const auto placed = placedBesides(callId);
    ASSERT_TRUE(placed);
    if (GetParam() == 200) {
        ASSERT_TRUE(
            iterateUntil([&] { return stateOf(placed->callId) == CoreCallStreamsRunning; }));
        ASSERT_TRUE(server_.sendBye(callId, "", 200).sent);
        ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == -1; })) << log_.all();
    } else {
        ASSERT_TRUE(iterateUntil([&] { return stateOf(callId) == CoreCallStreamsRunning; }))
            << log_.all();
    }
    ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    ASSERT_TRUE(iterateUntil([&] { return core_.calls.empty(); })) << log_.all();

    const int starts = engine_.callCount("StartAudio");
    ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
    ASSERT_TRUE(iterateUntil([&] {
        return core_.calls.size() == 1 && core_.calls.front()->state == CoreCallStreamsRunning;
    })) << log_.all();
    ASSERT_EQ(engine_.callCount("StartAudio"), starts + 1);
    const auto params = engine_.lastStartAudio();
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->localPort, port);
    EXPECT_GE(params->localRtpSocket, 0);
    ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    ASSERT_TRUE(iterateUntil([&] { return core_.calls.empty(); })) << log_.all();
    for (const int each : {port, port + 1, port + 2, port + 3}) {
        const netphone::test::HeldLoopbackPort free(SOCK_DGRAM, each);
        EXPECT_TRUE(free.held()) << each << " still held after every call ended";
    }
}

INSTANTIATE_TEST_SUITE_P(TargetAnswers, TransferRedialTest, ::testing::Values(200, 486));
