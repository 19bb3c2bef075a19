// Calls between the Conductor and a peer made of the voice-engine kit on 127.0.0.1: voice
// both ways, packet mode on the wire and past the compact counter's wrap, DTMF, a second
// call after a stop, and the quality report per call.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/voice/PacketModeFlag.h"
#include "platform/voice/VoEDtmf.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "tests/support/RowNames.h"
#include "tests/voip/media/ConductorTestKit.h"
#include "voip/media/CompactRtpHeader.h"

namespace qx_media_engine::test {
namespace {

constexpr std::size_t kSamplesPerSecond = 16000;
constexpr double kCarried = 0.6;  // envelope correlation of speech that came through

struct CallCase {
    int payloadType;
    const char* codec;
    // Whether the SDP bound the number to the codec by name (a dynamic number: 110 is the
    // kit's stereo PCMU, 97 and 103 are nothing of its own), or the kit's own number runs.
    bool bound = false;
    const char* name = codec;
};

class ConductorVoice : public ConductorTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ConductorVoice, CarriesVoiceBothWays) {
    const std::vector<std::int16_t> ours = talkInTurns(4.0, 140, true);
    const std::vector<std::int16_t> theirs = talkInTurns(4.0, 230, false);
    deviceOptions.microphoneSamples = ours;
    Conductor& c = conductor();
    const CallCase& call = GetParam();
    KitPeer peer(theirs, call.codec, call.bound ? call.payloadType : -1);
    const int port = freeUdpPortPair();
    CallMediaOptions options;
    if (call.bound) {
        options.codecName = call.codec;
        options.clockRate = 16000;
        PayloadBinding binding;
        binding.payloadType = call.payloadType;
        std::snprintf(binding.name, sizeof binding.name, "%s", call.codec);
        binding.clockRate = 16000;
        options.receivePayloads = {binding};
    }
    ASSERT_EQ(0, c.StartCall(call.payloadType, port, "127.0.0.1", peer.rtpPort, options));
    peer.sendTo(port);
    peer.start();
    pumpBoth(peer, 450);

