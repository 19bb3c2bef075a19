// The Conductor over the real voice-engine kit: single instance, start results, the
// microphone-failure probes, configuration per call, events from the kit, the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/voice/VoEAudioProcessing.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoiceErrors.h"
#include "tests/voip/media/ConductorTestKit.h"
#include "voip/media/ConductorRules.h"

namespace qx_media_engine::test {
namespace {

// Counts release-hook calls, so the test can see the hook runs only once the last reference is
// gone and not again on an extra Release.
std::atomic<int> gReleaseHookCalls{0};
void countReleaseHook() { gReleaseHookCalls.fetch_add(1); }

TEST_F(ConductorTest, InstanceIsCountedAndTornDownAtTheLastRelease) {
    gReleaseHookCalls = 0;
    Conductor::SetReleaseHook(&countReleaseHook);
    EXPECT_EQ(MediaEngineStateNone, Conductor::GetState());
    Conductor* first = Conductor::Instance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(MediaEngineStateReady, Conductor::GetState());
    EXPECT_EQ(0, first->InitState());
    EXPECT_EQ(first, Conductor::Instance());

    // Instance was called twice above, so the count is 2. This Release leaves 1 and keeps the
    // engine Ready; only the next one, reaching 0, tears it down and runs the hook.
    EXPECT_EQ(1, Conductor::Release());
    EXPECT_EQ(MediaEngineStateReady, Conductor::GetState());
    EXPECT_EQ(0, gReleaseHookCalls.load());
    EXPECT_EQ(0, Conductor::Release());
    EXPECT_EQ(MediaEngineStateNone, Conductor::GetState());
    EXPECT_EQ(1, gReleaseHookCalls.load());
    EXPECT_EQ(0, Conductor::Release());  // nothing left to release
    EXPECT_EQ(1, gReleaseHookCalls.load());

    // A new instance brings a new kit up.
    Conductor* again = Conductor::Instance();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(MediaEngineStateReady, Conductor::GetState());
    // The new instance has its own kit engine, and one Release brings the count straight back to
    // 0.
    EXPECT_NE(nullptr, again->KitEngine());
    EXPECT_EQ(0, Conductor::Release());
}

TEST_F(ConductorTest, NoInstanceWhenTheKitHasNoUsableDevice) {
    // With device initialization failing, Instance returns null, the state stays None and Release
    // has nothing to count down.
    deviceOptions.failures.init = true;
    EXPECT_EQ(nullptr, Conductor::Instance());
    EXPECT_EQ(MediaEngineStateNone, Conductor::GetState());
    EXPECT_EQ(0, Conductor::Release());
}

TEST_F(ConductorTest, MicrophoneFailureSendsExactlyOneHundredProbes) {
    deviceOptions.failures.microphone = true;
    UdpSink remote;
    Conductor& c = conductor();
    // InitState is 2 with the microphone failed, 4 with the speaker failed and 0 when every device
    // came up; the call starts in each case.
    EXPECT_EQ(2, c.InitState());
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", remote.port()));
    EXPECT_EQ(MediaEngineStateInCall, Conductor::GetState());
    EXPECT_TRUE(c.UplinkFailFlags() & UplinkFailMicrophone);
    EXPECT_TRUE(events.contains(MediaEventNotice, MediaNoticeAlert,
                                "audio device fail:audio device initialization fail"));
    int probes = 0;
    // Waits up to 2 s for each of the first 100 probes, then only 200 ms, so the loop ends soon
    // after no 101st arrives. Every datagram must equal the probe byte for byte.
    while (auto datagram = remote.receive(std::chrono::milliseconds(probes < 100 ? 2000 : 200))) {
        ASSERT_EQ(std::vector<std::uint8_t>(kComfortNoiseProbe.begin(), kComfortNoiseProbe.end()),
                  *datagram);
        ++probes;
    }
    EXPECT_EQ(100, probes);
}

TEST_F(ConductorTest, MicrophoneFailureSendsNoProbesToAFarEndThatHolds) {
    deviceOptions.failures.microphone = true;
    UdpSink remote;
    Conductor& c = conductor();
    CallMediaOptions options;
    // An inactive direction means the far end takes no audio, so nothing is sent in place of the
    // failed microphone.
    options.direction = MediaDirectionInactive;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", remote.port(), options));
    EXPECT_FALSE(remote.receive(std::chrono::milliseconds(200)).has_value());
}

TEST_F(ConductorTest, SpeakerFailureSendsNoProbes) {
    deviceOptions.failures.speaker = true;
    UdpSink remote;
    Conductor& c = conductor();
    EXPECT_EQ(4, c.InitState());
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", remote.port()));
    // A failed speaker leaves the uplink alone: no uplink flag, no microphone notice and no
    // probes.
    EXPECT_EQ(0u, c.UplinkFailFlags());
    EXPECT_FALSE(events.contains(MediaEventNotice, MediaNoticeAlert,
                                 "audio device fail:audio device initialization fail"));
    EXPECT_FALSE(remote.receive(std::chrono::milliseconds(200)).has_value());
}

TEST_F(ConductorTest, UnknownPayloadTypeGivesMinusOneAndLeavesNoChannel) {
    Conductor& c = conductor();
    // Payload type 77 is not in the codec table, so StartCall fails before any channel exists and
    // the engine stays Ready. A following start with a known type still works.
    EXPECT_EQ(-1, c.StartCall(77, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(-1, c.AudioChannelId());
    EXPECT_EQ(MediaEngineStateReady, Conductor::GetState());
    EXPECT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_GE(c.AudioChannelId(), 0);
}

TEST_F(ConductorTest, ATakenPortGivesMinusOneAndTheNextStartStillWorks) {
    const int port = freeUdpPortPair();
    // Binds the chosen port on every interface so that the Conductor's own receive socket on it
    // cannot bind.
    const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(0, ::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr));

    Conductor& c = conductor();
    EXPECT_EQ(-1, c.StartCall(18, port, "127.0.0.1", nowhere.port()));
    EXPECT_EQ(-1, c.AudioChannelId());
    EXPECT_NE(MediaEngineStateInCall, Conductor::GetState());
    // The failure is kept as a downlink flag and reported with the kit's bind text after the
    // summary.
    EXPECT_TRUE(c.DownlinkFailFlags() & DownlinkFailLocalReceiver);
    EXPECT_TRUE(events.contains(MediaEventNotice, MediaNoticeAlert,
                                "voice set local receive preparation fail:binding failed"));
    ::close(taken);

    // Once the port is free the next call starts, and its downlink flags begin at zero rather than
    // keeping the last call's failure.
    EXPECT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(MediaEngineStateInCall, Conductor::GetState());
    EXPECT_EQ(0u, c.DownlinkFailFlags());
}

// A microphone that came up but will not start recording leaves the call unable to send:
// that is no started call, and no channel stays behind.
TEST_F(ConductorTest, SendThatCannotStartGivesMinusOneAndLeavesNoChannel) {
    deviceOptions.failures.startRecording = true;
    Conductor& c = conductor();
    EXPECT_EQ(-1, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(-1, c.AudioChannelId());
    EXPECT_NE(MediaEngineStateInCall, Conductor::GetState());
    EXPECT_TRUE(c.UplinkFailFlags() & UplinkFailStartSend);
    EXPECT_FALSE(c.UplinkFailFlags() & UplinkFailMicrophone);
    // InitState stays 0 because the device itself came up; only starting the send failed.
    EXPECT_EQ(0, c.InitState());
}

TEST_F(ConductorTest, StartWhileInACallChangesNothing) {
    Conductor& c = conductor();
    ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    const int channel = c.AudioChannelId();
    // A second StartCall during a call returns 0 but keeps the SILK channel and its settings. A
    // G.729 call would have enabled receive noise suppression, as the configuration test below
    // shows.
    EXPECT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(channel, c.AudioChannelId());
    VQEConfig vqe;
    c.GetConfig(nullptr, &vqe, nullptr);
    EXPECT_EQ(0, vqe.bRxNsEnable);  // still the SILK call's settings
}

TEST_F(ConductorTest, StopWithoutACallStillStops) {
    Conductor& c = conductor();
    // StopCall returns 0 and moves to Stopped even with no call running.
    EXPECT_EQ(0, c.StopCall());
    EXPECT_EQ(MediaEngineStateStopped, Conductor::GetState());
}

struct ReceiveProcessing {
    bool ns = false;
    bool agc = false;
};

// Reads the kit's receive-side noise suppression and gain control switches for the current
// channel. The modes are read and dropped, and the interface is released each time.
ReceiveProcessing receiveProcessingOf(Conductor& c) {
    voice::VoEAudioProcessing* apm = voice::VoEAudioProcessing::GetInterface(c.KitEngine());
    ReceiveProcessing out;
    voice::NsModes ns;
    voice::AgcModes agc;
    EXPECT_EQ(0, apm->GetRxNsStatus(c.AudioChannelId(), out.ns, ns));
    EXPECT_EQ(0, apm->GetRxAgcStatus(c.AudioChannelId(), out.agc, agc));
    apm->Release();
    return out;
}

int timeoutOf(Conductor& c) {
    voice::VoENetwork* network = voice::VoENetwork::GetInterface(c.KitEngine());
    bool enabled = false;
    int seconds = 0;
    EXPECT_EQ(0, network->GetPacketTimeoutNotification(c.AudioChannelId(), enabled, seconds));
    network->Release();
    // A disabled notification reports 0, so 0 here means no timeout.
    return enabled ? seconds : 0;
}

TEST_F(ConductorTest, EveryCallsChannelGetsTheConfiguration) {
    Conductor& c = conductor();
    // SILK: no receive-side suppression or gain control; the others get both.
    ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    ReceiveProcessing silk = receiveProcessingOf(c);
    EXPECT_FALSE(silk.ns);
    EXPECT_FALSE(silk.agc);
    // A SILK call given no RTP settings gets a 20 s timeout. Nothing is left dirty, because the
    // start applied every group.
    EXPECT_EQ(20, timeoutOf(c));
    EXPECT_EQ(0u, c.ConfigDirty());

    RtpConfig rtp;
    rtp.uiRtpTimeout = 7;
    c.SetConfig(nullptr, nullptr, &rtp);
    // Only the RTP group was passed, so only its dirty bit is set; the null pointers leave the
    // other groups unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(MediaConfigDirtyRtp), c.ConfigDirty());
    workerTick();  // the worker applies it to the running call
    EXPECT_EQ(7, timeoutOf(c));
    EXPECT_EQ(0u, c.StopCall());

    // The second call's new channel gets every group again.
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    ReceiveProcessing g729 = receiveProcessingOf(c);
    EXPECT_TRUE(g729.ns);
    EXPECT_TRUE(g729.agc);
    // The 7 s set during the last call is kept and applied to the new channel.
    EXPECT_EQ(7, timeoutOf(c));
    VQEConfig vqe;
    c.GetConfig(nullptr, &vqe, nullptr);
    EXPECT_EQ(1, vqe.bRxNsEnable);
    EXPECT_EQ(1, vqe.bRxAgcEnable);
}

struct SendSettings {
    int rate = 0;
    int payload = 0;
};

// Reads the SILK send bitrate and the payload length from the kit for the current channel.
SendSettings sendSettingsOf(Conductor& c) {
    voice::VoECodec* codec = voice::VoECodec::GetInterface(c.KitEngine());
    SendSettings out;
    EXPECT_EQ(0, codec->GetSilkCodecBitrate(c.AudioChannelId(), out.rate));
    EXPECT_EQ(0, codec->getPayloadLen(c.AudioChannelId(), out.payload));
    codec->Release();
    return out;
}

TEST_F(ConductorTest, TheWorkerRaisesTheSilkRateWithoutLoss) {
    Conductor& c = conductor();
    ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    voice::VoECodec* codec = voice::VoECodec::GetInterface(c.KitEngine());
    // Sets a low rate through the kit directly, leaving the adaptation room to climb.
    ASSERT_EQ(0, codec->SetSilkCodecBitrate(c.AudioChannelId(), 8000));
    codec->Release();
    workerTick();
    // The rate climbs 4000 on every second tick: 8000 after the first, 12000 after the second,
    // unchanged after the third, 16000 after the fourth.
    EXPECT_EQ(8000, sendSettingsOf(c).rate);  // one step every second tick
    workerTick();
    EXPECT_EQ(12000, sendSettingsOf(c).rate);
    workerTick();
    workerTick();
    EXPECT_EQ(16000, sendSettingsOf(c).rate);
}

// The adaptation counts its ticks per call: a tick left over from the last call does not
// make the next call's first tick a stepping one.
TEST_F(ConductorTest, TheAdaptationDividerStartsAgainWithEachCall) {
    Conductor& c = conductor();
    auto startSilkAt8000 = [&] {
        ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
        voice::VoECodec* codec = voice::VoECodec::GetInterface(c.KitEngine());
        ASSERT_EQ(0, codec->SetSilkCodecBitrate(c.AudioChannelId(), 8000));
        codec->Release();
    };
    startSilkAt8000();
    // One tick in the first call leaves the divider half way. If that carried over, the second
    // call's first tick would already step to 12000.
    workerTick();
    EXPECT_EQ(8000, sendSettingsOf(c).rate);
    EXPECT_EQ(0, c.StopCall());

    startSilkAt8000();
    workerTick();
    EXPECT_EQ(8000, sendSettingsOf(c).rate);  // the first tick of this call
    workerTick();
    EXPECT_EQ(12000, sendSettingsOf(c).rate);
}

TEST_F(ConductorTest, FixedLowRateInPacketModeIsSetOncePerCall) {
    Conductor& c = conductor();
    // Packet mode 1 with a fixed low payload: each call starts at 16000, and its first tick drops
    // the rate to 5000 with a 960 payload length.
    const int packetMode = 1;
    RtpConfig rtp;
    rtp.uiFixLowPayload = 1;
    c.SetConfig(&packetMode, nullptr, &rtp);
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
        EXPECT_EQ(16000, sendSettingsOf(c).rate);
        workerTick();
        EXPECT_EQ(5000, sendSettingsOf(c).rate);
        EXPECT_EQ(960, sendSettingsOf(c).payload);
        voice::VoECodec* codec = voice::VoECodec::GetInterface(c.KitEngine());
        // A rate set after that is not overridden by later ticks. The loop's second call shows the
        // low setting is applied again for each call.
        ASSERT_EQ(0, codec->SetSilkCodecBitrate(c.AudioChannelId(), 12000));
        codec->Release();
        workerTick();
        EXPECT_EQ(12000, sendSettingsOf(c).rate);  // applied once, then left alone
        EXPECT_EQ(0, c.StopCall());
    }
}

TEST_F(ConductorTest, DtmfNeedsACallAndAKnownKey) {
    Conductor& c = conductor();
    // Without a call DTMF fails. In a call, 'e' has no telephone event and fails, while '!' and
    // '#' are sent.
    EXPECT_EQ(-1, c.SendDtmf('1'));
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(-1, c.SendDtmf('e'));
    EXPECT_EQ(0, c.SendDtmf('!'));
    EXPECT_EQ(0, c.SendDtmf('#'));
}

TEST_F(ConductorTest, KitCodesAndTerseTracesBecomeEvents) {
    Conductor& c = conductor();
    // Received RTP and a receive timeout become events whose text names the channel.
    c.CallbackOnError(3, voice::kVoeRtpPacketReceived);
    c.CallbackOnError(3, voice::kVoeReceivePacketTimeout);
    c.CallbackOnError(3, voice::kVoePacketReceiptRestarted);  // nothing
    // Only terse-info traces become alert notices, and the text is cut to the given length, so 14
    // keeps just 'summary:detail'.
    c.Print(voice::kTraceTerseInfo, "start play out fail:failed to start playout", 43);
    c.Print(voice::kTraceError, "not for the application", 23);  // nothing
    c.Print(voice::kTraceTerseInfo, "summary:detail that is cut", 14);
    const std::vector<RecordedEvent> got = events.events();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(MediaEventRtpReceived, got[0].type);
    EXPECT_EQ(5, got[0].code);
    EXPECT_EQ("Channel[3]RTP recevied!!!\n", got[0].text);
    EXPECT_EQ(MediaEventRtpTimeout, got[1].type);
    EXPECT_EQ(3, got[1].code);
    EXPECT_EQ("Channel[3]RTP timeout!!!\n", got[1].text);
    EXPECT_EQ(MediaEventNotice, got[2].type);
    EXPECT_EQ(MediaNoticeAlert, got[2].code);
    EXPECT_EQ("start play out fail:failed to start playout", got[2].text);
    EXPECT_EQ("summary:detail", got[3].text);
}

std::atomic<Conductor*> gReentered{nullptr};
std::atomic<int> gReentries{0};
// Records the event like the plain callback, then, while gReentered is set, calls back into the
// Conductor and counts each call that returned.
void reenteringCallback(int type, int code, const void* data) {
    EventLog::callback(type, code, data);
    // Would never return if the event came with the Conductor's lock held.
    if (Conductor* c = gReentered.load()) {
        c->AudioChannelId();
        gReentries.fetch_add(1);
    }
}

TEST_F(ConductorTest, EventsComeWithoutTheLockHeld) {
    deviceOptions.failures.microphone = true;
    Conductor& c = conductor();
    gReentered = &c;
    gReentries = 0;
    Conductor::SetEventCallback(&reenteringCallback);
    const int port = freeUdpPortPair();
    // A listening sink used only as the remote port; its datagrams are not examined.
    UdpSink taken;
    // The audio-device notice and the kit's terse bind failure both arise inside StartCall.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Holding the port makes this start fail after the microphone notice, so both events arise
    // inside one failing StartCall.
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    EXPECT_EQ(-1, c.StartCall(18, port, "127.0.0.1", taken.port()));
    ::close(fd);
    // At least the microphone notice and the bind-failure notice were delivered, and each
    // reentered.
    EXPECT_GE(gReentries.load(), 2);
    EXPECT_TRUE(events.contains(MediaEventNotice, MediaNoticeAlert,
                                "voice set local receive preparation fail:binding failed"));

    // Quality events come from the worker.
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", taken.port()));
    const int before = gReentries.load();
    // The tick's quality statistics event also goes through the reentering callback.
    workerTick();
    EXPECT_GT(gReentries.load(), before);
    EXPECT_FALSE(events.ofType(MediaEventQualityStats).empty());
    // Cleared so no later event calls into a Conductor that the fixture releases.
    gReentered = nullptr;
}

TEST_F(ConductorTest, NoRtpForTheConfiguredTimeRaisesTheTimeout) {
    Conductor& c = conductor();
    RtpConfig rtp;
    // With a 2 s timeout, 1500 ms without RTP raises nothing. Another 1000 ms makes 2500 ms, past
    // the limit.
    rtp.uiRtpTimeout = 2;
    c.SetConfig(nullptr, nullptr, &rtp);
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    const std::string expected =
        "Channel[" + std::to_string(c.AudioChannelId()) + "]RTP timeout!!!\n";
    clock->advance(std::chrono::milliseconds(1500));
    EXPECT_FALSE(events.contains(MediaEventRtpTimeout, kMediaCodeRtpTimeout, expected));
    clock->advance(std::chrono::milliseconds(1000));
    // Waits because the timeout event may be delivered after advance returns.
    EXPECT_TRUE(events.waitFor([&](const std::vector<RecordedEvent>& got) {
        for (const RecordedEvent& e : got)
            if (e.type == MediaEventRtpTimeout && e.code == kMediaCodeRtpTimeout &&
                e.text == expected)
                return true;
        return false;
    }));
}

TEST_F(ConductorTest, CodecQueries) {
    Conductor& c = conductor();
    // The lower-case 'silk' is found, and a null name gives 0.
    EXPECT_EQ(1, c.HasCodec("silk"));
    EXPECT_EQ(1, c.HasCodec("PCMU"));
    EXPECT_EQ(0, c.HasCodec("opus"));
    EXPECT_EQ(0, c.HasCodec(nullptr));
    EXPECT_EQ(1, c.HasPayloadType(105));
    EXPECT_EQ(0, c.HasPayloadType(101));  // sent for events, but not in the codec list
    int types[16] = {};
    // A capacity of 0 gives -1; otherwise the count written comes back, at most the capacity. A
    // capacity of 3 fills 0, 8 and 110, and 16 gets all 10 types with 106 last.
    EXPECT_EQ(-1, c.ListPayloadTypes(types, 0));
    EXPECT_EQ(3, c.ListPayloadTypes(types, 3));
    EXPECT_EQ((std::vector<int>{0, 8, 110}), std::vector<int>(types, types + 3));
    EXPECT_EQ(10, c.ListPayloadTypes(types, 16));
    EXPECT_EQ(106, types[9]);
}

// The worker ticks on the process clock, on the grid of its start, while a call needs it;
// between calls it sleeps, so a waiting program does not wake for it.
TEST_F(ConductorTest, TheWorkerTicksOnTheProcessClockWhileACallRuns) {
    Conductor& c = conductor();
    // A fresh engine has done no ticks and its worker is awake.
    EXPECT_EQ(0u, c.TicksDone());
    EXPECT_TRUE(c.WorkerTicking());
    // The grid is every 3000 ms from the worker's start, and 2999 ms is just short of its first
    // point. The tick at 3000 finds no call, so the worker sleeps.
    clock->advance(std::chrono::milliseconds(2999));
    workerTick();  // one more millisecond would do; a whole period moves on to the next
    EXPECT_EQ(1u, c.TicksDone());
    EXPECT_FALSE(c.WorkerTicking());  // no call: that tick had nothing to do

    clock->advance(std::chrono::milliseconds(4000));  // 9999 ms since the start
    // While asleep the worker skips the grid points at 6000 and 9000. StartCall wakes it, and 2001
    // ms from 9999 reaches the next point, 12000, for only the second tick.
    ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_TRUE(c.WorkerTicking());
    workerTick(std::chrono::milliseconds(2001));  // at 12000, not a whole period after the call
    EXPECT_EQ(2u, c.TicksDone());
    workerTick();
    EXPECT_EQ(3u, c.TicksDone());
    EXPECT_TRUE(c.WorkerTicking());

    EXPECT_EQ(0, c.StopCall());
    // After StopCall one more tick runs, finds no call and puts the worker back to sleep.
    workerTick();
    EXPECT_EQ(4u, c.TicksDone());
    EXPECT_FALSE(c.WorkerTicking());
}

TEST_F(ConductorTest, ReleaseJoinsTheWorkerWhileTheClockRuns) {
    Conductor* c = &conductor();
    std::atomic<bool> stop{false};
    // Keeps advancing the shared clock from another thread, so the worker wakes and sleeps while
    // releases happen. A Release that could not join the worker would hang the loop.
    std::thread ticking([&] {
        while (!stop.load()) clock->advance(std::chrono::milliseconds(1000));
    });
    for (int round = 0; round < 6; ++round) {
        // Released in a call or after it, while ticks pause and resume the worker.
        EXPECT_EQ(0, c->StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
        // Even rounds stop the call first; odd rounds release during it.
        if (round % 2 == 0) EXPECT_EQ(0, c->StopCall());
        EXPECT_EQ(0, Conductor::Release());
        // Each round ends with a fresh instance, so the final Release below takes the state to
        // None.
        c = Conductor::Instance();
        ASSERT_NE(nullptr, c);
    }
    EXPECT_EQ(0, Conductor::Release());
    stop = true;
    ticking.join();
    EXPECT_EQ(MediaEngineStateNone, Conductor::GetState());
}

}  // namespace
}  // namespace qx_media_engine::test
