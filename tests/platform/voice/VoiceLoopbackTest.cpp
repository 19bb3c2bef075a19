// Two engines on loopback, driven tick by tick: speech both ways through G.729 and the SILK
// stand-in, mute, DTMF, raw datagrams and the remote-address check.
#include "tests/platform/voice/SignalMetrics.h"
#include "tests/platform/voice/VoiceEndpoint.h"

#include "platform/voice/VoiceErrors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace voice::test {
namespace {

constexpr long kMaxLagSamples = 16000;  // one second
constexpr int kTailTicks = 60;

FileAudioDevice::Options speaking(const char* fixture) { return handDriven(fixturePath(fixture)); }

struct Call {
    VoiceEndpoint a;
    VoiceEndpoint b;
    Call(FileAudioDevice::Options oa, FileAudioDevice::Options ob, const CodecInst& codec)
        : a(std::move(oa)), b(std::move(ob)) {
        EXPECT_EQ(0, a.init());
        EXPECT_EQ(0, b.init());
        a.openChannel();
        b.openChannel();
        a.sendTo(b);
        b.sendTo(a);
        a.setCodec(codec);
        b.setCodec(codec);
        a.start();
        b.start();
    }
    int speechTicks() { return static_cast<int>(a.device().microphoneLength() / 160) + kTailTicks; }
};

std::vector<int16_t> spoken16k() {
    int rate = 0;
    std::vector<int16_t> s = loadFixture("speech16k.wav", rate);
    EXPECT_EQ(16000, rate);
    return s;
}

struct SpeechCase {
    const char* codec;
    int rate;
    double minWaveform;
};

class SpeechBothWays : public ::testing::TestWithParam<SpeechCase> {};

// What one side played is the speech the other spoke, a little later.
void expectPlayoutIsTheSpeech(const SpeechCase& c, VoiceEndpoint& side) {
    const Alignment al = align(spoken16k(), side.device().playout(), kMaxLagSamples, 160);
    SCOPED_TRACE(testing::Message() << c.codec << " at " << c.rate << ": lag " << al.lag
                                    << " envelope " << al.envelope << " waveform " << al.waveform);
    EXPECT_GT(al.lag, 0);
    EXPECT_LT(al.lag, 4000);  // a quarter second end to end at most
    EXPECT_GE(al.envelope, 0.9);
    EXPECT_GE(al.waveform, c.minWaveform);
}

TEST_P(SpeechBothWays, PlayoutMatchesWhatWasSpoken) {
    const SpeechCase& c = GetParam();
    Call call(speaking("speech16k.wav"), speaking("speech16k.wav"),
              codecByName(c.codec, 0, c.rate));
    pumpBoth(call.a, call.b, call.speechTicks());
    for (VoiceEndpoint* side : {&call.a, &call.b}) expectPlayoutIsTheSpeech(c, *side);
}

// As the paced clock runs a call of 20 ms packets: two ticks back to back per wake-up, the
// sockets read on the first of them only, and (narrowband) the playout mixed at 8 kHz.
TEST_P(SpeechBothWays, PlayoutMatchesWhatWasSpokenWhenTheClocksTakeTwoTicksPerWakeUp) {
    const SpeechCase& c = GetParam();
    Call call(speaking("speech16k.wav"), speaking("speech16k.wav"),
              codecByName(c.codec, 0, c.rate));
    call.a.pump(1);  // the engines see the sending codec and ask their clocks for two
    call.b.pump(1);
    ASSERT_EQ(2, call.a.device().ticksPerWake());
    ASSERT_EQ(2, call.b.device().ticksPerWake());
    pumpBothByWakeUps(call.a, call.b, call.speechTicks());
    for (VoiceEndpoint* side : {&call.a, &call.b}) {
        expectPlayoutIsTheSpeech(c, *side);
        EXPECT_EQ(0, side->observer().count(kVoeReceivePacketTimeout));
    }
    // B's wake-ups come right after A's: every packet A sent was read and reported by B.
    CallStatistics sent;
    CallStatistics received;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, sent));
    ASSERT_EQ(0, call.b.rtp->GetRTCPStatistics(call.b.channel, received));
    EXPECT_GT(sent.packetsSent, 50);  // 4.5 s of speech: 85 SILK packets of 60 ms, 255 of 20
    EXPECT_EQ(sent.packetsSent, received.packetsReceived);
    EXPECT_EQ(received.packetsReceived, call.b.observer().count(kVoeRtpPacketReceived));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, SpeechBothWays,
    ::testing::Values(SpeechCase{"G729", 8000, 0.7}, SpeechCase{"SILK", 12000, 0.7},
                      SpeechCase{"SILK", 16000, 0.7}, SpeechCase{"SILK", 24000, 0.7},
                      SpeechCase{"PCMU", 64000, 0.9}),
    [](const auto& info) {
        return std::string(info.param.codec) + "_" + std::to_string(info.param.rate);
    });

