// The kit's interfaces as the media engine calls them: the codec table, start-up results,
// the usual errors, the SILK and payload-length controls, the short failure texts, the
// burst statistic, the failed-send counter and the PCM mixer.
#include "tests/platform/voice/VoiceEndpoint.h"
#include "tests/support/OrtpWarnings.h"

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/BurstHistogram.h"
#include "platform/voice/CodecTable.h"
#include "platform/voice/G729Codec.h"
#include "platform/voice/NullAudioDevice.h"
#include "platform/voice/VoEFile.h"
#include "platform/voice/VoEHardware.h"
#include "platform/voice/VoiceErrors.h"
#include "tests/support/RowNames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace voice::test {
namespace {

// A silent hand-driven device (no microphone WAV) with the given injected device failures; the
// default injects none.
FileAudioDevice::Options manual(DeviceFailures failures = {}) {
    FileAudioDevice::Options o = handDriven();
    o.failures = failures;
    return o;
}

// ---- codec table ----

struct ExpectedRow {
    int pltype;
    const char* plname;
    int plfreq;
    int pacsize;
    int channels;
    int rate;
    // The packet sizes, in samples, that the row allows.
    std::vector<int> packetSizes;
};

TEST(VoiceCodecTable, RowsAndOrderAreExact) {
    // At 8 kHz these are 10 to 60 ms in 10 ms steps.
    const std::vector<int> pcm = {80, 160, 240, 320, 400, 480};
    // Order matters: index i of GetCodec must be row i. The rows for payload types 110 and 118 are
    // the two-channel PCMU and PCMA.
    const std::vector<ExpectedRow> expected = {
        {0, "PCMU", 8000, 160, 1, 64000, pcm},
        {8, "PCMA", 8000, 160, 1, 64000, pcm},
        {110, "PCMU", 8000, 160, 2, 64000, pcm},
        {118, "PCMA", 8000, 160, 2, 64000, pcm},
        {105, "SILK", 16000, 320, 1, 16000, {160, 320, 480, 640}},
        {18, "G729", 8000, 160, 1, 8000, pcm},
        {13, "CN", 8000, 240, 1, 0, {240}},
        {98, "CN", 16000, 480, 1, 0, {480}},
        {99, "CN", 32000, 960, 1, 0, {960}},
        {106, "telephone-event", 8000, 240, 1, 0, {240}},
    };
    VoiceEngine* engine = VoiceEngine::Create();
    VoECodec* codec = VoECodec::GetInterface(engine);
    ASSERT_EQ(static_cast<int>(expected.size()), codec->NumOfCodecs());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        CodecInst c;
        ASSERT_EQ(0, codec->GetCodec(static_cast<int>(i), c));  // the table needs no Init
        EXPECT_EQ(expected[i].pltype, c.pltype);
        EXPECT_STREQ(expected[i].plname, c.plname);
        EXPECT_EQ(expected[i].plfreq, c.plfreq);
        EXPECT_EQ(expected[i].pacsize, c.pacsize);
        EXPECT_EQ(expected[i].channels, c.channels);
        EXPECT_EQ(expected[i].rate, c.rate);
        const CodecTableRow* row = CodecTable::row(static_cast<int>(i));
        EXPECT_EQ(expected[i].packetSizes,
                  std::vector<int>(row->packetSizes.begin(), row->packetSizes.end()));
        // Only the first four rows, the mono and stereo PCM ones, allow two channels.
        EXPECT_EQ(i < 4 ? 2 : 1, row->maxChannels);
    }
    codec->Release();
    VoiceEngine::Delete(engine);
}

TEST(VoiceCodecTable, AnIndexOutsideTheTableFailsWithTheNotice) {
    // Created before the engine, so every terse line from the three failed calls is captured.
    TraceRecorder traces;
    VoiceEngine* engine = VoiceEngine::Create();
    VoECodec* codec = VoECodec::GetInterface(engine);
    VoEBase* base = VoEBase::GetInterface(engine);
    // Ten rows make 10 the first index past the end, and -1 and 1000 cover below and far above.
    for (int index : {10, -1, 1000}) {
        CodecInst c;
        c.pltype = 77;
        EXPECT_EQ(-1, codec->GetCodec(index, c)) << index;
        EXPECT_EQ(77, c.pltype) << "left untouched";
        EXPECT_EQ(kVoeInvalidArgument, base->LastError());
    }
    // One terse line per failed call, all three with the same text.
    EXPECT_EQ(3u, traces.terseLines().size());
    EXPECT_TRUE(traces.sawTerse("voice get codec fail:invalid index"));
    codec->Release();
    base->Release();
    VoiceEngine::Delete(engine);
}

TEST(VoiceCodecTable, TheLastRowOfAPayloadTypeWins) {
    EXPECT_STREQ("SILK", CodecTable::findByPayloadType(105)->inst.plname);
    // No row carries payload type 101, so the lookup finds nothing.
    EXPECT_EQ(nullptr, CodecTable::findByPayloadType(101));
    EXPECT_EQ(CodecKind::TelephoneEvent, CodecTable::findByPayloadType(106)->kind);
}

// ---- start-up results ----

struct InitCase {
    const char* name;
    DeviceFailures failures;
    int result;
};

class VoiceInitResult : public ::testing::TestWithParam<InitCase> {};

// Each case injects device failures and expects a specific Init result.
TEST_P(VoiceInitResult, DeviceFailuresGiveThePromisedResult) {
    VoiceEndpoint side(manual(GetParam().failures));
    EXPECT_EQ(GetParam().result, side.init());
    // Any non-negative result still leaves the engine initialised; only -1 does not.
    if (GetParam().result >= 0) {
        // The engine is usable all the same: a channel can be made.
        EXPECT_GE(side.base->CreateChannel(), 0);
    } else {
        EXPECT_EQ(-1, side.base->CreateChannel());
        EXPECT_EQ(kVoeNotInitialised, side.base->LastError());
    }
}

// By the case names, the three flags are, in order, no device, microphone failure and speaker
// failure. Both failing gives 2, the microphone's result, not 2 + 4.
INSTANTIATE_TEST_SUITE_P(Devices, VoiceInitResult,
                         ::testing::Values(InitCase{"AllWell", {}, 0},
                                           InitCase{"MicrophoneFails", {false, true, false}, 2},
                                           InitCase{"SpeakerFails", {false, false, true}, 4},
                                           InitCase{"BothFail", {false, true, true}, 2},
                                           InitCase{"NoDevice", {true, false, false}, -1}),
                         netphone::test::RowName{});

// An unreadable microphone WAV counts as a microphone failure.
TEST(VoiceInitResult, TheMicrophoneOfAWavThatCannotBeReadFails) {
    FileAudioDevice::Options o = manual();
    o.microphoneWav = "/nonexistent/speech.wav";
    VoiceEndpoint side(std::move(o));
    EXPECT_EQ(2, side.init());
}

