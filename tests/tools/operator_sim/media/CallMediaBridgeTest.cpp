// The operator's call media on a call the operator places itself: a second SIP server plays
// the client (it answers the INVITE with SDP pointing at an RTP echo), the bridge starts the
// operator's voice peer towards that address with the answer's codec, hears its own voice
// echoed back, and stops when the operator hangs up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tools/operator_sim/media/CallMediaBridge.h"
#include "tools/operator_sim/sip/SimMessage.h"

namespace operator_sim {
namespace {

using namespace std::chrono_literals;

TEST(CallMediaBridgeTest, CallPlacedByTheOperatorGetsMediaUntilItsBye) {
    SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
    SipServer operatorServer, clientServer;
    ASSERT_TRUE(operatorServer.start());
    ASSERT_TRUE(clientServer.start());

    RtpPeerOptions echoOptions;
    echoOptions.mode = RtpPeerMode::Echo;
    std::string error;
    auto echo = RtpPeer::create(echoOptions, &error);
    ASSERT_TRUE(echo) << error;
    clientServer.setMediaAddress("127.0.0.1", echo->rtpPort());

    CallMediaOptions options;
    options.peer.playWav = std::string(BRIDGE_TEST_DATA_DIR) + "/voice/speech8k.wav";
    options.keepEnded = true;
    CallMediaBridge bridge(operatorServer, options);
    ASSERT_TRUE(bridge.start(&error)) << error;

    SipOutgoingRequest invite;
    invite.method = "INVITE";
    invite.host = "127.0.0.1";
    invite.port = clientServer.port();
    invite.user = "8613800000099";
    invite.withSdp = true;
    const SipSentRequest sent = operatorServer.sendRequest(invite);
    ASSERT_TRUE(sent.sent);

    const auto media = bridge.waitForMedia(sent.callId, 5s);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->payloadType, 18);  // the client's answer keeps the offer's first codec
    EXPECT_EQ(media->client.host, "127.0.0.1");
    EXPECT_EQ(media->client.port, echo->rtpPort());
    ASSERT_TRUE(media->peer);
    // The echo sends back to the operator's peer: it hears its own speech.
    ASSERT_EQ(echo->start(18, "127.0.0.1", media->peer->rtpPort()), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (media->peer->packetsReceived() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(media->peer->packetsReceived(), 20u);
    EXPECT_GT(echo->packetsReceived(), 0u);

    ASSERT_TRUE(operatorServer.sendBye(sent.callId, "").sent);
    ASSERT_TRUE(bridge.waitForEnd(sent.callId, 5s));
    const auto ended = bridge.call(sent.callId);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->ended);
    // The ended call's peer takes no more packets.
    const auto stoppedAt = media->peer->packetsReceived();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(media->peer->packetsReceived(), stoppedAt);
}

}  // namespace
}  // namespace operator_sim