TEST(VoiceLoopback, SilkAtLowRatesStillCarriesTheSpeechEnvelope) {
    for (int rate : {5000, 8000}) {
        Call call(speaking("speech16k.wav"), handDriven(), codecByName("SILK", 0, rate));
        pumpBoth(call.a, call.b, call.speechTicks());
        Alignment al = align(spoken16k(), call.b.device().playout(), kMaxLagSamples, 160);
        EXPECT_GE(al.envelope, 0.85) << rate;
    }
}

TEST(VoiceLoopback, MutedMicrophoneGivesSilenceAtThePeer) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("G729"));
    ASSERT_EQ(0, call.a.volume->SetInputMute(call.a.channel, true));
    bool muted = false;
    ASSERT_EQ(0, call.a.volume->GetInputMute(call.a.channel, muted));
    EXPECT_TRUE(muted);
    pumpBoth(call.a, call.b, call.speechTicks());
    std::vector<int16_t> heard = call.b.device().playout();
    ASSERT_FALSE(heard.empty());
    EXPECT_LT(rmsDb(heard, 0, heard.size()), -60.0);
    // Packets still flow: muting is not hanging up.
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    EXPECT_GT(stats.packetsSent, 100);
}

TEST(VoiceLoopback, MutedMicrophoneWithVoiceDetectionSendsComfortNoiseOnly) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("SILK"));
    ASSERT_EQ(0, call.a.codec->SetVADStatus(call.a.channel, true, kVadAggressiveHigh, false));
    ASSERT_EQ(0, call.a.volume->SetInputMute(call.a.channel, true));
    pumpBoth(call.a, call.b, 300);
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    // 3 s of silence are 50 packets of 60 ms: a silence description stands in for every 10th.
    EXPECT_GE(stats.packetsSent, 4);
    EXPECT_LE(stats.packetsSent, 8);
    CallStatistics received;
    ASSERT_EQ(0, call.b.rtp->GetRTCPStatistics(call.b.channel, received));
    EXPECT_EQ(stats.packetsSent, received.packetsReceived);
    std::vector<int16_t> heard = call.b.device().playout();
    EXPECT_LT(rmsDb(heard, 0, heard.size()), -60.0);
}

// Media starts at once: the first packet leaves with the first 10 ms captured, whatever the
// packet length (G.729 20 ms, SILK 60 ms), and the far end takes it in on its next tick.
TEST(VoiceLoopback, TheFirstPacketLeavesWithTheFirstTickOfSending) {
    for (const char* codec : {"G729", "SILK"}) {
        Call call(speaking("speech16k.wav"), handDriven(), codecByName(codec));
        call.a.pump(1);
        call.b.pump(1);
        CallStatistics sent;
        ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, sent));
        EXPECT_EQ(1, sent.packetsSent) << codec;
        CallStatistics received;
        ASSERT_EQ(0, call.b.rtp->GetRTCPStatistics(call.b.channel, received));
        EXPECT_EQ(1, received.packetsReceived) << codec;
    }
}