// ---- the usual errors ----

using ChannelCall = std::function<int(VoiceEndpoint&, int channel)>;

// Every call that takes a channel, each wrapped to return its int result. The list is used both
// before Init and with channel numbers that do not exist.
std::vector<std::pair<const char*, ChannelCall>> channelCalls() {
    return {
        {"SetLocalReceiver",
         [](VoiceEndpoint& e, int ch) { return e.base->SetLocalReceiver(ch, 0); }},
        {"SetSendDestination",
         [](VoiceEndpoint& e, int ch) {
             return e.base->SetSendDestination(ch, 4000, "127.0.0.1");
         }},
        {"StartReceive", [](VoiceEndpoint& e, int ch) { return e.base->StartReceive(ch); }},
        {"StartPlayout", [](VoiceEndpoint& e, int ch) { return e.base->StartPlayout(ch); }},
        {"StartSend", [](VoiceEndpoint& e, int ch) { return e.base->StartSend(ch); }},
        {"SetSendCodec",
         [](VoiceEndpoint& e, int ch) { return e.codec->SetSendCodec(ch, codecByName("G729")); }},
        {"SetVADStatus",
         [](VoiceEndpoint& e, int ch) {
             return e.codec->SetVADStatus(ch, true, kVadAggressiveHigh);
         }},
        {"SetSilkCodecBitrate",
         [](VoiceEndpoint& e, int ch) { return e.codec->SetSilkCodecBitrate(ch, 8000); }},
        {"GetSilkCodecBitrate",
         [](VoiceEndpoint& e, int ch) {
             int rate = 0;
             return e.codec->GetSilkCodecBitrate(ch, rate);
         }},
        {"setPayloadLen", [](VoiceEndpoint& e, int ch) { return e.codec->setPayloadLen(ch, 640); }},
        {"getPayloadLen",
         [](VoiceEndpoint& e, int ch) {
             int samples = 0;
             return e.codec->getPayloadLen(ch, samples);
         }},
        {"SetPacketMode", [](VoiceEndpoint& e, int ch) { return e.network->SetPacketMode(ch, 0); }},
        {"SetPacketTimeoutNotification",
         [](VoiceEndpoint& e, int ch) {
             return e.network->SetPacketTimeoutNotification(ch, true, 20);
         }},
        {"SendUDPPacket",
         [](VoiceEndpoint& e, int ch) {
             int sent = 0;
             const uint8_t data[4] = {1, 2, 3, 4};
             return e.network->SendUDPPacket(ch, data, 4, sent);
         }},
        {"SendTelephoneEvent",
         [](VoiceEndpoint& e, int ch) { return e.dtmf->SendTelephoneEvent(ch, 1); }},
        {"SetSendTelephoneEventPayloadType",
         [](VoiceEndpoint& e, int ch) {
             return e.dtmf->SetSendTelephoneEventPayloadType(ch, 101);
         }},
        {"SetInputMute", [](VoiceEndpoint& e, int ch) { return e.volume->SetInputMute(ch, true); }},
        {"SetRxNsStatus",
         [](VoiceEndpoint& e, int ch) {
             return e.apm->SetRxNsStatus(ch, true, kNsHighSuppression);
         }},
        {"SetRxAgcStatus",
         [](VoiceEndpoint& e, int ch) {
             return e.apm->SetRxAgcStatus(ch, true, kAgcAdaptiveDigital);
         }},
        {"GetRTCPStatistics",
         [](VoiceEndpoint& e, int ch) {
             CallStatistics stats;
             return e.rtp->GetRTCPStatistics(ch, stats);
         }},
        {"GetNetworkStatistics",
         [](VoiceEndpoint& e, int ch) {
             NetworkStatistics stats;
             return e.netEq->GetNetworkStatistics(ch, stats);
         }},
        {"DeleteChannel", [](VoiceEndpoint& e, int ch) { return e.base->DeleteChannel(ch); }},
        {"SetLocalReceiverSockets",
         [](VoiceEndpoint& e, int ch) { return e.base->SetLocalReceiverSockets(ch, 3, 4); }},
        {"SetRecPayloadType",
         [](VoiceEndpoint& e, int ch) {
             return e.codec->SetRecPayloadType(ch, codecByName("SILK"));
         }},
        {"SetSendComfortNoisePayloadType",
         [](VoiceEndpoint& e, int ch) { return e.codec->SetSendComfortNoisePayloadType(ch, 97); }},
    };
}

// Before Init, CreateChannel fails, and every channel call on channel 0 reports not-initialised
// rather than a bad channel.
TEST(VoiceEngineErrors, ChannelCallsBeforeInitFailWithNotInitialised) {
    VoiceEndpoint side(manual());
    EXPECT_EQ(-1, side.base->CreateChannel());
    EXPECT_EQ(kVoeNotInitialised, side.base->LastError());
    for (auto& [name, call] : channelCalls()) {
        side.base->LastError();
        EXPECT_EQ(-1, call(side, 0)) << name;
        EXPECT_EQ(kVoeNotInitialised, side.base->LastError()) << name;
    }
}

TEST(VoiceEngineErrors, CallsOnAMissingChannelFailWithNoSuchChannel) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    int live = side.base->CreateChannel();
    ASSERT_EQ(0, live);
    // One past the only live channel, a negative number, and two larger numbers.
    for (int missing : {live + 1, -2, 31, 5000}) {
        for (auto& [name, call] : channelCalls()) {
            EXPECT_EQ(-1, call(side, missing)) << name << " on " << missing;
            EXPECT_EQ(kVoeChannelNotValid, side.base->LastError()) << name << " on " << missing;
        }
    }
    // A deleted channel is gone for good.
    ASSERT_EQ(0, side.base->DeleteChannel(live));
    EXPECT_EQ(-1, side.base->StartReceive(live));
    EXPECT_EQ(kVoeChannelNotValid, side.base->LastError());
}

TEST(VoiceEngineErrors, TerminateEndsTheChannelsAndInitStartsAfresh) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    ASSERT_EQ(0, side.base->CreateChannel());
    // After Terminate the engine reports not-initialised. After a new Init, the old channel 0
    // reports not-valid instead, because the channels did not survive.
    ASSERT_EQ(0, side.base->Terminate());
    EXPECT_EQ(-1, side.base->StartReceive(0));
    EXPECT_EQ(kVoeNotInitialised, side.base->LastError());
    ASSERT_EQ(0, side.init());
    EXPECT_EQ(-1, side.base->StartReceive(0));
    EXPECT_EQ(kVoeChannelNotValid, side.base->LastError());
}

