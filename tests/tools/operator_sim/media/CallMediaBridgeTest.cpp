// The operator's call media on a call the operator places itself: a second SIP server plays
// the client (it answers the INVITE with SDP pointing at an RTP echo), the bridge starts the
// operator's voice peer towards that address with the answer's codec, hears its own voice
// echoed back, and stops when the operator hangs up. Only that call leaves a recording: the
// peer made ahead for the next call leaves none. On a call from the client, the operator's
// own answer picks the codec and the telephone events at its clock rate, and its peer hears
// the client's keys sent with that event number.
#include "tests/support/TestSandbox.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RowNames.h"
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
    EXPECT_EQ(media->telephoneEventPayloadType, 101);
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

// The client's media end: a UDP socket on loopback that sends RFC 4733 events and reads what
// comes to it.
class ClientMediaEnd {
public:
    ClientMediaEnd() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ClientMediaEnd() { ::close(fd_); }
    ClientMediaEnd(const ClientMediaEnd&) = delete;
    ClientMediaEnd& operator=(const ClientMediaEnd&) = delete;
    int port() const { return port_; }

    // The payload types of the RTP packets that come within the wait, until `count` came.
    std::vector<int> payloadTypes(std::size_t count, std::chrono::milliseconds wait) {
        std::vector<int> types;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (types.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            std::uint8_t packet[1500];
            const ssize_t n = ::recv(fd_, packet, sizeof packet, 0);
            if (n >= 12 && (packet[0] & 0xC0) == 0x80) types.push_back(packet[1] & 0x7F);
        }
        return types;
    }

    // One key: a start packet, an update and three end packets, 20 ms apart.
    void sendKey(int toPort, int payloadType, int key) {
        const sockaddr_in to = loopback(toPort);
        for (int i = 0; i < 5; ++i) {
            std::vector<std::uint8_t> packet{
                0x80, static_cast<std::uint8_t>((i == 0 ? 0x80 : 0) | payloadType)};
            appendBigEndian(packet, sequence_, 2);
            appendBigEndian(packet, timestamp_, 4);
            appendBigEndian(packet, kSsrc, 4);
            packet.push_back(static_cast<std::uint8_t>(key));
            packet.push_back(static_cast<std::uint8_t>((i >= 2 ? 0x80 : 0) | 10));  // end, volume
            appendBigEndian(packet, static_cast<std::uint32_t>((i + 1) * 160), 2);  // duration
            ++sequence_;
            ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            std::this_thread::sleep_for(20ms);
        }
        timestamp_ += 1600;
    }

private:
    static constexpr std::uint32_t kSsrc = 0x0CA0F0E0;
    static void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    int fd_ = -1;
    int port_ = 0;
    std::uint16_t sequence_ = 100;
    std::uint32_t timestamp_ = 8000;
};

class CallMediaBridgeAnswerNumberTest : public ::testing::TestWithParam<int> {};

// On a call the operator places, the peer sends the codec under the number the client's
// answer gave it (RFC 3264 6.1), not under the one the operator's offer gave: 110 is the kit's
// own stereo PCMU, 97 a number of nothing of its own.
TEST_P(CallMediaBridgeAnswerNumberTest, PlacedCallSendsUnderTheClientsNumber) {
    const int answerNumber = GetParam();
    SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
    SipServer operatorServer, clientServer;
    ASSERT_TRUE(operatorServer.start());
    ASSERT_TRUE(clientServer.start());
    ClientMediaEnd client;
    clientServer.setMediaAddress("127.0.0.1", client.port());
    SipCallSettings calls = clientServer.calls();
    calls.answerNumber = answerNumber;
    clientServer.setCalls(calls);
    CallMediaOptions options;
    options.peer.playWav = std::string(BRIDGE_TEST_DATA_DIR) + "/voice/speech8k.wav";
    options.keepEnded = true;
    CallMediaBridge bridge(operatorServer, options);
    std::string error;
    ASSERT_TRUE(bridge.start(&error)) << error;

    SipOutgoingRequest invite;
    invite.method = "INVITE";
    invite.host = "127.0.0.1";
    invite.port = clientServer.port();
    invite.user = "8613800000099";
    invite.withSdp = true;  // G.729 at 18 first
    const SipSentRequest sent = operatorServer.sendRequest(invite);
    ASSERT_TRUE(sent.sent);

    const auto media = bridge.waitForMedia(sent.callId, 5s);
    ASSERT_TRUE(media);
    const int expected = answerNumber >= 0 ? answerNumber : 18;
    EXPECT_EQ(media->payloadType, expected);
    const std::vector<int> types = client.payloadTypes(10, 5s);
    ASSERT_EQ(types.size(), 10u);
    EXPECT_EQ(types, std::vector<int>(10, expected));
    bridge.stop();
}

