// The signalling context without a peer: callback table defaults, the stack trace bridge,
// listening options, and the life of operations against the context's lists.
#include <gtest/gtest.h>

#include "tests/voip/signalling/CoreLogLines.h"
#include "tests/voip/signalling/SalHarness.h"

using corebasetest::CoreLogLines;
using namespace saltest;

// With an empty table, sal_set_callbacks fills every slot with a default except five: call_ack,
// vfu_request, refer_received, notify_refer and subscribe_closed stay empty. The ASSERT guards the
// calls below, which would otherwise call an empty slot.
TEST(SalCallbacks, EmptySlotsLogExceptTheFiveTheCoreMustFill) {
    CoreLogLines log;
    SalPtr sal = sal_init(netphone::test::shortSignallingTimers());
    sal_set_callbacks(sal.get(), SalCallbackTable{});
    const SalCallbackTable& t = sal->callbacks;
    EXPECT_FALSE(t.call_ack);
    EXPECT_FALSE(t.vfu_request);
    EXPECT_FALSE(t.refer_received);
    EXPECT_FALSE(t.notify_refer);
    EXPECT_FALSE(t.subscribe_closed);
    ASSERT_TRUE(t.call_received && t.call_ringing && t.call_accepted && t.call_updating &&
                t.call_terminated && t.call_failure && t.call_released && t.auth_requested &&
                t.auth_success && t.registration_success && t.registration_failure &&
                t.dtmf_received && t.text_received && t.notify && t.notify_presence &&
                t.subscribe_received && t.ping_reply);
    // The defaults take a null operation and only log a warning, so these two calls give a count
    // of exactly 2.
    t.call_received(nullptr);
    t.registration_failure(nullptr, SalCallErrorFailure, SalCallReasonForbidden, "x", 403);
    EXPECT_EQ(log.count(CoreLogWarning, "Unimplemented SAL callback"), 2);

    // A slot the core filled is kept as it is.
    int received = 0;
    // A second sal_set_callbacks replaces the whole table. A slot given by the caller is left as
    // given and not swapped for the logging default, so the lambda runs once.
    SalCallbackTable filled;
    filled.call_received = [&](SalOp*) { ++received; };
    sal_set_callbacks(sal.get(), filled);
    sal->callbacks.call_received(nullptr);
    EXPECT_EQ(received, 1);
}

TEST(SalTraceBridge, StackLevelsToCoreLevels) {
    // Stack trace level to core level: 0 is fatal, 1 and 2 are error, 3 is warning, 4 to 7 are
    // message, 8 is report. 9, and a value out of range such as -1, fall to debug.
    const std::pair<int, int> rows[] = {
        {0, CoreLogFatal},   {1, CoreLogError},   {2, CoreLogError},   {3, CoreLogWarning},
        {4, CoreLogMessage}, {5, CoreLogMessage}, {6, CoreLogMessage}, {7, CoreLogMessage},
        {8, CoreLogReport},  {9, CoreLogDebug},   {-1, CoreLogDebug},
    };
    // Streaming the stack level names the failing row in the test output.
    for (const auto& [stack, core] : rows)
        EXPECT_EQ(sal_trace_level_to_log_level(stack), core) << stack;
}

// The bridge strips one line end from each line: "\r\n" goes whole, and a trailing space before
// "\n" stays. With "two ends\n\n" only the last "\n" goes, which leaves "two ends\n".
TEST(SalTraceBridge, OneLineEndIsRemovedAndTheMaskApplies) {
    CoreLogLines log;
    sal_trace_bridge(2, "Could not read socket\r\n");
    sal_trace_bridge(8, "FLOW | SEND REGISTER | from: a:1 to: b:2 \n");
    sal_trace_bridge(4, "two ends\n\n");
    EXPECT_EQ(log.count(CoreLogError, "Could not read socket"), 1);
    EXPECT_FALSE(log.any("socket\r"));
    EXPECT_EQ(log.count(CoreLogReport, "FLOW | SEND REGISTER | from: a:1 to: b:2 "), 1);
    EXPECT_EQ(log.count(CoreLogMessage, "two ends\n"), 1);
    log.clear();
    // With the mask at error, level 4 (message) is dropped and level 1 (error) passes, using the
    // mapping checked above.
    CoreLog::setMask(CoreLogError);
    sal_trace_bridge(4, "information\n");
    sal_trace_bridge(1, "bug\n");
    EXPECT_FALSE(log.any("information"));
    EXPECT_TRUE(log.any("bug"));
}

// Runs a real stack: the ping's traffic makes it emit report-level FLOW lines and message-level
// event lines, which reach the core log through the bridge. The checks use EXPECT_GE because a
// line may appear more than once.
TEST(SalTraceBridge, StackLinesReachTheCoreLog) {
    CoreLogLines log;
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_ping(op.get(), h.identity(), h.identity()), 0);
    ASSERT_TRUE(h.pumpUntilCallback("ping_reply"));
    EXPECT_GE(log.count(CoreLogReport, "FLOW | SEND OPTIONS"), 1) << log.all();
    EXPECT_GE(log.count(CoreLogMessage, "callcore process event get a message 29"), 1);
}