// Between calls the engine has no channel: the device's clock sleeps (no 10 ms wake-ups)
// until a channel is made.
TEST(VoiceEngineIdle, TheDeviceClockSleepsWithoutAChannel) {
    FileAudioDevice::Options options = handDriven();
    options.pacing = Pacing::Unpaced;  // running, it would tick thousands of times a second
    VoiceEndpoint side(options);
    ASSERT_EQ(0, side.init());
    // Fifty milliseconds with no channel must pass without a single tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0u, side.device().ticks());
    const int channel = side.base->CreateChannel();
    ASSERT_GE(channel, 0);
    const auto start = std::chrono::steady_clock::now();
    // Polls every millisecond until 100 ticks have run. The 20-second bound keeps a stalled clock
    // from hanging the test.
    while (side.device().ticks() < 100 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(side.device().ticks(), 100u);
    ASSERT_EQ(0, side.base->DeleteChannel(channel));
}

// While every packet sent spans whole 20 ms, the clock takes two ticks per wake-up: one
// wake-up per packet instead of two. A 10 ms packet, or no sending at all, keeps one.
TEST(VoiceEngineIdle, TheClockWakesOncePerTwentyMillisecondPacket) {
    struct Case {
        const char* codec;
        int pacsize;
        int ticksPerWake;
    };
    // G729's 160 samples and PCMU at 160 are 20 ms at 8 kHz, and SILK's row value of 320 is 20 ms
    // at 16 kHz, so all three get 2 ticks per wake. PCMU at 80 is 10 ms and keeps 1.
    for (const Case& c :
         {Case{"G729", 0, 2}, Case{"PCMU", 160, 2}, Case{"PCMU", 80, 1}, Case{"SILK", 0, 2}}) {
        VoiceEndpoint a(handDriven());
        VoiceEndpoint b(handDriven());
        ASSERT_TRUE(openPair(a, b));
        a.sendTo(b);
        a.setCodec(codecByName(c.codec, c.pacsize));
        // A tick before start shows the step with a codec set but nothing being sent.
        a.pump(1);
        EXPECT_EQ(1, a.device().ticksPerWake()) << c.codec << ": not sending yet";
        a.start();
        a.pump(1);
        EXPECT_EQ(c.ticksPerWake, a.device().ticksPerWake()) << c.codec << " " << c.pacsize;
        // After stopping, one more tick must bring the step back to 1.
        ASSERT_EQ(0, a.base->StopSend(a.channel));
        a.pump(1);
        EXPECT_EQ(1, a.device().ticksPerWake()) << c.codec << ": sending stopped";
    }
}

// ---- SILK and payload length ----

struct ChannelWithCodec {
    // Constructed by its member initialiser before the constructor body runs Init and opens the
    // channel.
    VoiceEndpoint side{manual()};
    explicit ChannelWithCodec(const char* codec) {
        EXPECT_EQ(0, side.init());
        side.openChannel();
        side.setCodec(codecByName(codec));
    }
    int channel() const { return side.channel; }
};

TEST(VoiceSilkControls, BitRateIsSetOnlyForSilkAndInRange) {
    ChannelWithCodec silk("SILK");
    int rate = 0;
    ASSERT_EQ(0, silk.side.codec->GetSilkCodecBitrate(silk.channel(), rate));
    // The default rate is the SILK row's 16000.
    EXPECT_EQ(16000, rate);
    // 4000 and 100001 are refused, while 5000 and 100000, tested below, are accepted.
    EXPECT_EQ(-1, silk.side.codec->SetSilkCodecBitrate(silk.channel(), 4000));
    EXPECT_EQ(-1, silk.side.codec->SetSilkCodecBitrate(silk.channel(), 100001));
    ASSERT_EQ(0, silk.side.codec->GetSilkCodecBitrate(silk.channel(), rate));
    EXPECT_EQ(16000, rate) << "a refused rate leaves the rate";
    for (int accepted : {8000, 5000, 100000}) {
        ASSERT_EQ(0, silk.side.codec->SetSilkCodecBitrate(silk.channel(), accepted));
        ASSERT_EQ(0, silk.side.codec->GetSilkCodecBitrate(silk.channel(), rate));
        EXPECT_EQ(accepted, rate);
    }
    CodecInst send;
    ASSERT_EQ(0, silk.side.codec->GetSendCodec(silk.channel(), send));
    // The send codec's rate follows the last accepted bitrate.
    EXPECT_EQ(100000, send.rate);
    // The SILK encoder starts with 60 ms packets.
    int samples = 0;
    ASSERT_EQ(0, silk.side.codec->getPayloadLen(silk.channel(), samples));
    EXPECT_EQ(960, samples);

    ChannelWithCodec g729("G729");
    // On a non-SILK codec both setting and reading the bitrate fail with the rate error.
    EXPECT_EQ(-1, g729.side.codec->SetSilkCodecBitrate(g729.channel(), 8000));
    EXPECT_EQ(kVoeCodecRateError, g729.side.base->LastError());
    EXPECT_EQ(-1, g729.side.codec->GetSilkCodecBitrate(g729.channel(), rate));
    EXPECT_EQ(kVoeCodecRateError, g729.side.base->LastError());
}

// With a channel but no send codec, the SILK rate and payload length controls all fail.
TEST(VoiceSilkControls, WithoutASendCodecTheRateCannotBeRead) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    int channel = side.base->CreateChannel();
    int rate = 0;
    EXPECT_EQ(-1, side.codec->SetSilkCodecBitrate(channel, 8000));
    EXPECT_EQ(kVoeCodecRateError, side.base->LastError());
    EXPECT_EQ(-1, side.codec->GetSilkCodecBitrate(channel, rate));
    int samples = 0;
    EXPECT_EQ(-1, side.codec->setPayloadLen(channel, 320));
    EXPECT_EQ(-1, side.codec->getPayloadLen(channel, samples));
}

struct PayloadCase {
    const char* codec;
    int samples;
    bool accepted;
};

class VoicePayloadLength : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(VoicePayloadLength, IsCheckedAgainstTheSendCodec) {
    const PayloadCase& c = GetParam();
    ChannelWithCodec call(c.codec);
    int before = 0;
    // For PCMU the read fails even before any set; for SILK and G729 it succeeds.
    ASSERT_EQ(c.accepted || std::string(c.codec) != "PCMU" ? 0 : -1,
              call.side.codec->getPayloadLen(call.channel(), before));
    EXPECT_EQ(c.accepted ? 0 : -1, call.side.codec->setPayloadLen(call.channel(), c.samples));
    int after = 0;
    if (std::string(c.codec) == "PCMU") {
        EXPECT_EQ(-1, call.side.codec->getPayloadLen(call.channel(), after));
        return;
    }
    ASSERT_EQ(0, call.side.codec->getPayloadLen(call.channel(), after));
    // A refused length leaves the earlier one. For example, SILK at 900 still reads back 960.
    EXPECT_EQ(c.accepted ? c.samples : before, after);
}

