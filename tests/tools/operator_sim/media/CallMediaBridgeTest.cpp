// The operator's call media on a call the operator places itself: a second SIP server plays
// the client (it answers the INVITE with SDP pointing at an RTP echo), the bridge starts the
// operator's voice peer towards that address with the answer's codec, hears its own voice
// echoed back, and stops when the operator hangs up. Only that call leaves a recording: the
// peer made ahead for the next call leaves none.
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "tools/operator_sim/media/CallMediaBridge.h"
#include "tools/operator_sim/sip/SimMessage.h"

namespace operator_sim {
namespace {

using namespace std::chrono_literals;

// The recordings in a folder by name, with their frames (-1: not a readable WAV file).
std::map<std::string, sf_count_t> recordingsIn(const std::filesystem::path& folder) {
    std::map<std::string, sf_count_t> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SF_INFO info{};
        SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
        found[entry.path().filename().string()] = file ? info.frames : -1;
        if (file) sf_close(file);
    }
    return found;
}

TEST(CallMediaBridgeTest, CallPlacedByTheOperatorGetsMediaUntilItsBye) {
    netphone::test::TestSandbox sandbox;
    const std::filesystem::path calls = sandbox.root() / "calls";
    std::filesystem::create_directories(calls);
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
    options.recordPath = [calls](int callNumber) {
        return (calls / ("call-" + std::to_string(callNumber) + ".wav")).string();
    };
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

    // The call's recording holds what the peer heard; the peer waiting for a second call,
    // which never came, recorded nothing.
    bridge.stop();
    const auto recordings = recordingsIn(calls);
    ASSERT_EQ(recordings.size(), 1u) << ::testing::PrintToString(recordings);
    ASSERT_EQ(recordings.begin()->first, "call-1.wav");
    EXPECT_GT(recordings.begin()->second, 0);
}

}  // namespace
}  // namespace operator_sim
