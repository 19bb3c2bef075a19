// An INVITE refused with 422 (session interval too small): the layer hands the answer to the
// stack's default action instead of reporting it; the call must still end visibly.
#include <gtest/gtest.h>

#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/sal/SalTestSupport.h"

using namespace saltest;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;

namespace {

constexpr auto kSalSessionIntervalTestWait = std::chrono::seconds(5);

SipAnswerScript answer(int status) {
    SipAnswerScript a;
    a.status = status;
    return a;
}

SalOpPtr sal_session_interval_test_place_call(SalHarness& h) {
    SalMediaDescriptionPtr md = sal_media_description_new();
    md->addr = "127.0.0.1";
    md->nstreams = 1;
    SalPayloadList list;
    list.push_back(payload(18, "G729", 8000, 1, "annexb=no"));
    md->streams[0] = audio_stream(std::move(list), 7078);
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    sal_call_set_local_media_description(op.get(), md);
    const std::string callee = "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">";
    EXPECT_EQ(sal_call(op.get(), h.identity(), callee), 0);
    EXPECT_TRUE(h.server.waitForRequests("INVITE", 1, kSalSessionIntervalTestWait));
    return op;
}

}  // namespace

TEST(SalOutgoingCall, SessionIntervalTooSmallIsNotReportedButTheCallStillEnds) {
    ua::Config quick = netphone::test::shortSignallingTimers();
    quick.t1Ms = 5;
    SalHarness h(quick);
    ASSERT_TRUE(h.start());
    SipScript script;
    script.answers = {answer(100), operator_sim::sipFailure(422, "Session Interval Too Small",
                                                            operator_sim::SipFailureTextPlace::ReasonPhrase)};
    h.server.scriptOnce("INVITE", script);
    SalOpPtr op = sal_session_interval_test_place_call(h);
    ASSERT_TRUE(h.pumpUntilCallback("call_released"));
    // The 422 itself is not reported as a failure class of its own (the stack's default action
    // owns it), but the call does not hang: it is released once, after one failure report.
    EXPECT_EQ(h.recorder.names(), (std::vector<std::string>{"call_failure", "call_released"}));
    const Callback failure = h.recorder.last("call_failure");
    EXPECT_EQ(failure.op, op.get());
    EXPECT_EQ(failure.reason, SalCallReasonUnknown);
    EXPECT_TRUE(op->terminated);
    // The refused INVITE is acknowledged hop by hop.
    EXPECT_TRUE(h.server.waitForRequests("ACK", 1, kSalSessionIntervalTestWait));
    sal_op_release(op.get());
}