// The accepted SILK lengths are 320, 640, 960 and 1600, all multiples of 320 (20 to 100 ms at 16
// kHz); 900 and 1920 are refused. For G729, 80 and 480 (10 and 60 ms at 8 kHz) pass, while 100 and
// 560 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoicePayloadLength,
    ::testing::Values(PayloadCase{"SILK", 960, true}, PayloadCase{"SILK", 320, true},
                      PayloadCase{"SILK", 640, true}, PayloadCase{"SILK", 1600, true},
                      PayloadCase{"SILK", 900, false}, PayloadCase{"SILK", 1920, false},
                      PayloadCase{"SILK", 0, false}, PayloadCase{"SILK", -320, false},
                      PayloadCase{"G729", 480, true}, PayloadCase{"G729", 80, true},
                      PayloadCase{"G729", 100, false}, PayloadCase{"G729", 560, false},
                      PayloadCase{"PCMU", 160, false}),
    [](const auto& info) {
        // Produces names such as "SILK_960" or "SILK_minus320", since a minus sign cannot appear
        // in a test name.
        return std::string(info.param.codec) + "_" + (info.param.samples < 0 ? "minus" : "") +
               std::to_string(std::abs(info.param.samples));
    });

// Binds a UDP socket on loopback with port 0, so the system picks the port, and reports that port
// through `port`.
int loopbackListener(int& port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    timeval wait{5, 0};  // a safety net only: the datagrams are already queued when read
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

TEST(VoicePayloadLength, SixtyMillisecondsOfG729AreSixFramesInOnePacket) {
    FileAudioDevice::Options o = manual();
    // A non-constant microphone signal: 1000 everywhere except every 7th sample, which is −3000.
    o.microphoneSamples.assign(16000, 1000);
    for (size_t i = 0; i < o.microphoneSamples.size(); i += 7) {
        o.microphoneSamples[i] = -3000;
    }
    VoiceEndpoint side(std::move(o));
    ASSERT_EQ(0, side.init());
    side.openChannel();
    int port = 0;
    int listener = loopbackListener(port);
    side.sendTo(port, port + 1);
    side.setCodec(codecByName("G729"));
    // 480 samples at 8 kHz is 60 ms, six 10-byte G.729 frames, so 60 bytes of payload.
    ASSERT_EQ(0, side.codec->setPayloadLen(side.channel, 480));
    side.start();
    // Twelve 10 ms ticks are 120 ms of audio, enough for two packets.
    side.pump(12);  // two packets of 60 ms
    for (int packet = 0; packet < 2; ++packet) {
        uint8_t buffer[256];
        ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
        // A 12-byte RTP header plus the 60-byte payload.
        ASSERT_EQ(12 + 60, n) << packet;
        // The low 7 bits of the second header byte are the payload type, and 18 is G729's.
        EXPECT_EQ(18, buffer[1] & 0x7f);
    }
    ::close(listener);
}

TEST(VoiceTelephoneEvents, GoOutWithTheChosenPayloadType) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    side.openChannel();
    int port = 0;
    int listener = loopbackListener(port);
    side.sendTo(port, port + 1);
    side.setCodec(codecByName("PCMA"));
    unsigned char type = 0;
    ASSERT_EQ(0, side.dtmf->GetSendTelephoneEventPayloadType(side.channel, type));
    // Before any change the send payload type for events is 101.
    EXPECT_EQ(101, type);
    ASSERT_EQ(0, side.dtmf->SetSendTelephoneEventPayloadType(side.channel, 106));
    ASSERT_EQ(0, side.dtmf->GetSendTelephoneEventPayloadType(side.channel, type));
    EXPECT_EQ(106, type);
    side.start();
    ASSERT_EQ(0, side.dtmf->SendTelephoneEvent(side.channel, 11, true, 160, 10));
    side.pump(1);
    uint8_t buffer[256];
    ssize_t n = ::recv(listener, buffer, sizeof buffer, 0);
    // The RFC 4733 payload is 4 bytes: event, E/R bits with a 6-bit volume, then a 16-bit
    // duration.
    ASSERT_EQ(12 + 4, n);
    EXPECT_EQ(0x80 | 106, buffer[1]) << "marker on the first packet of the event";
    EXPECT_EQ(11, buffer[12]);
    // The 6-bit volume field carries the last argument, 10.
    EXPECT_EQ(10, buffer[13] & 0x3f);
    ::close(listener);
}

// Events share the stream's timestamp base (RFC 4733 2.1): on a 16 kHz codec the payload
// type goes out at 16 kHz, set before the codec or after it, the kit's own or a dynamic one.
TEST(VoiceTelephoneEvents, FollowTheSendCodecsClockRate) {
    // 101 is the kit's default, and 97 is a dynamic type set by the test.
    for (const int type : {101, 97}) {
        const netphone::test::OrtpWarnings warnings;
        VoiceEndpoint side(manual());
        ASSERT_EQ(0, side.init());
        side.openChannel();
        int port = 0;
        int listener = loopbackListener(port);
        side.sendTo(port, port + 1);
        // The dynamic type is set before the send codec, covering the "before" order.
        if (type != 101) {
            ASSERT_EQ(0, side.dtmf->SetSendTelephoneEventPayloadType(
                             side.channel, static_cast<unsigned char>(type)));
        }
        side.setCodec(codecByName("SILK"));
        side.start();
        ASSERT_EQ(0, side.dtmf->SendTelephoneEvent(side.channel, 3, true, 160, 10));
        side.pump(1);
        uint8_t buffer[256];
        ASSERT_EQ(12 + 4, ::recv(listener, buffer, sizeof buffer, 0));
        EXPECT_EQ(0x80 | type, buffer[1]);
        EXPECT_EQ(3, buffer[12]);
        for (const std::string& line : warnings.lines())
            EXPECT_EQ(line.find("elephone"), std::string::npos) << type << ": " << line;
        ::close(listener);
    }
}

TEST(VoiceG729Frames, ATwoByteFrameDecodesToNoSamples) {
    G729Codec codec;
    std::vector<int16_t> out;
    const uint8_t sid[2] = {0x12, 0x34};
    // A two-byte frame is consumed but yields 0 samples and leaves the output empty.
    EXPECT_EQ(0, codec.decode(sid, sizeof sid, out));
    EXPECT_TRUE(out.empty());
    int16_t pcm[160] = {};
    uint8_t payload[20];
    // 160 samples are two 80-sample frames of 10 bytes each.
    ASSERT_EQ(20, codec.encode(pcm, 160, payload, sizeof payload));
    EXPECT_EQ(160, codec.decode(payload, 20, out));
    EXPECT_EQ(160u, out.size());
    // A speech frame followed by a silence descriptor gives just the frame.
    uint8_t mixed[12];
    std::memcpy(mixed, payload, 10);
    std::memcpy(mixed + 10, sid, 2);
    out.clear();
    // The 10-byte speech frame gives 80 samples, and the trailing 2-byte descriptor adds none.
    EXPECT_EQ(80, codec.decode(mixed, sizeof mixed, out));
}