INSTANTIATE_TEST_SUITE_P(Numbers, CallMediaBridgeAnswerNumberTest, ::testing::Values(-1, 97, 110),
                         [](const auto& info) {
                             return netphone::test::testNameFrom(std::to_string(info.param));
                         });

// The client's offer: SILK and G.729, and telephone events at each of their clock rates.
std::string clientOffer(int port) {
    return "v=0\r\no=13800138000 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\n"
           "t=0 0\r\nm=audio " +
           std::to_string(port) +
           " RTP/AVP 105 18 96 101\r\na=rtpmap:105 SILK/16000\r\na=rtpmap:18 G729/8000\r\n"
           "a=rtpmap:96 telephone-event/16000\r\na=fmtp:96 0-11\r\n"
           "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n";
}

struct ClientCallCase {
    const char* name;
    int preferredPayload;  // the operator's (-1: the offer's first codec)
    int codec;
    int telephoneEvents;
};

class CallMediaBridgeKeysTest : public ::testing::TestWithParam<ClientCallCase> {};

TEST_P(CallMediaBridgeKeysTest, ClientCallRunsWithTheAnswersEventsAndItsKeysAreHeard) {
    const ClientCallCase& c = GetParam();
    SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
    SipServer operatorServer, clientServer;
    ASSERT_TRUE(operatorServer.start());
    ASSERT_TRUE(clientServer.start());
    SipCallSettings calls = operatorServer.calls();
    calls.preferredPayload = c.preferredPayload;
    operatorServer.setCalls(calls);
    CallMediaOptions options;
    options.keepEnded = true;
    CallMediaBridge bridge(operatorServer, options);
    std::string error;
    ASSERT_TRUE(bridge.start(&error)) << error;

    ClientMediaEnd client;
    SipOutgoingRequest invite;
    invite.method = "INVITE";
    invite.host = "127.0.0.1";
    invite.port = operatorServer.port();
    invite.user = "13800138000";
    invite.fromUser = "8613800000099";
    invite.body = clientOffer(client.port());
    const SipSentRequest sent = clientServer.sendRequest(invite);
    ASSERT_TRUE(sent.sent);

    const auto media = bridge.waitForMedia(sent.callId, 5s);
    ASSERT_TRUE(media);
    EXPECT_EQ(media->payloadType, c.codec);
    EXPECT_EQ(media->telephoneEventPayloadType, c.telephoneEvents);
    ASSERT_TRUE(media->peer);
    client.sendKey(media->peer->rtpPort(), c.telephoneEvents, 1);
    client.sendKey(media->peer->rtpPort(), c.telephoneEvents, 11);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (media->peer->telephoneEvents().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(media->peer->telephoneEvents(), (std::vector<int>{1, 11}));
    bridge.stop();
}

INSTANTIATE_TEST_SUITE_P(Codecs, CallMediaBridgeKeysTest,
                         ::testing::Values(ClientCallCase{"SILK", -1, 105, 96},
                                           ClientCallCase{"G729", 18, 18, 101}),
                         netphone::test::RowName{});

}  // namespace
}  // namespace operator_sim
