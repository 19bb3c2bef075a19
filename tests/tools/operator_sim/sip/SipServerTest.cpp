/*
 * Tests the datagram layer of the simulator's SIP server: the codec that wraps and unwraps SIP
 * text, and how the server records, answers and scripts raw UDP traffic. The codec is checked
 * against golden files and against each damaged form it can produce. The server tests then send
 * wrapped, plain and keep-alive datagrams from a loopback peer. They read back the answers and the
 * per-request records the server keeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/operator_sim/sip/SipTestPeer.h"
#include "tools/operator_sim/sip/SimWireCodec.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SimWireCodec;
using operator_sim::SimWireForm;
using operator_sim::SipAnswerScript;
using operator_sim::SipServer;
using Bytes = std::vector<std::uint8_t>;
using sim_test::Peer;

// NETPHONE_TEST_DATA wins when it is set and non-empty; otherwise the build-time directory is
// used. A missing file gives an empty byte vector rather than an error, which is why the golden
// test asserts non-empty first.
Bytes fixture(const std::string& name) {
    const char* root = std::getenv("NETPHONE_TEST_DATA");
    const std::string dir = root != nullptr && *root != '\0' ? root : SIM_TEST_DATA_DIR;
    std::ifstream file(dir + "/sip_datagram/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(SimWireCodec, AgreesWithTheGoldenDatagrams) {
    const Bytes textBytes = fixture("golden_register.txt");
    const Bytes golden = fixture("golden_register.bin");
    ASSERT_FALSE(golden.empty());
    const std::string text(textBytes.begin(), textBytes.end());
    // wrap must reproduce the golden bytes exactly, and unwrap must give back both the tag and the
    // deciphered text.
    EXPECT_EQ(SimWireCodec::wrap(text), golden);
    const auto unwrapped = SimWireCodec::unwrap(golden);
    EXPECT_TRUE(unwrapped.tagged);
    EXPECT_TRUE(unwrapped.deciphered);
    EXPECT_EQ(unwrapped.text, text);
    EXPECT_EQ(SimWireCodec::keepAliveUserId(fixture("golden_keepalive.bin")), 13800138000LL);
    // A wrapped SIP datagram must not be taken for a keep-alive.
    EXPECT_FALSE(SimWireCodec::keepAliveUserId(golden));
}

TEST(SimWireCodec, DamagedForms) {
    const std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h\r\n\r\n";
    // Plain is the text's bytes unchanged.
    EXPECT_EQ(SimWireCodec::encode(text, SimWireForm::Plain), Bytes(text.begin(), text.end()));
    const Bytes truncated = SimWireCodec::encode(text, SimWireForm::Truncated);
    EXPECT_LT(truncated.size(), text.size() + 13);
    // A truncated datagram still parses as bytes but fails to decipher.
    EXPECT_FALSE(SimWireCodec::unwrap(truncated).deciphered);
    EXPECT_EQ(SimWireCodec::encode(text, SimWireForm::OverLong).size(), 65508u);
    EXPECT_EQ(SimWireCodec::encode(text, SimWireForm::FiveBytes).size(), 5u);
    // WithTab swaps the space after the Via colon for a tab, and WithHighByte puts a high byte at
    // the end of the status line. Both still decipher to the changed text.
    EXPECT_EQ(SimWireCodec::unwrap(SimWireCodec::encode(text, SimWireForm::WithTab)).text,
              "SIP/2.0 200 OK\r\nVia:\tSIP/2.0/UDP h\r\n\r\n");
    EXPECT_EQ(SimWireCodec::unwrap(SimWireCodec::encode(text, SimWireForm::WithHighByte)).text,
              "SIP/2.0 200 OK\x80\r\nVia: SIP/2.0/UDP h\r\n\r\n");
}

// serial sets both the branch and the Call-ID, so each call is a separate transaction.
std::string options_request(int serial) {
    return "OPTIONS sip:127.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:1;branch=z9hG4bK" +
           std::to_string(serial) +
           "\r\n"
           "From: <sip:13800138000@127.0.0.1>;tag=a\r\nTo: <sip:127.0.0.1>\r\n"
           "Call-ID: call-" +
           std::to_string(serial) + "\r\nCSeq: 20 OPTIONS\r\nContent-Length: 0\r\n\r\n";
}

// Each test gets a server on an OS-chosen loopback port and stops it afterwards.
class SipServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start(0, "127.0.0.1")); }
    void TearDown() override { server.stop(); }
    SipServer server;
    Peer peer;
};

TEST_F(SipServerTest, RecordsRawAndUnwrappedAndAnswersWrapped) {
    const Bytes request = SimWireCodec::wrap(options_request(1));
    peer.send(request, server.port());
    const auto answer = peer.receive(5s);
    ASSERT_TRUE(answer);
    const auto unwrapped = SimWireCodec::unwrap(*answer);
    ASSERT_TRUE(unwrapped.deciphered);
    EXPECT_EQ(unwrapped.text.substr(0, 15), "SIP/2.0 200 OK\r");
    EXPECT_NE(unwrapped.text.find("Call-ID: call-1"), std::string::npos);
    // The answer's To tag is one the server makes up itself.
    EXPECT_NE(unwrapped.text.find(";tag=sim"), std::string::npos);

    const auto records = server.requests("OPTIONS");
    ASSERT_EQ(records.size(), 1u);
    // The record keeps the exact wrapped bytes and, separately, the unwrapped text.
    EXPECT_EQ(records[0].raw, request);
    EXPECT_EQ(records[0].text, options_request(1));
    EXPECT_TRUE(records[0].tagged);
    EXPECT_EQ(records[0].peerPort, peer.port());
    EXPECT_EQ(records[0].callId, "call-1");
}

TEST_F(SipServerTest, EachRecordHoldsExactlyItsOwnDatagram) {
    // A long request, then a short one: nothing of the first may show in the second's record.
    std::string longRequest = options_request(11);
    longRequest.insert(longRequest.find("Content-Length"),
                       "X-Padding: " + std::string(3000, 'p') + "\r\n");
    const Bytes first = SimWireCodec::wrap(longRequest);
    const Bytes second = SimWireCodec::wrap(options_request(12));
    ASSERT_GT(first.size(), second.size());
    peer.send(first, server.port());
    // Waiting between sends fixes the arrival order that the record indices depend on.
    ASSERT_TRUE(server.waitForRequests("OPTIONS", 1, 5s));
    peer.send(second, server.port());
    ASSERT_TRUE(server.waitForRequests("OPTIONS", 2, 5s));

    const auto records = server.requests("OPTIONS");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].raw, first);
    EXPECT_EQ(records[1].raw, second);
    EXPECT_EQ(records[1].text, options_request(12));
}

TEST_F(SipServerTest, ScriptsDelayRepeatDropAndStatus) {
    SipAnswerScript busy;
    busy.status = 486;
    busy.repeat = 3;
    busy.delay = 100ms;
    busy.headers = {{"Reason", "SIP;cause=550;text=\"no balance\""}};
    // One-shot scripts queue in order: the first OPTIONS gets busy, the second gets silent, and
    // the third gets the default answer.
    server.scriptOnce("OPTIONS", busy);
    SipAnswerScript silent;
    silent.drop = true;
    server.scriptOnce("OPTIONS", silent);

    const auto sent = std::chrono::steady_clock::now();
    peer.send(SimWireCodec::wrap(options_request(2)), server.port());
    // repeat 3 sends three identical copies of the 486, each after the 100 ms delay.
    for (int copy = 0; copy < 3; ++copy) {
        const auto answer = peer.receive(5s);
        ASSERT_TRUE(answer);
        const std::string text = SimWireCodec::unwrap(*answer).text;
        EXPECT_EQ(text.substr(0, 24), "SIP/2.0 486 Busy Here\r\nV");
        EXPECT_NE(text.find("Reason: SIP;cause=550;text=\"no balance\""), std::string::npos);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 100ms);

    peer.send(SimWireCodec::wrap(options_request(3)), server.port());
    EXPECT_FALSE(peer.receive(200ms)) << "dropped";
    peer.send(SimWireCodec::wrap(options_request(4)), server.port());
    EXPECT_TRUE(peer.receive(5s)) << "back to the default answer";
}

TEST_F(SipServerTest, CountsKeepAlivesWithTheirUserIds) {
    peer.send(fixture("golden_keepalive.bin"), server.port());
    Bytes other(ua::wire::kKeepAlivePrefix.begin(), ua::wire::kKeepAlivePrefix.end());
    // The first byte 7 with seven zero bytes after the prefix reads as user id 7, so the id is the
    // eight bytes after the prefix, lowest byte first.
    for (int i = 0; i < 8; ++i) other.push_back(i == 0 ? 7 : 0);
    peer.send(other, server.port());
    ASSERT_TRUE(server.waitForKeepAlives(2, 5s));
    EXPECT_EQ(server.keepAliveUserIds(), (std::vector<std::int64_t>{13800138000LL, 7}));
    // Keep-alives are counted but never answered.
    EXPECT_FALSE(peer.receive(50ms)) << "keep-alives are not answered";
}

TEST_F(SipServerTest, PlainRequestsAreAnsweredInTheScriptedForm) {
    SipAnswerScript plain;
    plain.form = SimWireForm::Plain;
    // The "*" key scripts every method. The Plain form sends the answer unwrapped even though the
    // request was plain text.
    server.scriptAlways("*", plain);
    const std::string request = options_request(5);
    peer.send(Bytes(request.begin(), request.end()), server.port());
    const auto answer = peer.receive(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::string(answer->begin(), answer->begin() + 14), "SIP/2.0 200 OK");
    // A plain request is recorded as untagged.
    EXPECT_FALSE(server.requests().front().tagged);
}

}  // namespace