TEST(VoiceG729Frames, EachChannelHasItsOwnCoder) {
    // The same input through two coders gives the same bits: no state is shared.
    std::vector<int16_t> pcm(800);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // A repeating ramp from −4000 to 3960.
        pcm[i] = static_cast<int16_t>(((i * 37) % 200) * 40 - 4000);
    }
    G729Codec first;
    G729Codec second;
    uint8_t a[100];
    uint8_t b[100];
    // 800 samples are ten frames of 10 bytes.
    ASSERT_EQ(100, first.encode(pcm.data(), pcm.size(), a, sizeof a));
    uint8_t other[100];
    ASSERT_EQ(100, first.encode(pcm.data(), pcm.size(), other, sizeof other));  // first moves on
    ASSERT_EQ(100, second.encode(pcm.data(), pcm.size(), b, sizeof b));
    // The second coder's first output equals the first coder's first output, so the extra call on
    // `first` changed nothing in `second`.
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

// ---- burst statistic ----

TEST(VoiceBurstStatistic, IsBurstsOverLostPacketsAndClearedOnRead) {
    BurstHistogram h;
    // An empty histogram gives 0 rather than dividing by zero.
    EXPECT_EQ(0.0, h.takeStatistic());
    h.addToCounter(0, 3);
    h.addToCounter(1, 1);
    // Four bursts (3 of length 1, 1 of length 2) over 3·1 + 1·2 = 5 lost packets give 0.8.
    EXPECT_DOUBLE_EQ(0.8, h.takeStatistic());
    EXPECT_EQ(0.0, h.takeStatistic()) << "the read cleared it";
    h.addBurst(5000);  // longer than the histogram: counted in the last counter
    // The last counter stands for length 999: one burst over 999 lost packets.
    EXPECT_DOUBLE_EQ(1.0 / 999.0, h.takeStatistic());
    h.addToCounter(999, 1);  // outside: ignored
    h.addToCounter(-1, 1);
    // Indexes 999 and −1 fall outside the counters and add nothing.
    EXPECT_EQ(0.0, h.takeStatistic());
}

// ---- short failure texts ----

struct FailureCase {
    const char* name;
    std::function<void(VoiceEndpoint&)> act;
    const char* text;
};

// Binds a loopback UDP socket and returns its port. The descriptor is left open in `fd` so the
// port stays taken until the caller closes it.
int occupiedPort(int& fd) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Each case makes one call fail and names the single terse line it must leave.
std::vector<FailureCase> failureCases() {
    return {
        {"BusyPort",
         [](VoiceEndpoint& e) {
             int fd = -1;
             int port = occupiedPort(fd);
             int ch = e.base->CreateChannel();
             EXPECT_EQ(-1, e.base->SetLocalReceiver(ch, port, kVoEDefault, "127.0.0.1"));
             ::close(fd);
         },
         "voice set local receive preparation fail:binding failed"},
        {"PortOfAnotherChannel",
         [](VoiceEndpoint& e) {
             int first = e.base->CreateChannel();
             EXPECT_EQ(0, e.base->SetLocalReceiver(first, 0, kVoEDefault, "127.0.0.1"));
             int port = 0;
             int rtcp = 0;
             char ip[64];
             EXPECT_EQ(0, e.base->GetLocalReceiver(first, port, rtcp, ip));
             // Not shared: a second socket on the port would split the first one's packets.
             EXPECT_EQ(-1, e.base->SetLocalReceiver(e.base->CreateChannel(), port, kVoEDefault,
                                                    "127.0.0.1"));
         },
         "voice set local receive preparation fail:binding failed"},
        {"LocalAddressNotAnAddress",
         [](VoiceEndpoint& e) {
             // A host name with a port is not a numeric address.
             EXPECT_EQ(-1, e.base->SetLocalReceiver(e.base->CreateChannel(), 0, kVoEDefault,
                                                    "localhost:1"));
         },
         "voice set local receive preparation fail:invalid IP address"},
        {"LocalPortOutOfRange",
         [](VoiceEndpoint& e) {
             // 70000 is above the largest UDP port, 65535.
             EXPECT_EQ(-1, e.base->SetLocalReceiver(e.base->CreateChannel(), 70000));
         },
         "voice set local receive preparation fail:invalid port"},
        {"SocketsNotBound",
         [](VoiceEndpoint& e) {
             // A socket that was never bound, paired with a bound RTCP socket.
             const int unbound = ::socket(AF_INET, SOCK_DGRAM, 0);
             int fd = -1;
             occupiedPort(fd);
             const int ch = e.base->CreateChannel();
             EXPECT_EQ(-1, e.base->SetLocalReceiverSockets(ch, unbound, fd));
             ::close(unbound);
             ::close(fd);
         },
         "voice set local receive preparation fail:invalid socket"},
        {"DestinationNotAnAddress",
         [](VoiceEndpoint& e) {
             // 300 does not fit in one octet of a dotted address.
             EXPECT_EQ(-1, e.base->SetSendDestination(e.base->CreateChannel(), 4000, "10.0.0.300"));
         },
         "voice set send destination preparation fail:invalid IP address [10.0.0.300]"},
        {"ReceiveWithoutSocket",
         [](VoiceEndpoint& e) { EXPECT_EQ(-1, e.base->StartReceive(e.base->CreateChannel())); },
         "voice start receive preparation fail:Failed to StartReceiving, no socket initialized"},
        {"UnknownCodec",
         [](VoiceEndpoint& e) {
             CodecInst c = codecByName("G729");
             // Renamed to a codec the table does not have.
             std::strcpy(c.plname, "G723");
             EXPECT_EQ(-1, e.codec->SetSendCodec(e.base->CreateChannel(), c));
         },
         "voice set send codec fail:invalid codec and Engine do not support"},
        {"ComfortNoiseIsNoSendCodec",
         [](VoiceEndpoint& e) {
             // The table has comfort noise rows, but none can be a send codec.
             EXPECT_EQ(-1, e.codec->SetSendCodec(e.base->CreateChannel(), codecByName("CN")));
         },
         "voice set send codec fail:invalid codec and Engine do not support"},
        {"PacketSizeNotInTheRow",
         [](VoiceEndpoint& e) {
             // 960 is not among the SILK row's sizes 160, 320, 480 and 640.
             EXPECT_EQ(-1,
                       e.codec->SetSendCodec(e.base->CreateChannel(), codecByName("SILK", 960)));
         },
         "voice set send codec fail:failed to set audio packet size"},
        {"PayloadTypeOutOfRange",
         [](VoiceEndpoint& e) {
             CodecInst c = codecByName("PCMA");
             // 200 does not fit RTP's 7-bit payload type.
             c.pltype = 200;
             EXPECT_EQ(-1, e.codec->SetSendCodec(e.base->CreateChannel(), c));
         },
         "voice set send codec fail:failed to register codec to RTP/RTCP module"},
        {"SendWithoutCodec",
         [](VoiceEndpoint& e) {
             int ch = e.base->CreateChannel();
             EXPECT_EQ(0, e.base->SetLocalReceiver(ch, 0, kVoEDefault, "127.0.0.1"));
             EXPECT_EQ(0, e.base->SetSendDestination(ch, 4000, "127.0.0.1"));
             // Receiver and destination are set, but no send codec was chosen.
             EXPECT_EQ(-1, e.base->StartSend(ch));
         },
         "voice start send preparation fail:RTP/RTCP failed to start sending"},
        {"TelephoneEventPayloadTypeUnknown",
         [](VoiceEndpoint& e) {
             // 50 is not a type the engine accepts for sending events.
             EXPECT_EQ(-1, e.dtmf->SetSendTelephoneEventPayloadType(e.base->CreateChannel(), 50));
         },
         "voice set send telephone dtmf fail:failed to register send payload type, engine do not "
         "support"},
    };
}