// With voice detection and discontinuous sending, a call that starts in silence opens with a
// silence description on its first tick instead of staying mute for ten packets.
TEST(VoiceLoopback, ASilentStartOpensWithASilenceDescription) {
    Call call(handDriven(), handDriven(), codecByName("G729"));
    ASSERT_EQ(0, call.a.codec->SetVADStatus(call.a.channel, true, kVadAggressiveHigh, false));
    call.a.pump(1);
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    EXPECT_EQ(1, stats.packetsSent);
    call.a.pump(8 * 2);  // eight more packets of silence: none goes out before the tenth
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    EXPECT_EQ(1, stats.packetsSent);
}

// The first sound goes out as the codec's audio in the packet it falls in, not after the
// voice detector has heard a few frames of it. The fixture opens with 50 ms of silence (a
// silence description on the first tick), its speech starts on the sixth frame: the packet of
// frames 6 and 7 carries it.
TEST(VoiceLoopback, TheFirstSoundLeavesInTheCodecsAudioAtOnce) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("G729"));
    ASSERT_EQ(0, call.a.codec->SetVADStatus(call.a.channel, true, kVadAggressiveHigh, false));
    call.a.pump(7);
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    ASSERT_EQ(2, stats.packetsSent);
    EXPECT_EQ((12 + 1) + (12 + 20), stats.bytesSent) << "a noise level, then 20 ms of G.729";
}

TEST(VoiceLoopback, VoiceDetectionKeepsSpeechAndDropsPauses) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("G729"));
    ASSERT_EQ(0, call.a.codec->SetVADStatus(call.a.channel, true, kVadAggressiveHigh, false));
    bool enabled = false;
    VadModes mode = kVadConventional;
    bool dtxOff = true;
    ASSERT_EQ(0, call.a.codec->GetVADStatus(call.a.channel, enabled, mode, dtxOff));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(kVadAggressiveHigh, mode);
    EXPECT_FALSE(dtxOff);
    pumpBoth(call.a, call.b, call.speechTicks() + 100);  // speech, then a second of silence
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    int ticks = call.speechTicks() + 100;
    EXPECT_LT(stats.packetsSent, ticks / 2);  // fewer than one packet per 20 ms
    Alignment al = align(spoken16k(), call.b.device().playout(), kMaxLagSamples, 160);
    EXPECT_GE(al.envelope, 0.9);
}

// B speaks; A's microphone hears A's loudspeaker 40 ms later at half strength. What comes
// back to B is that echo, unless A's echo control removes it. Returns B's playout level over
// the second half, once the echo control has adapted.
double echoReturnedToSpeaker(bool echoControl) {
    FileAudioDevice::Options echoing = handDriven();
    echoing.echoDelayMs = 40;
    echoing.echoGain = 0.5;
    FileAudioDevice::Options talker = speaking("speech16k.wav");
    talker.loopMicrophone = true;
    Call call(std::move(echoing), std::move(talker), codecByName("PCMU"));
    EXPECT_EQ(0, call.a.apm->SetEcStatus(echoControl, kEcAecm));
    EXPECT_EQ(0, call.a.apm->SetAECMMode(kAecmSpeakerphone, false));
    bool enabled = !echoControl;
    EcModes mode = kEcUnchanged;
    EXPECT_EQ(0, call.a.apm->GetEcStatus(enabled, mode));
    EXPECT_EQ(echoControl, enabled);
    EXPECT_EQ(kEcAecm, mode);
    pumpBoth(call.a, call.b, 900);
    std::vector<int16_t> heard = call.b.device().playout();
    return rmsDb(heard, heard.size() / 2, heard.size());
}

TEST(VoiceLoopback, EchoControlKeepsTheTalkersVoiceFromComingBack) {
    double withoutControl = echoReturnedToSpeaker(false);
    double withControl = echoReturnedToSpeaker(true);
    EXPECT_GT(withoutControl, -40.0) << "the echo path carries the talker's voice back";
    EXPECT_GE(withoutControl - withControl, 20.0)
        << withoutControl << " dBFS without, " << withControl << " with";
}