TEST(SalListen, OptionsFromTheContextAndRefusedTransports) {
    CoreLogLines log;
    SalPtr sal = sal_init(netphone::test::shortSignallingTimers());
    // A fresh context's defaults: a keepalive of 30, rport and 101 on, double registration and
    // reuse of authorization off, server certificates verified.
    EXPECT_EQ(sal->keepalive_period, 30);
    EXPECT_TRUE(sal->use_rports);
    EXPECT_TRUE(sal->use_101);
    EXPECT_FALSE(sal->double_reg);
    EXPECT_FALSE(sal->reuse_authorization);
    EXPECT_TRUE(sal->verify_server_certs);

    // A datagram transport with the last argument true is refused. It returns -1 and logs the
    // fatal line, and the context stays not running.
    EXPECT_EQ(sal_listen_port(sal.get(), "127.0.0.1", 0, SalTransportUDP, true), -1);
    EXPECT_EQ(log.count(CoreLogFatal, "SIP over DTLS is not supported yet."), 1);
    EXPECT_FALSE(sal->running);

    // These options are set before listening, and the checks below find them applied to the stack
    // once sal_listen_port succeeds.
    sal_use_rport(sal.get(), false);
    sal_use_101(sal.get(), false);
    sal_set_keepalive_period(sal.get(), 20000);
    // TCP is not taken as asked: the context logs a warning, listens on datagrams anyway and
    // returns 0.
    ASSERT_EQ(sal_listen_port(sal.get(), "127.0.0.1", 0, SalTransportTCP, false), 0);
    EXPECT_EQ(log.count(CoreLogWarning, "unexpected proto, using datagram"), 1);
    EXPECT_TRUE(sal->running);
    // Port 0 asks for any free port, and sal_get_listening_port reports the one bound.
    EXPECT_GT(sal_get_listening_port(sal.get()), 0);
    EXPECT_EQ(sal->stack().option(ua::Option::UseRport), 0);
    // The sense is inverted: use_101 false shows up as DontSend101 = 1.
    EXPECT_EQ(sal->stack().option(ua::Option::DontSend101), 1);
    EXPECT_GT(sal->stack().option(ua::Option::UdpKeepAlive), 0);

    // Unlistening clears running and resets the reported port to 0. The listen that follows
    // returns 0, so the context can listen again.
    EXPECT_EQ(sal_unlisten_ports(sal.get()), 0);
    EXPECT_FALSE(sal->running);
    EXPECT_EQ(sal_get_listening_port(sal.get()), 0);
    // Listening again after the network came back.
    EXPECT_EQ(sal_listen_port(sal.get(), "127.0.0.1", 0, SalTransportUDP, false), 0);
}

// Release takes an operation out of the context's lists and out of the stack's registration ids.
// An operation still held after sal_uninit loses its context pointer but can still be released.
TEST(SalOperations, ReleaseLeavesEveryListAndOperationsMayOutliveTheContext) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr reg = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(reg.get(), h.proxy(), h.identity(), 600), 0);
    SalOpPtr ping = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_ping(ping.get(), h.identity(), h.identity()), 0);
    EXPECT_EQ(h.sal->registers.size(), 1u);
    EXPECT_EQ(h.sal->other_transactions.size(), 1u);
    EXPECT_EQ(sal_op_get_sal(reg.get()), h.sal.get());
    // The rid is kept before release because release sets it to -1.
    const int rid = reg->rid;
    sal_op_release(reg.get());
    EXPECT_TRUE(h.sal->registers.empty());
    EXPECT_EQ(reg->rid, -1);
    const auto ids = h.sal->stack().registrationIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), rid), 0);
    // The answer to the released REGISTER finds no operation and reaches nobody.
    h.pumpFor(std::chrono::milliseconds(200));
    // The 200 ms pump lets the server's answer arrive; with no operation left to match it, no
    // callback is recorded.
    EXPECT_FALSE(h.recorder.has("registration_success"));

    // An operation the call core still holds when the context goes stays usable.
    sal_uninit(std::move(h.sal));
    // sal_uninit clears the back pointer of each operation still alive.
    EXPECT_EQ(sal_op_get_sal(ping.get()), nullptr);
    sal_op_release(ping.get());
    EXPECT_TRUE(ping->released);
}

// sal_uninit with an outgoing call still listed gives that call one call_released and no other
// callback.
TEST(SalOperations, UninitReleasesCallsStillListed) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_route(op.get(), h.proxy());
    ASSERT_EQ(sal_call(op.get(), h.identity(),
                       "<sip:10086@127.0.0.1:" + std::to_string(h.server.port()) + ">"),
              0);
    sal_uninit(std::move(h.sal));
    EXPECT_EQ(h.recorder.names(), (std::vector<std::string>{"call_released"}));
    EXPECT_EQ(h.recorder.last("call_released").op, op.get());
}

// The operation never placed a call, so it has no call or dialog id (both -1). Terminating it
// returns -1 but still marks it terminated and logs both ids.
TEST(SalOperations, TerminatingACallTheStackDoesNotKnowReportsFailure) {
    CoreLogLines log;
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    EXPECT_EQ(sal_call_terminate(op.get()), -1);
    EXPECT_TRUE(op->terminated);
    EXPECT_TRUE(log.any("Exosip could not terminate the call: cid=-1 did=-1"));
}