// A channel on sockets its caller bound reports their ports, and leaves them bound to the
// caller after it is gone.
TEST(VoiceLocalSockets, AChannelWorksOnCopiesOfTheCallersBoundSockets) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    int rtp = -1;
    int rtcp = -1;
    // Two sockets the test bound itself on loopback.
    const int rtpPort = occupiedPort(rtp);
    const int rtcpPort = occupiedPort(rtcp);
    const int ch = side.base->CreateChannel();
    ASSERT_EQ(0, side.base->SetLocalReceiverSockets(ch, rtp, rtcp));
    int port = 0;
    int rtcpReported = 0;
    char ip[64] = {};
    ASSERT_EQ(0, side.base->GetLocalReceiver(ch, port, rtcpReported, ip));
    EXPECT_EQ(port, rtpPort);
    EXPECT_EQ(rtcpReported, rtcpPort);
    EXPECT_STREQ(ip, "127.0.0.1");
    ASSERT_EQ(0, side.base->DeleteChannel(ch));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // After the channel is deleted, the caller's socket is still open and bound to the same port.
    ASSERT_EQ(0, ::getsockname(rtp, reinterpret_cast<sockaddr*>(&address), &length));
    EXPECT_EQ(ntohs(address.sin_port), rtpPort) << "the caller's socket was closed";
    // No descriptor is no socket.
    EXPECT_EQ(-1, side.base->SetLocalReceiverSockets(side.base->CreateChannel(), rtp, -1));
    ::close(rtp);
    ::close(rtcp);
}

// Numbers out of the 7 bits of an RTP header are refused.
TEST(VoicePayloadBindings, NumbersOutsideRtpsRangeAreRefused) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    const int ch = side.base->CreateChannel();
    // One number below the 7-bit range and two above it.
    for (const int number : {-1, 128, 200}) {
        CodecInst silk = codecByName("SILK");
        silk.pltype = number;
        EXPECT_EQ(-1, side.codec->SetRecPayloadType(ch, silk)) << number;
        EXPECT_EQ(kVoeInvalidPltype, side.base->LastError()) << number;
    }
    EXPECT_EQ(-1, side.codec->SetSendComfortNoisePayloadType(ch, 128));
    // −1 is accepted for comfort noise while 128 is refused.
    EXPECT_EQ(0, side.codec->SetSendComfortNoisePayloadType(ch, -1));
}

TEST(VoiceFailureTexts, EachFailureLeavesItsShortText) {
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and endpoint per case, so each case sees exactly its own line.
        TraceRecorder traces;
        VoiceEndpoint side(manual());
        ASSERT_EQ(0, side.init());
        c.act(side);
        EXPECT_EQ(std::vector<std::string>{c.text}, traces.terseLines());
    }
}