// B speaks 26 dB below the fixture; returns A's playout level over the second half, with or
// without gain control on A's receive side.
// A's receive side lifts B's quiet voice when its gain control is on. With `rateChangedAfter`
// the control is switched on while the channel runs SILK (16 kHz) and the call then moves to
// PCMU (8 kHz): the receive-side processing follows the stream's rate with its settings.
double quietTalkerHeardAt(bool receiveGainControl, bool rateChangedAfter = false) {
    int rate = 0;
    std::vector<int16_t> quiet = loadFixture("speech16k.wav", rate);
    for (int16_t& s : quiet) {
        s = static_cast<int16_t>(s / 20);
    }
    FileAudioDevice::Options talker = handDriven();
    talker.microphoneSamples = quiet;
    talker.loopMicrophone = true;
    Call call(handDriven(), std::move(talker), codecByName(rateChangedAfter ? "SILK" : "PCMU"));
    AgcConfig config;
    config.targetLeveldBOv = 6;
    config.digitalCompressionGaindB = 9;
    config.limiterEnable = true;
    EXPECT_EQ(0, call.a.apm->SetAgcConfig(config));
    EXPECT_EQ(0,
              call.a.apm->SetRxAgcStatus(call.a.channel, receiveGainControl, kAgcAdaptiveDigital));
    bool enabled = !receiveGainControl;
    AgcModes mode = kAgcUnchanged;
    EXPECT_EQ(0, call.a.apm->GetRxAgcStatus(call.a.channel, enabled, mode));
    EXPECT_EQ(receiveGainControl, enabled);
    if (rateChangedAfter) {
        call.a.setCodec(codecByName("PCMU"));
        call.b.setCodec(codecByName("PCMU"));
        EXPECT_EQ(0, call.a.apm->GetRxAgcStatus(call.a.channel, enabled, mode));
        EXPECT_EQ(receiveGainControl, enabled);
    }
    pumpBoth(call.a, call.b, 900);
    std::vector<int16_t> heard = call.a.device().playout();
    return rmsDb(heard, heard.size() / 2, heard.size());
}

TEST(VoiceLoopback, ReceiveSideGainControlLiftsAQuietTalker) {
    double plain = quietTalkerHeardAt(false);
    double lifted = quietTalkerHeardAt(true);
    EXPECT_GE(lifted - plain, 6.0) << plain << " dBFS without, " << lifted << " with";
    double liftedAfterRateChange = quietTalkerHeardAt(true, true);
    EXPECT_GE(liftedAfterRateChange - plain, 6.0)
        << plain << " dBFS without, " << liftedAfterRateChange << " with, set at 16 kHz";
}

TEST(VoiceLoopback, ReceiveSideProcessingSettingsAreKeptPerChannel) {
    Call call(handDriven(), handDriven(), codecByName("SILK"));
    bool enabled = true;
    NsModes ns = kNsUnchanged;
    AgcModes agc = kAgcUnchanged;
    ASSERT_EQ(0, call.a.apm->GetRxNsStatus(call.a.channel, enabled, ns));
    EXPECT_FALSE(enabled);
    ASSERT_EQ(0, call.a.apm->SetRxNsStatus(call.a.channel, true, kNsHighSuppression));
    ASSERT_EQ(0, call.a.apm->GetRxNsStatus(call.a.channel, enabled, ns));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(kNsHighSuppression, ns);
    ASSERT_EQ(0, call.b.apm->GetRxNsStatus(call.b.channel, enabled, ns));
    EXPECT_FALSE(enabled) << "the other engine's channel is untouched";
    // Nothing analog to steer on the playout side.
    EXPECT_EQ(-1, call.a.apm->SetRxAgcStatus(call.a.channel, true, kAgcAdaptiveAnalog));
    ASSERT_EQ(0, call.a.apm->GetRxAgcStatus(call.a.channel, enabled, agc));
    EXPECT_FALSE(enabled);
}

