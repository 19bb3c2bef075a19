// An out-of-dialog REFER is acted on only when it really comes from the operator's server:
// the same request text, Via naming the server, is accepted from the server's socket and
// ignored from any other one, so the check rests on the datagram's source.
#include <gtest/gtest.h>

#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ScriptedNames.h"
#include "tests/voip/signalling/sal/SalTestSupport.h"

using namespace saltest;

namespace {

constexpr auto kSalReferSourceTestWait = std::chrono::seconds(5);

// A REFER whose Via claims the operator's server, whoever sends it.
std::string refer_posing_as_the_server(SalHarness& h, const std::string& callId) {
    const std::string server = "127.0.0.1:" + std::to_string(h.server.port());
    return "REFER sip:13800138000@127.0.0.1:" + std::to_string(h.clientPort()) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP " + server + ";branch=z9hG4bK-" + callId + "\r\n"
           "From: <sip:operator@" + server + ">;tag=f-" + callId + "\r\n"
           "To: <sip:13800138000@127.0.0.1>\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: 1 REFER\r\n"
           "Max-Forwards: 70\r\n"
           "Refer-To: <sip:10086@127.0.0.1>\r\n"
           "Content-Length: 0\r\n\r\n";
}

}  // namespace

TEST(SalIncoming, ReferIsJudgedByItsRealSourceNotByItsVia) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr reg = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(reg.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    h.recorder.clear();

    // From another socket on the same host: ignored, whatever the Via says.
    operator_sim::SipServer stranger;
    ASSERT_TRUE(stranger.start(0, "127.0.0.1"));
    ASSERT_TRUE(stranger.sendText(refer_posing_as_the_server(h, "posing-refer-1"), "127.0.0.1",
                                  h.clientPort()));
    h.pumpFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(h.recorder.has("refer_received"));
    EXPECT_TRUE(h.server.answers("posing-refer-1", "REFER").empty());
    stranger.stop();

    // The same text from the server itself is a transfer (so the text above was a valid one).
    ASSERT_TRUE(h.server.sendText(refer_posing_as_the_server(h, "server-refer-1"), "127.0.0.1",
                                  h.clientPort()));
    ASSERT_TRUE(h.pumpUntilCallback("refer_received"));
    EXPECT_EQ(h.recorder.last("refer_received").text, "<sip:10086@127.0.0.1>");
    const auto answer = h.server.waitForAnswer("server-refer-1", "REFER", 200, kSalReferSourceTestWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
}

// The operator's server configured by a name that gives ::1 first, then 127.0.0.1: on an IPv4
// socket the server is 127.0.0.1, for the REFER's check as for everything else.
TEST(SalIncoming, ReferFromAServerNamedByADualStackNameIsATransfer) {
    sip_test::ScriptedNames names;
    names.answer("dual.test", {"::1", "127.0.0.1"});
    SalHarness h;
    ASSERT_TRUE(h.start());
    const std::string server = "dual.test:" + std::to_string(h.server.port());
    ASSERT_EQ(h.sal->stack().setTrustedServers({server}), 0);
    h.sal->stack().requireTrustedServers(true);
    SalOpPtr reg = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(reg.get(), "sip:" + server,
                           "<sip:13800138000@" + server + ">", 600),
              0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    h.recorder.clear();

    ASSERT_TRUE(h.server.sendText(refer_posing_as_the_server(h, "named-server-refer-1"),
                                  "127.0.0.1", h.clientPort()));
    ASSERT_TRUE(h.pumpUntilCallback("refer_received"));
    const auto answer =
        h.server.waitForAnswer("named-server-refer-1", "REFER", 200, kSalReferSourceTestWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 202);
}