TEST(VoiceFailureTexts, ADeviceThatFailsOrWillNotStartStopsPlayoutAndSending) {
    // The devices exist and Init succeeds, but starting recording and playout fails.
    DeviceFailures wontStart;
    wontStart.startRecording = true;
    wontStart.startPlayout = true;
    const struct {
        const char* name;
        DeviceFailures failures;
        int init;  // Init's result: 2 when the microphone and the speaker failed
        const char* playoutText;
    } cases[] = {
        {"failed", {false, true, true}, 2, "start play out fail:failed to initialize playout"},
        {"will not start", wontStart, 0, "start play out fail:failed to start playout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceRecorder traces;
        VoiceEndpoint side(manual(c.failures));
        ASSERT_EQ(c.init, side.init());
        side.openChannel();
        side.sendTo(4000, 4001);
        side.setCodec(codecByName("G729"));
        // Playout fails with its own error and send with the recording error, and the texts are
        // expected in call order.
        EXPECT_EQ(-1, side.base->StartPlayout(side.channel));
        EXPECT_EQ(kVoeCannotStartPlayout, side.base->LastError());
        EXPECT_EQ(-1, side.base->StartSend(side.channel));
        EXPECT_EQ(kVoeCannotStartRecording, side.base->LastError());
        EXPECT_EQ((std::vector<std::string>{
                      c.playoutText, "voice start send preparation fail:failed to start recording"}),
                  traces.terseLines());
        // Receiving does not need the device.
        EXPECT_EQ(0, side.base->StartReceive(side.channel));
    }
}

// While it lives, the process can open no further descriptor.
class NoFreeDescriptors {
public:
    // Opening /dev/null yields the lowest free descriptor number. Setting the soft limit to that
    // number leaves every lower number in use and forbids any higher one. For example, with 0 to 9
    // open the limit becomes 10, and the next open fails.
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int lowestFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    // Restores the limit saved at construction.
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST(VoiceFailureTexts, WithoutFreeDescriptorsTheSocketTextsAppear) {
    TraceRecorder traces;
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    int receiver = side.base->CreateChannel();
    int sender = side.base->CreateChannel();
    // The same calls once with descriptors to spare: a sanitizer's first check of a type
    // needs to read the process's memory map, which it could not do inside the limit.
    int warm = side.base->CreateChannel();
    ASSERT_EQ(0, side.base->SetLocalReceiver(warm, 0, kVoEDefault, "127.0.0.1"));
    ASSERT_EQ(0, side.base->SetSendDestination(warm, 4000, "127.0.0.1"));
    int local = 0;
    int destination = 0;
    {
        NoFreeDescriptors limit;
        local = side.base->SetLocalReceiver(receiver, 0, kVoEDefault, "127.0.0.1");
        destination = side.base->SetSendDestination(sender, 4000, "127.0.0.1");
    }
    EXPECT_EQ(-1, local);
    EXPECT_EQ(-1, destination);
    // Only these two lines appear, because the warm-up calls succeeded and left no text.
    EXPECT_EQ(
        (std::vector<std::string>{"voice set local receive preparation fail:invalid socket",
                                  "voice set send destination preparation fail:invalid socket"}),
        traces.terseLines());
    // With descriptors back, both work.
    EXPECT_EQ(0, side.base->SetLocalReceiver(receiver, 0, kVoEDefault, "127.0.0.1"));
    EXPECT_EQ(0, side.base->SetSendDestination(sender, 4000, "127.0.0.1"));
}

TEST(VoiceFailureTexts, TerseLinesPassOnlyWhenTheFilterLetsThemThrough) {
    TraceRecorder traces;
    // With only errors allowed, the terse failure text is suppressed; once terse lines are
    // allowed, the same failure leaves one line.
    VoiceEngine::SetTraceFilter(kTraceError);
    VoiceEngine* engine = VoiceEngine::Create();
    VoECodec* codec = VoECodec::GetInterface(engine);
    CodecInst c;
    EXPECT_EQ(-1, codec->GetCodec(10, c));
    EXPECT_TRUE(traces.terseLines().empty());
    VoiceEngine::SetTraceFilter(kTraceTerseInfo);
    EXPECT_EQ(-1, codec->GetCodec(10, c));
    EXPECT_EQ(1u, traces.terseLines().size());
    codec->Release();
    VoiceEngine::Delete(engine);
}

// ---- failed sends ----

class ErrorLines : public TraceCallback {
public:
    // Keeps only error-level lines.
    void Print(int level, const char* message, int length) override {
        if (level == kTraceError) {
            lines.emplace_back(message, static_cast<size_t>(length));
        }
    }
    std::vector<std::string> lines;
};

TEST(VoiceFailedSends, EachRefusedSendIsCountedAndTracedAndADestroyedSocketResetsTheCount) {
    ErrorLines errors;
    // Replaces the filter and callback for this test; `resetForTests` at the end undoes both.
    Trace::setFilter(kTraceError);
    Trace::setCallback(&errors);
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    side.openChannel();
    // The loopback broadcast address: the system refuses to send there without SO_BROADCAST,
    // and nothing leaves the machine.
    ASSERT_EQ(0, side.base->SetSendDestination(side.channel, 4000, "127.255.255.255"));
    // The count is read through the class, not a channel, so it is cleared first to keep earlier
    // tests' failures out of it.
    VoENetwork::ResetFailedSendCount();
    const uint8_t data[21] = {0x80, 0x0D};
    int sent = 99;
    for (int i = 0; i < 3; ++i) {
        // Each refused send returns −1 and resets `sent` from 99 to 0.
        EXPECT_EQ(-1, side.network->SendUDPPacket(side.channel, data, sizeof data, sent));
        EXPECT_EQ(0, sent);
    }
    EXPECT_EQ(3u, VoENetwork::FailedSendCount());
    bool traced = false;
    for (const std::string& line : errors.lines) {
        traced = traced || line.find("UdpSocketPosix::SendTo() error: ") != std::string::npos;
    }
    EXPECT_TRUE(traced);
    ASSERT_EQ(0, side.base->DeleteChannel(side.channel));
    // Deleting the channel destroys its socket, which brings the count back to 0.
    EXPECT_EQ(0u, VoENetwork::FailedSendCount());
    Trace::resetForTests();
}

TEST(VoiceFailedSends, RawDatagramsNeedADestinationAndASize) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    int channel = side.base->CreateChannel();
    const uint8_t data[21] = {};
    int sent = 0;
    // There is no socket before SetLocalReceiver, so the socket error comes first.
    EXPECT_EQ(-1, side.network->SendUDPPacket(channel, data, sizeof data, sent));
    EXPECT_EQ(kVoeSocketError, side.base->LastError());
    ASSERT_EQ(0, side.base->SetLocalReceiver(channel, 0, kVoEDefault, "127.0.0.1"));
    EXPECT_EQ(-1, side.network->SendUDPPacket(channel, data, sizeof data, sent));
    EXPECT_EQ(kVoeDestinationNotSet, side.base->LastError());
    // No destination is set, yet null data reports an invalid argument, so the data check comes
    // before the destination check.
    EXPECT_EQ(-1, side.network->SendUDPPacket(channel, nullptr, 21, sent));
    EXPECT_EQ(kVoeInvalidArgument, side.base->LastError());
}

// ---- trace facility ----

class AllLines : public TraceCallback {
public:
    // Keeps every line with its level.
    void Print(int level, const char* message, int length) override {
        lines.emplace_back(level, std::string(message, static_cast<size_t>(length)));
    }
    std::vector<std::pair<int, std::string>> lines;
};

TEST(VoiceTrace, TheFilterDecidesWhatReachesTheFileAndTheCallback) {
    // The process id in the name keeps parallel runs from sharing a file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("voice-trace-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    AllLines callback;
    ASSERT_EQ(0, VoiceEngine::SetTraceFile(file.c_str()));
    ASSERT_EQ(0, VoiceEngine::SetTraceFilter(kTraceError | kTraceTerseInfo));
    ASSERT_EQ(0, VoiceEngine::SetTraceCallback(&callback));
    Trace::add(kTraceError, 33, 0, "webrtc SetMicVolume failed %d", 7);
    // Info level is not in the filter, so it reaches neither the file nor the callback.
    Trace::add(kTraceInfo, 33, 0, "not wanted");
    Trace::addText(kTraceTerseInfo, 33, 0, "start play out fail:failed to start playout");
    ASSERT_EQ(0, VoiceEngine::SetTraceFile(""));
    // After the file is closed by the empty name, the callback still gets lines and the file does
    // not.
    Trace::add(kTraceError, 33, 0, "after the file closed");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {kTraceError, "webrtc SetMicVolume failed 7"},
                  {kTraceTerseInfo, "start play out fail:failed to start playout"},
                  {kTraceError, "after the file closed"}}),
              callback.lines);
    std::string text;
    {
        std::FILE* f = std::fopen(file.c_str(), "r");
        ASSERT_NE(nullptr, f);
        // A single read of at most 4096 bytes, which is enough for the few lines written here.
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        text.assign(buffer, n);
    }
    EXPECT_NE(std::string::npos, text.find("webrtc SetMicVolume failed 7"));
    EXPECT_NE(std::string::npos, text.find("start play out fail:failed to start playout"));
    EXPECT_EQ(std::string::npos, text.find("not wanted"));
    EXPECT_EQ(std::string::npos, text.find("after the file closed"));
    // A path in a directory that does not exist cannot be opened.
    EXPECT_EQ(-1, VoiceEngine::SetTraceFile("/nonexistent-dir/trace.txt"));
    Trace::resetForTests();
    std::filesystem::remove(file);
}

// ---- volumes ----