class DtmfRecorder : public TelephoneEventObserver {
public:
    void OnReceivedTelephoneEvent(int, int event) override { events.push_back(event); }
    std::vector<int> events;
};

TEST(VoiceLoopback, TelephoneEventsArriveInOrder) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("G729"));
    pumpBoth(call.a, call.b, 20);
    for (int event : {1, 2, 3, 10, 11, 16}) {
        ASSERT_EQ(0, call.a.dtmf->SendTelephoneEvent(call.a.channel, event, true, 160, 10));
    }
    pumpBoth(call.a, call.b, 6 * 25 + 50);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 10, 11, 16}), call.b.observer().events());
    EXPECT_TRUE(call.a.observer().events().empty());
}

TEST(VoiceLoopback, TelephoneEventArgumentsAreChecked) {
    Call call(handDriven(), handDriven(), codecByName("SILK"));
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 256));
    EXPECT_EQ(kVoeDtmfOutOfRange, call.a.base->LastError());
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 5, true, 50));
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 5, true, 160, 40));
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 5, false));
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel + 7, 5));
    EXPECT_EQ(kVoeChannelNotValid, call.a.base->LastError());
    ASSERT_EQ(0, call.a.base->StopSend(call.a.channel));
    EXPECT_EQ(-1, call.a.dtmf->SendTelephoneEvent(call.a.channel, 5));
    EXPECT_EQ(kVoeNotSending, call.a.base->LastError());
}

TEST(VoiceLoopback, EveryReceivedPacketIsReportedToTheObserver) {
    Call call(speaking("speech16k.wav"), handDriven(), codecByName("G729"));
    pumpBoth(call.a, call.b, 101);  // 50 packets of 20 ms, and one more tick to read the last
    CallStatistics sent;
    CallStatistics received;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, sent));
    ASSERT_EQ(0, call.b.rtp->GetRTCPStatistics(call.b.channel, received));
    EXPECT_EQ(sent.packetsSent, received.packetsReceived);
    EXPECT_EQ(received.packetsReceived, call.b.observer().count(kVoeRtpPacketReceived));
    EXPECT_EQ(0, call.b.observer().count(kVoeReceivePacketTimeout));
}

int udpSocketOnLoopback() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
}

void sendFrom(int fd, int port, const std::vector<uint8_t>& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

TEST(VoiceLoopback, PacketsFromAnyoneButTheNegotiatedPeerAreIgnored) {
    Call call(handDriven(), handDriven(), codecByName("G729"));
    ASSERT_EQ(0, call.b.base->StopSend(call.b.channel));
    int stranger = udpSocketOnLoopback();
    std::vector<uint8_t> rtp = {0x80, 18, 0x00, 0x01, 0, 0, 0, 160, 1, 2, 3, 4};
    rtp.resize(12 + 20, 0);
    for (int i = 0; i < 10; ++i) {
        rtp[3] = static_cast<uint8_t>(i + 1);
        sendFrom(stranger, call.a.rtpPort, rtp);
    }
    call.a.pump(10);
    EXPECT_EQ(0, call.a.observer().count(kVoeRtpPacketReceived));
    CallStatistics stats;
    ASSERT_EQ(0, call.a.rtp->GetRTCPStatistics(call.a.channel, stats));
    EXPECT_EQ(0, stats.packetsReceived);

    // The same datagrams from the peer's own socket count.
    int sent = 0;
    ASSERT_EQ(0, call.b.network->SendUDPPacket(call.b.channel, rtp.data(),
                                               static_cast<unsigned>(rtp.size()), sent));
    EXPECT_EQ(static_cast<int>(rtp.size()), sent);
    call.a.pump(5);
    EXPECT_EQ(1, call.a.observer().count(kVoeRtpPacketReceived));
    ::close(stranger);
}

// A receiver report about our stream, naming the peer as its sender, with the given fraction
// lost.
std::vector<uint8_t> voiceLoopbackTestReceiverReport(uint32_t sender, uint32_t about, uint8_t fractionLost) {
    std::vector<uint8_t> rr = {0x81, 201, 0x00, 0x07};
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) rr.push_back(static_cast<uint8_t>(v >> shift));
    };
    put32(sender);
    put32(about);
    rr.push_back(fractionLost);
    rr.insert(rr.end(), {0, 0, 1});  // cumulative lost
    put32(100);                      // highest sequence
    put32(0);                        // jitter
    put32(0);                        // last SR
    put32(0);                        // delay since last SR
    return rr;
}