    EXPECT_GT(envelopeMatch(ours, peer.playout(), kSamplesPerSecond / 2), kCarried);
    EXPECT_GT(envelopeMatch(theirs, device()->playout(), kSamplesPerSecond / 2), kCarried);
    // Every packet that came in was announced.
    const std::string received =
        "Channel[" + std::to_string(c.AudioChannelId()) + "]RTP recevied!!!\n";
    EXPECT_TRUE(events.contains(MediaEventRtpReceived, kMediaCodeRtpReceived, received));
}

// SILK under the numbers far ends give it sounds as under the kit's own 105: sent under the
// far end's number, read under ours, whatever the kit's table has at that number.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ConductorVoice,
    ::testing::Values(CallCase{18, "G729"}, CallCase{105, "SILK"},
                      CallCase{97, "SILK", true, "SILK at 97"},
                      CallCase{103, "SILK", true, "SILK at 103"},
                      CallCase{110, "SILK", true, "SILK at 110"}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

std::vector<std::vector<std::uint8_t>> drain(UdpSink& sink) {
    std::vector<std::vector<std::uint8_t>> out;
    while (auto datagram = sink.receive(std::chrono::milliseconds(300)))
        out.push_back(std::move(*datagram));
    return out;
}

TEST_F(ConductorTest, PacketModeSendsTheCompactHeader) {
    deviceOptions.microphoneSamples = speechLike(2.0, 150);
    Conductor& c = conductor();
    const int packetMode = 1;
    c.SetConfig(&packetMode, nullptr, nullptr);
    UdpSink remote;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", remote.port()));
    EXPECT_TRUE(voice::PacketModeFlag::isOn());
    device()->pump(100);
    ASSERT_EQ(0, c.SendDtmf('5'));
    device()->pump(30);

    const auto packets = drain(remote);
    ASSERT_GT(packets.size(), 20u);
    std::uint32_t expectedCounter = 0;
    int voice = 0;
    int events = 0;
    for (const auto& p : packets) {
        ASSERT_GE(p.size(), kCompactHeaderSize);
        ASSERT_EQ(0xC0, p[0] & 0xC0) << "standard header on the wire";
        const int index = p[0] >> 2 & 0xF;
        const std::uint32_t counter = (p[0] & 3u) << 10 | p[1] << 2 | p[2] >> 6;
        EXPECT_EQ(expectedCounter, counter);
        if (index == kCompactIndexG729) {
            EXPECT_EQ(kCompactHeaderSize + 20, p.size());  // 20 ms of G.729 behind 4 bytes
            ++voice;
            expectedCounter += 1;
        } else {
            EXPECT_TRUE(index == 1 || index == 5) << "index " << index;  // comfort noise, events
            events += index == 5;
            expectedCounter += 1;
        }
    }
    EXPECT_GT(voice, 20);
    EXPECT_GT(events, 0);
}

TEST_F(ConductorTest, WithoutPacketModeTheHeaderIsStandard) {
    deviceOptions.microphoneSamples = speechLike(1.0, 150);
    Conductor& c = conductor();
    UdpSink remote;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", remote.port()));
    EXPECT_FALSE(voice::PacketModeFlag::isOn());
    device()->pump(60);
    const auto packets = drain(remote);
    ASSERT_GT(packets.size(), 10u);
    for (const auto& p : packets) EXPECT_EQ(0x80, p[0] & 0xC0);
}

int lossRate(voice::VoiceEngine* engine, int channel) {
    voice::VoENetEqStats* netEq = voice::VoENetEqStats::GetInterface(engine);
    voice::NetworkStatistics stats;
    EXPECT_EQ(0, netEq->GetNetworkStatistics(channel, stats));
    netEq->Release();
    return stats.currentPacketLossRate;
}

unsigned discarded(voice::VoiceEngine* engine, int channel) {
    voice::VoERTP_RTCP* rtp = voice::VoERTP_RTCP::GetInterface(engine);
    unsigned average = 0, maximum = 0, dropped = 0;
    EXPECT_EQ(0, rtp->GetRTPStatistics(channel, average, maximum, dropped));
    voice::CallStatistics stats;
    EXPECT_EQ(0, rtp->GetRTCPStatistics(channel, stats));
    rtp->Release();
    return dropped;
}

struct Counts {
    int sent = 0;
    int received = 0;
};

Counts countsOf(voice::VoiceEngine* engine, int channel) {
    voice::VoERTP_RTCP* rtp = voice::VoERTP_RTCP::GetInterface(engine);
    voice::CallStatistics stats;
    EXPECT_EQ(0, rtp->GetRTCPStatistics(channel, stats));
    rtp->Release();
    return Counts{stats.packetsSent, stats.packetsReceived};
}

// The compact counter keeps 10 bits: a call of more than 1024 packets each way shows that the
// receiving side keeps numbering them without gaps or drops, and DTMF still goes through.
TEST_F(ConductorTest, PacketModeCallRunsPastTheCounterWrap) {
    constexpr double kSeconds = 40.0;
    const std::vector<std::int16_t> ours = talkInTurns(kSeconds + 1, 140, true);
    const std::vector<std::int16_t> theirs = talkInTurns(kSeconds + 1, 230, false);
    deviceOptions.microphoneSamples = ours;
    Conductor& c = conductor();
    const int packetMode = 1;
    c.SetConfig(&packetMode, nullptr, nullptr);
    KitPeer peer(theirs, "G729");  // after the Conductor: its channel gets the modifiers too
    const int port = freeUdpPortPair();
    ASSERT_EQ(0, c.StartCall(18, port, "127.0.0.1", peer.rtpPort));
    peer.sendTo(port);
    peer.start();

    // Frequent reports, so both sides hear the other's within the test.
    voice::VoERTP_RTCP* ourRtcp = voice::VoERTP_RTCP::GetInterface(c.KitEngine());
    ASSERT_EQ(0, ourRtcp->SetRTCPInterval(c.AudioChannelId(), 100));
    ASSERT_EQ(0, peer.rtp->SetRTCPInterval(peer.channel, 100));

    pumpBoth(peer, 1000);
    ASSERT_EQ(0, c.SendDtmf('1'));
    pumpBoth(peer, 2600);  // past 1024 packets each way, voice detection leaving out pauses
    ASSERT_EQ(0, c.SendDtmf('#'));
    pumpBoth(peer, 400);

    EXPECT_EQ((std::vector<int>{1, 11}), peer.telephoneEvents());
    // Expanded packets carry no sender's SSRC, so while packet mode is on each side takes
    // the other's reports as being about its own stream whatever SSRC they name.
    // Reports leave on oRTP's own wall-clock schedule, while the hand-driven call runs far
    // faster than real time: keep the call going (a few seconds at most) until each side has
    // heard one.
    unsigned ntpHigh = 0, ntpLow = 0, timestamp = 0, playout = 0;
    const auto bothHeardReports = [&] {
        return peer.rtp->GetRemoteRTCPData(peer.channel, ntpHigh, ntpLow, timestamp, playout) ==
                   0 &&
               ourRtcp->GetRemoteRTCPData(c.AudioChannelId(), ntpHigh, ntpLow, timestamp,
                                          playout) == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bothHeardReports() && std::chrono::steady_clock::now() < deadline) {
        pumpBoth(peer, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(bothHeardReports());
    ourRtcp->Release();
    // Every packet sent was taken in (the last one may still be on its way), more than the
    // counter's 1024 each way.
    const Counts ourSide = countsOf(c.KitEngine(), c.AudioChannelId());
    const Counts peerSide = countsOf(peer.engine, peer.channel);
    EXPECT_GT(ourSide.sent, 1024);
    EXPECT_GT(peerSide.sent, 1024);
    EXPECT_LE(ourSide.sent - peerSide.received, 1);
    EXPECT_LE(peerSide.sent - ourSide.received, 1);
    EXPECT_GE(ourSide.sent - peerSide.received, 0);
    EXPECT_GE(peerSide.sent - ourSide.received, 0);
    // The peer sends without voice detection, so every packet follows the one before: the
    // expanded sequence numbers show no gap. (The other way, pauses the voice detector leaves
    // out count as gaps in the kit's loss rate, packet mode or not.)
    EXPECT_EQ(0, lossRate(c.KitEngine(), c.AudioChannelId()));
    EXPECT_EQ(0u, discarded(peer.engine, peer.channel));
    EXPECT_EQ(0u, discarded(c.KitEngine(), c.AudioChannelId()));
    // Voice still comes through in the last seconds, well past the wrap.
    const std::size_t tail = static_cast<std::size_t>(34 * kSamplesPerSecond);
    EXPECT_GT(envelopeMatch(ours, peer.playout(), tail), kCarried);
    EXPECT_GT(envelopeMatch(theirs, device()->playout(), tail), kCarried);
}

struct KeyBurstCase {
    const char* name;
    int payloadType;
    const char* codec;
    int telephoneEvents;  // the number the call agreed for them
};

class ConductorKeyBurst : public ConductorTest,
                          public ::testing::WithParamInterface<KeyBurstCase> {};

// The events the Conductor's kit hears (on the thread that pumps its device).
class HeardEvents : public voice::TelephoneEventObserver {
public:
    explicit HeardEvents(voice::VoiceEngine* engine) : dtmf_(voice::VoEDtmf::GetInterface(engine)) {
        dtmf_->RegisterTelephoneEventObserver(this);
    }
    ~HeardEvents() override {
        dtmf_->RegisterTelephoneEventObserver(nullptr);
        dtmf_->Release();
    }
    void OnReceivedTelephoneEvent(int, int event) override { events.push_back(event); }
    std::vector<int> events;

private:
    voice::VoEDtmf* dtmf_;
};

// Keys the far end presses: their packets share the audio's sequence numbers (RFC 4733), so
// they count as received, not as that many packets lost; and whatever number the call gave
// them, even one the codec table knows as comfort noise (98 at 16 kHz), they are events and
// nothing of them plays. The far end says nothing, so the playout stays silent.
TEST_P(ConductorKeyBurst, IsNoLossAndPlaysNothing) {
    const KeyBurstCase& k = GetParam();
    Conductor& c = conductor();
    KitPeer peer(std::vector<std::int16_t>(6 * kSamplesPerSecond, 0), k.codec);
    ASSERT_EQ(0, peer.dtmf->SetSendTelephoneEventPayloadType(peer.channel, k.telephoneEvents));
    const int port = freeUdpPortPair();
    CallMediaOptions options;
    options.telephoneEventPayloadType = k.telephoneEvents;
    ASSERT_EQ(0, c.StartCall(k.payloadType, port, "127.0.0.1", peer.rtpPort, options));
    HeardEvents heard(c.KitEngine());
    peer.sendTo(port);
    peer.start();
    pumpBoth(peer, 50);
    lossRate(c.KitEngine(), c.AudioChannelId());  // the count starts here
    // Event 0 read as a silence description would be noise at full scale.
    const std::vector<int> keys = {0, 1, 0, 11};
    for (const int event : keys) {
        ASSERT_EQ(0, peer.dtmf->SendTelephoneEvent(peer.channel, event, true, 160, 10));
        pumpBoth(peer, 40);
    }
    pumpBoth(peer, 50);

    EXPECT_EQ(keys, heard.events);
    EXPECT_EQ(0, lossRate(c.KitEngine(), c.AudioChannelId()));
    const std::vector<std::int16_t> played = device()->playout();
    ASSERT_FALSE(played.empty());
    const auto loudest = std::max_element(played.begin(), played.end(), [](auto a, auto b) {
        return std::abs(static_cast<int>(a)) < std::abs(static_cast<int>(b));
    });
    EXPECT_LT(std::abs(static_cast<int>(*loudest)), 100);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConductorKeyBurst,
                         ::testing::Values(KeyBurstCase{"G729 events at 101", 18, "G729", 101},
                                           KeyBurstCase{"SILK events at 96", 105, "SILK", 96},
                                           KeyBurstCase{"SILK events at 98", 105, "SILK", 98}),
                         netphone::test::RowName{});

struct BoundKeysCase {
    const char* name;
    int codecNumber;  // SILK's, the same both ways
    int ourEvents;    // the number we gave telephone events: the far end sends them under it
    int theirEvents;  // the number the far end gave them: we send under it
};

class ConductorBoundKeys : public ConductorTest,
                           public ::testing::WithParamInterface<BoundKeysCase> {};

// The far end sends its keys under the number our SDP bound telephone-event to (RFC 3264 5.1),
// which need not be the one it gave them for what we send: they are heard whatever that number
// is, and a number bound to the codec carries voice, not events, even 101.
TEST_P(ConductorBoundKeys, AreHeardUnderOurNumberAndTheVoiceStillPlays) {
    const BoundKeysCase& k = GetParam();
    const std::vector<std::int16_t> theirs = speechLike(6.0, 230);
    Conductor& c = conductor();
    KitPeer peer(theirs, "SILK", k.codecNumber);
    ASSERT_EQ(0, peer.dtmf->SetSendTelephoneEventPayloadType(peer.channel, k.ourEvents));
    const int port = freeUdpPortPair();
    CallMediaOptions options;
    options.codecName = "SILK";
    options.clockRate = 16000;
    options.telephoneEventPayloadType = k.theirEvents;
    PayloadBinding codec;
    codec.payloadType = k.codecNumber;
    std::snprintf(codec.name, sizeof codec.name, "SILK");
    codec.clockRate = 16000;
    PayloadBinding events;
    events.payloadType = k.ourEvents;
    std::snprintf(events.name, sizeof events.name, "telephone-event");
    events.clockRate = 16000;
    options.receivePayloads = {codec, events};
    ASSERT_EQ(0, c.StartCall(k.codecNumber, port, "127.0.0.1", peer.rtpPort, options));
    HeardEvents heard(c.KitEngine());
    peer.sendTo(port);
    peer.start();
    pumpBoth(peer, 50);
    const std::vector<int> keys = {1, 0, 11};
    for (const int event : keys) {
        ASSERT_EQ(0, peer.dtmf->SendTelephoneEvent(peer.channel, event, true, 160, 10));
        pumpBoth(peer, 40);
    }
    pumpBoth(peer, 350);

    EXPECT_EQ(keys, heard.events);
    EXPECT_GT(envelopeMatch(theirs, device()->playout(), 3 * kSamplesPerSecond), kCarried);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ConductorBoundKeys,
                         ::testing::Values(BoundKeysCase{"events at 101", 105, 101, 100},
                                           BoundKeysCase{"events at 96", 105, 96, 100},
                                           // The kit's own stereo PCMU number.
                                           BoundKeysCase{"events at 110", 105, 110, 100},
                                           // SILK and events under each other's usual numbers.
                                           BoundKeysCase{"SILK at 101 events at 105", 101, 105,
                                                         100}),
                         netphone::test::RowName{});

voice::CodecInst boundTo(int payloadType, const char* name) {
    voice::CodecInst codec;
    codec.pltype = payloadType;
    std::snprintf(codec.plname, sizeof codec.plname, "%s", name);
    codec.plfreq = 16000;
    codec.channels = 1;
    return codec;
}

// We offered SILK at 105 and its events at 101; the far end answered SILK at 101 and events
// at 105. Each side sends under the other's numbers and reads under its own: voice and keys
// come through both ways, none of either read as the other.
TEST_F(ConductorTest, SwappedNumbersCarryVoiceAndKeysBothWays) {
    const std::vector<std::int16_t> ours = talkInTurns(5.0, 140, true);
    const std::vector<std::int16_t> theirs = talkInTurns(5.0, 230, false);
    deviceOptions.microphoneSamples = ours;
    Conductor& c = conductor();
    KitPeer peer(theirs, "SILK", 105);  // sends SILK under our 105
    ASSERT_EQ(0, peer.codec->SetRecPayloadType(peer.channel, boundTo(101, "SILK")));
    ASSERT_EQ(0, peer.codec->SetRecPayloadType(peer.channel, boundTo(105, "telephone-event")));
    ASSERT_EQ(0, peer.dtmf->SetSendTelephoneEventPayloadType(peer.channel, 101));
    const int port = freeUdpPortPair();
    CallMediaOptions options;
    options.codecName = "SILK";
    options.clockRate = 16000;
    options.telephoneEventPayloadType = 105;
    PayloadBinding silk;
    silk.payloadType = 105;
    std::snprintf(silk.name, sizeof silk.name, "SILK");
    silk.clockRate = 16000;
    PayloadBinding events;
    events.payloadType = 101;
    std::snprintf(events.name, sizeof events.name, "telephone-event");
    events.clockRate = 16000;
    options.receivePayloads = {silk, events};
    ASSERT_EQ(0, c.StartCall(101, port, "127.0.0.1", peer.rtpPort, options));
    HeardEvents heard(c.KitEngine());
    peer.sendTo(port);
    peer.start();
    pumpBoth(peer, 50);
    ASSERT_EQ(0, c.SendDtmf('3'));
    ASSERT_EQ(0, peer.dtmf->SendTelephoneEvent(peer.channel, 7, true, 160, 10));
    pumpBoth(peer, 40);
    ASSERT_EQ(0, c.SendDtmf('#'));
    ASSERT_EQ(0, peer.dtmf->SendTelephoneEvent(peer.channel, 10, true, 160, 10));
    pumpBoth(peer, 410);

    EXPECT_EQ((std::vector<int>{7, 10}), heard.events);
    EXPECT_EQ((std::vector<int>{3, 11}), peer.telephoneEvents());
    EXPECT_GT(envelopeMatch(ours, peer.playout(), kSamplesPerSecond), kCarried);
    EXPECT_GT(envelopeMatch(theirs, device()->playout(), kSamplesPerSecond), kCarried);
}

std::vector<RecordedEvent> qualityStats(const EventLog& log) {
    return log.ofType(MediaEventQualityStats);
}

TEST_F(ConductorTest, SecondCallAfterStopCarriesVoiceWithFreshStatistics) {
    const std::vector<std::int16_t> ours = talkInTurns(8.0, 140, true);
    const std::vector<std::int16_t> theirs = talkInTurns(8.0, 230, false);
    deviceOptions.microphoneSamples = ours;
    Conductor& c = conductor();
    KitPeer peer(theirs, "G729");
    const int port = freeUdpPortPair();
    ASSERT_EQ(0, c.StartCall(18, port, "127.0.0.1", peer.rtpPort));
    peer.sendTo(port);
    peer.start();
    for (int i = 0; i < 3; ++i) {
        pumpBoth(peer, 50);
        workerTick();
    }
    ASSERT_EQ(3u, qualityStats(events).size());
    EXPECT_EQ(3, qualityStats(events).back().stats->mos.count);

    EXPECT_EQ(0, c.StopCall());
    EXPECT_EQ(MediaEngineStateStopped, Conductor::GetState());
    pumpBoth(peer, 20);
    events.clear();
    const std::size_t restartedAt = device()->playout().size();

    ASSERT_EQ(0, c.StartCall(18, port, "127.0.0.1", peer.rtpPort));
    EXPECT_EQ(MediaEngineStateInCall, Conductor::GetState());
    pumpBoth(peer, 300);
    workerTick();

    std::vector<RecordedEvent> got;
    for (RecordedEvent& e : events.events())
        if (e.type != MediaEventRtpReceived) got.push_back(std::move(e));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(MediaEventQualityStats, got[0].type);
    EXPECT_EQ(kMediaCodeQualityStats, got[0].code);
    ASSERT_TRUE(got[0].stats.has_value());
    EXPECT_EQ(1, got[0].stats->mos.count);             // the records started again with this call
    EXPECT_DOUBLE_EQ(23.7502, got[0].stats->ie.last);  // G.729's impairment
    EXPECT_GT(got[0].stats->mos.last, 3.0);
    EXPECT_LE(got[0].stats->mos.last, 4.5);
    EXPECT_EQ(MediaEventNotice, got[1].type);
    EXPECT_EQ(MediaNoticeQuality, got[1].code);
    EXPECT_EQ(0u, got[1].text.rfind("E-Model:Ie[23.750200]", 0)) << got[1].text;
    EXPECT_FALSE(events.contains(MediaEventSinglePass, kMediaCodeSinglePass, "uplink_singlepass"));
    EXPECT_FALSE(
        events.contains(MediaEventSinglePass, kMediaCodeSinglePass, "downlink_singlepass"));

    const std::vector<std::int16_t> played = device()->playout();
    const std::vector<std::int16_t> secondCall(played.begin() + static_cast<long>(restartedAt),
                                               played.end());
    // What the peer says during the second call, from where it was by then.
    const std::size_t peerAt = static_cast<std::size_t>(3 * 50 + 20) * 160;
    const std::vector<std::int16_t> said(theirs.begin() + static_cast<long>(peerAt), theirs.end());
    EXPECT_GT(envelopeMatch(said, secondCall, kSamplesPerSecond / 2), kCarried);
}

}  // namespace
}  // namespace qx_media_engine::test

namespace qx_media_engine::test {
namespace {

// A UDP socket bound on the port on every local IPv4 address, as the call core holds a
// call's pair; closed with the object.
class BoundSocket {
public:
    explicit BoundSocket(int port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Whether anything else could bind the port now.
bool portFree(int port) { return BoundSocket(port).fd() >= 0; }

// A call started on the sockets its caller has held since choosing the port carries voice
// both ways on them; the port never comes free while the caller holds it, not even between
// two calls' media, and it is free once the caller lets go.
TEST_F(ConductorTest, ACallOnTheCallersHeldSocketsCarriesVoiceAndLeavesThemToTheCaller) {
    const std::vector<std::int16_t> ours = talkInTurns(4.0, 140, true);
    const std::vector<std::int16_t> theirs = talkInTurns(4.0, 230, false);
    deviceOptions.microphoneSamples = ours;
    Conductor& c = conductor();
    KitPeer peer(theirs, "SILK");
    const int port = freeUdpPortPair();
    {
        const BoundSocket rtp(port);
        const BoundSocket rtcp(port + 1);
        ASSERT_GE(rtp.fd(), 0);
        ASSERT_GE(rtcp.fd(), 0);
        CallMediaOptions options;
        options.localRtpSocket = rtp.fd();
        options.localRtcpSocket = rtcp.fd();
        ASSERT_EQ(0, c.StartCall(105, port, "127.0.0.1", peer.rtpPort, options));
        peer.sendTo(port);
        peer.start();
        pumpBoth(peer, 450);
        EXPECT_GT(envelopeMatch(ours, peer.playout(), kSamplesPerSecond / 2), kCarried);
        EXPECT_GT(envelopeMatch(theirs, device()->playout(), kSamplesPerSecond / 2), kCarried);

        ASSERT_EQ(0, c.StopCall());
        EXPECT_FALSE(portFree(port));
        EXPECT_FALSE(portFree(port + 1));
        // The next media of the same call starts on them again.
        ASSERT_EQ(0, c.StartCall(105, port, "127.0.0.1", peer.rtpPort, options));
        ASSERT_EQ(0, c.StopCall());
    }
    EXPECT_TRUE(portFree(port));
    EXPECT_TRUE(portFree(port + 1));
}

}  // namespace
}  // namespace qx_media_engine::test
