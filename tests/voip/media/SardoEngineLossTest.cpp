// A call's media end to end: the engine object the call core drives, on one side of a relay
// that loses packets, and the operator's RTP peer on the other. With speech flowing both
// ways the engine measures the loss and steps SILK's rate down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoiceEngine.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/UdpRelay.h"
#include "tools/operator_sim/rtp/RtpPeer.h"
#include "voip/media/Conductor.h"
#include "voip/media/SardoEngine.h"

namespace qx_media_engine {
namespace {

using namespace std::chrono_literals;
using netphone::test::UdpRelay;

const std::string kDataDir = SARDO_TEST_DATA_DIR;

// The highest packet loss (percent) and burst ratio any quality statistics event reported.
std::mutex g_statsMutex;
double g_worstLoss = 0;
double g_highestBurstRatio = 0;
double g_lowestBurstRatio = 0;
int g_statsEvents = 0;

void recordStats(int type, int, const void* data) {
    if (type != MediaEventQualityStats) return;
    const auto* stats = static_cast<const EModelStatistics*>(data);
    std::lock_guard lock(g_statsMutex);
    g_lowestBurstRatio = g_statsEvents == 0 ? stats->burstR.minimum
                                            : std::min(g_lowestBurstRatio, stats->burstR.minimum);
    ++g_statsEvents;
    g_worstLoss = std::max(g_worstLoss, stats->ppl.maximum);
    g_highestBurstRatio = std::max(g_highestBurstRatio, stats->burstR.maximum);
}

class SardoEngineLossTest : public ::testing::Test {
protected:
    SardoEngineLossTest() {
        Conductor::ResetForTests();
        SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker([] {
            voice::FileAudioDevice::Options options;
            options.pacing = voice::Pacing::Paced;
            options.microphoneWav = kDataDir + "/voice/speech16k.wav";
            options.loopMicrophone = true;
            options.keepPlayout = false;
            return std::make_unique<voice::FileAudioDevice>(std::move(options));
        });
        std::lock_guard lock(g_statsMutex);
        g_worstLoss = 0;
        g_highestBurstRatio = 0;
        g_lowestBurstRatio = 0;
        g_statsEvents = 0;
    }
    ~SardoEngineLossTest() override {
        engine.reset();
        Conductor::ResetForTests();
        SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker(nullptr);
    }

    // The SILK rate the engine's channel sends with now, if it can be read.
    static std::optional<int> sendRate() {
        Conductor* conductor = Conductor::Instance();
        if (!conductor) return std::nullopt;
        std::optional<int> rate;
        const int channel = conductor->AudioChannelId();
        int bitsPerSecond = 0;
        if (channel >= 0 &&
            conductor->KitEngine()->codec().GetSilkCodecBitrate(channel, bitsPerSecond) == 0)
            rate = bitsPerSecond;
        Conductor::Release();
        return rate;
    }

    // Runs a SILK call through a relay that drops every dropEvery-th packet both ways and
    // returns the lowest send rate seen within the time given.
    int lowestRateDuring(int dropEvery, std::chrono::seconds duration) {
        operator_sim::RtpPeerOptions peerOptions;
        peerOptions.playWav = kDataDir + "/voice/speech8k.wav";
        std::string error;
        auto peer = operator_sim::RtpPeer::create(peerOptions, &error);
        EXPECT_TRUE(peer) << error;
        if (!peer) return -1;

        const int clientPort = netphone::test::freeUdpPortPair();
        EXPECT_NE(clientPort, 0);
        UdpRelay relay({clientPort, clientPort + 1}, {peer->rtpPort(), peer->rtcpPort()});
        relay.setDropEvery(UdpRelay::Direction::AtoB, dropEvery);
        relay.setDropEvery(UdpRelay::Direction::BtoA, dropEvery);

        EXPECT_EQ(engine->RegisterEventCallback(&recordStats), 0);
        EXPECT_EQ(engine->Init(), 0);
        AudioStartParams call;
        call.payloadType = kPayloadTypeSilk;
        std::strcpy(call.remoteIp, "127.0.0.1");
        call.remotePort = relay.ports(UdpRelay::Side::A).rtp;
        call.localPort = clientPort;
        EXPECT_EQ(engine->StartAudio(&call), 0);
        EXPECT_EQ(peer->start(kPayloadTypeSilk, "127.0.0.1", relay.ports(UdpRelay::Side::B).rtp),
                  0);

        int lowest = sendRate().value_or(-1);
        EXPECT_EQ(lowest, 16000);
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            if (auto rate = sendRate()) lowest = std::min(lowest, *rate);
            if (dropEvery != 0 && lowest < 16000) break;  // stepped down: enough seen
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_GT(peer->packetsReceived(), 0u);
        EXPECT_GT(relay.forwarded(UdpRelay::Direction::BtoA), 0u);
        engine->StopAudio();
        peer->stop();
        return lowest;
    }

    std::unique_ptr<SardoEngine> engine = std::make_unique<SardoEngine>();
};

TEST_F(SardoEngineLossTest, TenPercentOfThePacketsLostStepsSilkDown) {
    const int lowest = lowestRateDuring(10, 40s);
    EXPECT_LT(lowest, 16000);
    EXPECT_GT(lowest, 0);
    std::lock_guard lock(g_statsMutex);
    EXPECT_GT(g_statsEvents, 0);
    EXPECT_GT(g_worstLoss, 5.0);
    // Nothing counts the loss into bursts, so the burst ratio stays 1 throughout.
    EXPECT_EQ(g_lowestBurstRatio, 1.0);
    EXPECT_EQ(g_highestBurstRatio, 1.0);
}

TEST_F(SardoEngineLossTest, WithoutLossSilkStaysAt16000) {
    // Three adaptation steps' worth of ticks.
    EXPECT_EQ(lowestRateDuring(0, 19s), 16000);
}

}  // namespace
}  // namespace qx_media_engine