TEST(VoiceVolume, VolumesAreZeroTo255AndReachTheDevice) {
    VoiceEndpoint side(manual());
    ASSERT_EQ(0, side.init());
    unsigned volume = 0;
    EXPECT_EQ(-1, side.volume->SetSpeakerVolume(256));
    EXPECT_EQ(-1, side.volume->SetMicVolume(1000));
    ASSERT_EQ(0, side.volume->SetSpeakerVolume(100));
    ASSERT_EQ(0, side.volume->GetSpeakerVolume(volume));
    EXPECT_EQ(100u, volume);
    EXPECT_EQ(100u, side.device().speakerVolume());
    ASSERT_EQ(0, side.volume->SetMicVolume(0));
    ASSERT_EQ(0, side.volume->GetMicVolume(volume));
    EXPECT_EQ(0u, volume);
    EXPECT_EQ(0u, side.device().microphoneVolume());

    // Each control reaches its own side of the device, and 255 is still in range.
    ASSERT_EQ(0, side.volume->SetMicVolume(37));
    ASSERT_EQ(0, side.volume->GetMicVolume(volume));
    EXPECT_EQ(37u, volume);
    EXPECT_EQ(37u, side.device().microphoneVolume());
    EXPECT_EQ(100u, side.device().speakerVolume());
    ASSERT_EQ(0, side.volume->SetSpeakerVolume(255));
    EXPECT_EQ(255u, side.device().speakerVolume());
    EXPECT_EQ(37u, side.device().microphoneVolume());
    EXPECT_EQ(-1, side.volume->SetMicVolume(256));
    EXPECT_EQ(37u, side.device().microphoneVolume()) << "a refused volume changes nothing";
}

TEST(VoiceVolume, DeviceCallsRacingTerminateNeverTouchAFreedDevice) {
    // Init without a device then builds a manual-paced null device for the engine.
    AudioDeviceFactory::setMaker([] { return std::make_unique<NullAudioDevice>(Pacing::Manual); });
    VoiceEngine* engine = VoiceEngine::Create();
    VoEBase* base = VoEBase::GetInterface(engine);
    VoEVolumeControl* volume = VoEVolumeControl::GetInterface(engine);
    VoEHardware* hardware = VoEHardware::GetInterface(engine);
    // Twenty rounds of volume and hardware calls on another thread while the main thread
    // terminates the engine. Nothing else is checked, so the test fails only through a crash or a
    // sanitizer report.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(0, base->Init());  // the engine's own device, freed by Terminate
        std::atomic<bool> stop{false};
        std::thread caller([&] {
            while (!stop.load()) {
                volume->SetSpeakerVolume(100);
                hardware->SetLoudspeakerStatus(true);
                int devices = 0;
                hardware->GetNumOfPlayoutDevices(devices);
            }
        });
        base->Terminate();
        stop = true;
        caller.join();
    }
    // Clears the maker so later tests get the default device.
    AudioDeviceFactory::setMaker(nullptr);
    for (VoEInterfaceBase* i : std::initializer_list<VoEInterfaceBase*>{base, volume, hardware}) {
        i->Release();
    }
    VoiceEngine::Delete(engine);
}

// ---- PCM mixing ----

class VoiceMixPcm : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name combines the process id and the test name, so each test has its own.
        dir_ = std::filesystem::temp_directory_path() /
               ("voice-mix-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        engine_ = VoiceEngine::Create();
        file_ = VoEFile::GetInterface(engine_);
    }
    void TearDown() override {
        file_->Release();
        VoiceEngine::Delete(engine_);
        std::filesystem::remove_all(dir_);
    }
    std::string write(const char* name, const std::vector<int16_t>& samples) {
        std::string path = (dir_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // Raw headerless int16 samples in the host's byte order.
        std::fwrite(samples.data(), sizeof(int16_t), samples.size(), f);
        std::fclose(f);
        return path;
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    VoiceEngine* engine_ = nullptr;
    VoEFile* file_ = nullptr;
};

TEST_F(VoiceMixPcm, MixesTenMillisecondsAtATimeUntilEitherInputEnds) {
    // 530 samples make three 160-sample blocks plus 50.
    std::vector<int16_t> first(480 + 50, 1000);  // three blocks and a partial one
    std::vector<int16_t> second(800, 30000);
    second[0] = -200;
    std::string a = write("a.pcm", first);
    std::string b = write("b.pcm", second);
    ASSERT_EQ(0, file_->MixPCMToWAV(a.c_str(), b.c_str(), path("out.wav").c_str()));
    SF_INFO info{};
    SNDFILE* out = sf_open(path("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, out);
    // The output is 16 kHz mono 16-bit WAV, although the raw inputs carry no rate.
    EXPECT_EQ(16000, info.samplerate);
    EXPECT_EQ(1, info.channels);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, info.format);
    std::vector<int16_t> mixed(static_cast<size_t>(info.frames));
    sf_readf_short(out, mixed.data(), info.frames);
    sf_close(out);
    // Only three whole blocks are mixed: the first input runs out inside the fourth, and its 50
    // leftover samples are dropped.
    ASSERT_EQ(480u, mixed.size());
    // −200 + 1000 gives 800, and 30000 + 1000 gives 31000.
    EXPECT_EQ(800, mixed[0]);
    EXPECT_EQ(31000, mixed[1]);
    EXPECT_EQ(31000, mixed[479]);
}

TEST_F(VoiceMixPcm, SumsAreClippedNotWrapped) {
    std::string a = write("a.pcm", std::vector<int16_t>(160, 30000));
    std::string b = write("b.pcm", std::vector<int16_t>(160, 30000));
    std::string c = write("c.pcm", std::vector<int16_t>(160, -30000));
    ASSERT_EQ(0, file_->MixPCMToWAV(a.c_str(), b.c_str(), path("up.wav").c_str()));
    ASSERT_EQ(0, file_->MixPCMToWAV(c.c_str(), c.c_str(), path("down.wav").c_str()));
    // 30000 + 30000 clips to 32767, and the file mixed with itself, −30000 twice, clips to −32768.
    for (auto [name, expected] : {std::pair{"up.wav", 32767}, std::pair{"down.wav", -32768}}) {
        SF_INFO info{};
        SNDFILE* out = sf_open(path(name).c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, out);
        std::vector<int16_t> mixed(160);
        EXPECT_EQ(160, sf_readf_short(out, mixed.data(), 160));
        sf_close(out);
        EXPECT_EQ(expected, mixed[17]) << name;
    }
}

TEST_F(VoiceMixPcm, AFileThatCannotBeOpenedFails) {
    std::string a = write("a.pcm", std::vector<int16_t>(160, 1));
    // A missing input, an output in a directory that does not exist, and a null path each give −1.
    EXPECT_EQ(-1,
              file_->MixPCMToWAV(a.c_str(), path("missing.pcm").c_str(), path("out.wav").c_str()));
    EXPECT_EQ(-1, file_->MixPCMToWAV(a.c_str(), a.c_str(), path("no/such/dir/out.wav").c_str()));
    EXPECT_EQ(-1, file_->MixPCMToWAV(nullptr, a.c_str(), path("out.wav").c_str()));
}

}  // namespace
}  // namespace voice::test
