// A call through a lossy, slow relay (real time, kept short: RTCP runs on the wall clock),
// and the packet time-out driven by a manual clock.
#include "tests/platform/voice/SignalMetrics.h"
#include "tests/platform/voice/VoiceEndpoint.h"
#include "tests/support/UdpRelay.h"

#include "platform/foundation/Clock.h"
#include "platform/voice/VoiceErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace voice::test {
namespace {

using netphone::test::UdpRelay;
using namespace std::chrono_literals;

// Polls `done` until it holds or `limit` passes; true when it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

FileAudioDevice::Options pacedSpeech() {
    FileAudioDevice::Options o;
    o.pacing = Pacing::Paced;
    o.microphoneWav = fixturePath("speech16k.wav");
    o.loopMicrophone = true;
    o.keepPlayout = false;
    return o;
}

CallStatistics statisticsOf(VoiceEndpoint& side) {
    CallStatistics stats;
    EXPECT_EQ(0, side.rtp->GetRTCPStatistics(side.channel, stats));
    return stats;
}

// A and B talk through the relay; every 10th packet from A to B is lost and each way takes
// 50 ms. G.729 in 10 ms packets, reports every second: a report covers about 100 packets.
TEST(VoiceThroughRelay, LossAndRoundTripShowInTheReports) {
    VoiceEndpoint a(pacedSpeech());
    VoiceEndpoint b(pacedSpeech());
    ASSERT_TRUE(openPair(a, b));
    UdpRelay relay({a.rtpPort, a.rtcpPort}, {b.rtpPort, b.rtcpPort});
    relay.setDropEvery(UdpRelay::Direction::AtoB, 10);
    relay.setDelay(UdpRelay::Direction::AtoB, 50ms);
    relay.setDelay(UdpRelay::Direction::BtoA, 50ms);
    a.sendTo(relay.ports(UdpRelay::Side::A).rtp, relay.ports(UdpRelay::Side::A).rtcp);
    b.sendTo(relay.ports(UdpRelay::Side::B).rtp, relay.ports(UdpRelay::Side::B).rtcp);
    for (VoiceEndpoint* side : {&a, &b}) {
        side->setCodec(codecByName("G729", 80));
        ASSERT_EQ(0, side->rtp->SetRTCPInterval(side->channel, 1000));
    }
    a.start();
    b.start();

    // B's report on what it receives from A, and A's round trip from B's answer to its
    // sender report.
    ASSERT_TRUE(waitFor(
        [&] {
            CallStatistics atB = statisticsOf(b);
            CallStatistics atA = statisticsOf(a);
            return atB.fractionLost > 0 && atB.packetsReceived > 150 && atA.rttMs > 0;
        },
        10s));
    // B stops reading: no loss can be found between the reads below.
    ASSERT_EQ(0, b.base->StopReceive(b.channel));

    CallStatistics atB = statisticsOf(b);
    EXPECT_NEAR(25.6, atB.fractionLost, 5.0) << "every 10th packet lost";
    EXPECT_GT(atB.cumulativeLost, 0u);
    CallStatistics atA = statisticsOf(a);
    EXPECT_GE(atA.rttMs, 90);
    EXPECT_LE(atA.rttMs,
              250);  // reading packets on 10 ms ticks adds a little; a loaded machine more
    // A sees the loss of its uplink in B's report.
    unsigned ntpHigh = 0, ntpLow = 0, timestamp = 0, playout = 0, jitter = 0;
    unsigned short uplinkLost = 0;
    ASSERT_EQ(0, a.rtp->GetRemoteRTCPData(a.channel, ntpHigh, ntpLow, timestamp, playout, &jitter,
                                          &uplinkLost));
    EXPECT_NEAR(25.6, uplinkLost, 5.0);
    // The other way nothing was lost.
    EXPECT_EQ(0, statisticsOf(a).fractionLost);

    // The loss shows in the loss rate, but nothing counts loss bursts: the burst statistic
    // stays 0 on every read, so the quality estimate keeps a burst ratio of 1.
    NetworkStatistics net;
    ASSERT_EQ(0, b.netEq->GetNetworkStatistics(b.channel, net));
    EXPECT_EQ(0.0, net.burstStatistic);
    EXPECT_NEAR(1638, net.currentPacketLossRate, 300);  // Q14 of 10 %
    ASSERT_EQ(0, b.netEq->GetNetworkStatistics(b.channel, net));
    EXPECT_EQ(0.0, net.burstStatistic);
}

// ---- packet time-out ----

class ManualClockScope {
public:
    ManualClockScope() : clock(std::make_shared<platform::ManualClock>()) {
        platform::Clock::setShared(clock);
    }
    ~ManualClockScope() { platform::Clock::setShared(nullptr); }
    std::shared_ptr<platform::ManualClock> clock;
};

FileAudioDevice::Options manualSpeech() { return handDriven(fixturePath("speech16k.wav")); }

TEST(VoicePacketTimeout, SilenceRaisesTheTimeOutOnceAndTheNextPacketTheRestart) {
    ManualClockScope time;
    VoiceEndpoint a(manualSpeech());
    VoiceEndpoint b(handDriven());
    ASSERT_TRUE(openPair(a, b));
    a.sendTo(b);
    b.sendTo(a);
    a.setCodec(codecByName("G729"));
    b.setCodec(codecByName("G729"));
    ASSERT_EQ(0, b.network->SetPacketTimeoutNotification(b.channel, true, 2));
    bool enabled = false;
    int seconds = 0;
    ASSERT_EQ(0, b.network->GetPacketTimeoutNotification(b.channel, enabled, seconds));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(2, seconds);
    a.start();
    b.start();
    pumpBoth(a, b, 20);
    ASSERT_GT(b.observer().count(kVoeRtpPacketReceived), 5);

    ASSERT_EQ(0, a.base->StopSend(a.channel));
    pumpBoth(a, b, 2);  // what was on the way
    size_t before = b.observer().codes().size();
    time.clock->advance(1999ms);
    time.clock->advance(1ms);
    ASSERT_TRUE(waitFor([&] { return b.observer().count(kVoeReceivePacketTimeout) == 1; }, 5s));
    std::vector<int> silent = b.observer().codes();
    EXPECT_EQ(std::vector<int>{kVoeReceivePacketTimeout},
              std::vector<int>(silent.begin() + static_cast<long>(before), silent.end()));
    time.clock->advance(10s);  // still silent: no second report
    pumpBoth(a, b, 2);

    ASSERT_EQ(0, a.base->StartSend(a.channel));
    pumpBoth(a, b, 10);
    std::vector<int> codes = b.observer().codes();
    std::vector<int> after(codes.begin() + static_cast<long>(before), codes.end());
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(kVoeReceivePacketTimeout, after[0]);
    EXPECT_EQ(kVoePacketReceiptRestarted, after[1]);
    EXPECT_EQ(std::vector<int>(after.size() - 2, kVoeRtpPacketReceived),
              std::vector<int>(after.begin() + 2, after.end()));
    EXPECT_EQ(1, b.observer().count(kVoeReceivePacketTimeout));
    EXPECT_EQ(1, b.observer().count(kVoePacketReceiptRestarted));
}

TEST(VoicePacketTimeout, TimeCountsFromStartReceiveWhenNothingCame) {
    ManualClockScope time;
    VoiceEndpoint b(handDriven());
    ASSERT_EQ(0, b.init());
    b.openChannel();
    ASSERT_EQ(0, b.network->SetPacketTimeoutNotification(b.channel, true, 1));
    ASSERT_EQ(0, b.base->StartReceive(b.channel));
    time.clock->advance(1s);
    ASSERT_TRUE(waitFor([&] { return b.observer().count(kVoeReceivePacketTimeout) == 1; }, 5s));
    EXPECT_EQ(std::vector<int>{kVoeReceivePacketTimeout}, b.observer().codes());
}

TEST(VoicePacketTimeout, TheTimeOutIsOneToOneHundredFiftySeconds) {
    VoiceEndpoint b(handDriven());
    ASSERT_EQ(0, b.init());
    b.openChannel();
    for (int seconds : {0, -1, 151}) {
        EXPECT_EQ(-1, b.network->SetPacketTimeoutNotification(b.channel, true, seconds)) << seconds;
        EXPECT_EQ(kVoeInvalidArgument, b.base->LastError());
    }
    EXPECT_EQ(0, b.network->SetPacketTimeoutNotification(b.channel, true, 150));
    EXPECT_EQ(0, b.network->SetPacketTimeoutNotification(b.channel, false, 0));
    bool enabled = true;
    int seconds = 0;
    ASSERT_EQ(0, b.network->GetPacketTimeoutNotification(b.channel, enabled, seconds));
    EXPECT_FALSE(enabled);
}

}  // namespace
}  // namespace voice::test