TEST(VoiceLoopback, ReportsFromAnyoneButTheNegotiatedPeerAreIgnored) {
    Call call(handDriven(), handDriven(), codecByName("G729"));
    unsigned ourSsrc = 0;
    unsigned peerSsrc = 0;
    ASSERT_EQ(0, call.a.rtp->GetLocalSSRC(call.a.channel, ourSsrc));
    ASSERT_EQ(0, call.b.rtp->GetLocalSSRC(call.b.channel, peerSsrc));
    const std::vector<uint8_t> forged = voiceLoopbackTestReceiverReport(peerSsrc, ourSsrc, 200);

    int stranger = udpSocketOnLoopback();
    sendFrom(stranger, call.a.rtcpPort, forged);
    call.a.pump(10);
    unsigned ntpHigh = 0, ntpLow = 0, timestamp = 0, playout = 0, jitter = 0;
    unsigned short lost = 0;
    if (call.a.rtp->GetRemoteRTCPData(call.a.channel, ntpHigh, ntpLow, timestamp, playout, &jitter,
                                      &lost) == 0) {
        EXPECT_NE(200, lost) << "a stranger's report was taken as the peer's";
    }

    // The same report from the peer's own RTCP socket counts.
    int sent = 0;
    ASSERT_EQ(0, call.b.network->SendUDPPacket(call.b.channel, forged.data(),
                                               static_cast<unsigned>(forged.size()), sent, true));
    EXPECT_EQ(static_cast<int>(forged.size()), sent);
    call.a.pump(10);
    ASSERT_EQ(0, call.a.rtp->GetRemoteRTCPData(call.a.channel, ntpHigh, ntpLow, timestamp, playout,
                                               &jitter, &lost));
    EXPECT_EQ(200, lost);
    ::close(stranger);
}

TEST(VoiceLoopback, RawDatagramsLeaveFromTheChannelSocketUnchanged) {
    Call call(handDriven(), handDriven(), codecByName("G729"));
    // The comfort-noise probe a call sends when its microphone failed.
    const std::vector<uint8_t> probe = {0x80, 0x0D, 0x02, 0x38, 0xED, 0xC0, 0xB8,
                                        0x09, 0x70, 0x3C, 0x46, 0x50, 0x45, 0x86,
                                        0x67, 0xA5, 0x8A, 0x7A, 0x76, 0x7B, 0x9C};
    int listener = udpSocketOnLoopback();
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(0,
              call.a.base->SetSendDestination(call.a.channel, ntohs(addr.sin_port), "127.0.0.1"));
    int sent = 0;
    ASSERT_EQ(0, call.a.network->SendUDPPacket(call.a.channel, probe.data(),
                                               static_cast<unsigned>(probe.size()), sent));
    EXPECT_EQ(21, sent);
    uint8_t buffer[64];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLen);
    ASSERT_EQ(21, n);
    EXPECT_EQ(probe, std::vector<uint8_t>(buffer, buffer + n));
    EXPECT_EQ(call.a.rtpPort, ntohs(from.sin_port));
    EXPECT_EQ(-1, call.a.network->SendUDPPacket(call.a.channel, probe.data(), 0, sent));
    EXPECT_EQ(-1, call.a.network->SendUDPPacket(call.a.channel, probe.data(), 2000, sent));
    ::close(listener);
}

}  // namespace
}  // namespace voice::test
