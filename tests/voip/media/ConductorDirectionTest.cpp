// What the Conductor sends, and whether it times the far end out, as the call's agreed SDP
// says: a hold by the far end (inactive, or send-only towards us) outlasts the RTP time-out
// and takes nothing from us; pauses go out as silence descriptions only where comfort noise
// was agreed; a 16 kHz call's telephone events go out at 16 kHz under the agreed number.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/voice/VoEDtmf.h"
#include "tests/support/OrtpWarnings.h"
#include "tests/support/RowNames.h"
#include "tests/voip/media/ConductorTestKit.h"

namespace qx_media_engine::test {
namespace {

using namespace std::chrono_literals;

constexpr int kTicksPerSecond = 100;

// Every datagram that came by now (the sender ran on this thread: nothing is on its way).
std::vector<std::vector<std::uint8_t>> takeAll(UdpSink& sink) {
    std::vector<std::vector<std::uint8_t>> out;
    while (auto datagram = sink.receive(50ms)) out.push_back(std::move(*datagram));
    return out;
}

int payloadTypeOf(const std::vector<std::uint8_t>& packet) {
    return packet.size() > 1 ? packet[1] & 0x7F : -1;
}

bool isTimeout(const RecordedEvent& e) {
    return e.type == MediaEventRtpTimeout && e.code == kMediaCodeRtpTimeout;
}

std::size_t timeouts(const EventLog& log) {
    std::size_t count = 0;
    for (const RecordedEvent& e : log.events()) count += isTimeout(e) ? 1 : 0;
    return count;
}

struct HoldCase {
    const char* name;
    MediaDirection held;  // our side's direction while the far end holds
};

class ConductorHold : public ConductorTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(ConductorHold, OutlastsTheRtpTimeoutSendsNothingAndTimesAgainFromTheResumption) {
    deviceOptions.microphoneSamples = speechLike(8.0, 150);
    Conductor& c = conductor();
    UdpSink far;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", far.port()));
    device()->pump(kTicksPerSecond);
    ASSERT_FALSE(takeAll(far).empty()) << "a running call sends";

    ASSERT_EQ(0, c.SetCallDirection(GetParam().held));
    takeAll(far);
    // 35 s into the hold (the device's ticks run the sending; a few seconds of them show it
    // idle): nothing from us, and the far end's silence ends nothing.
    device()->pump(3 * kTicksPerSecond);
    clock->advance(35s);
    EXPECT_FALSE(events.waitFor([](const auto& got) {
        for (const RecordedEvent& e : got)
            if (isTimeout(e)) return true;
        return false;
    }, 200ms)) << "held 35 s, the call was timed out";
    EXPECT_EQ(0u, takeAll(far).size()) << "packets sent during the hold";

    // Resumed: media flows again, and the time-out counts from the resumption.
    ASSERT_EQ(0, c.SetCallDirection(MediaDirectionSendRecv));
    device()->pump(kTicksPerSecond);
    EXPECT_FALSE(takeAll(far).empty()) << "the resumed call sends";
    clock->advance(19s);
    EXPECT_EQ(0u, timeouts(events));
    clock->advance(2s);
    EXPECT_TRUE(events.waitFor([](const auto& got) {
        for (const RecordedEvent& e : got)
            if (isTimeout(e)) return true;
        return false;
    })) << "no time-out 21 s after the resumption";
    EXPECT_EQ(1u, timeouts(events));
}

INSTANTIATE_TEST_SUITE_P(
    FarEndHolds, ConductorHold,
    ::testing::Values(HoldCase{"inactive", MediaDirectionInactive},
                      HoldCase{"far end send only", MediaDirectionRecvOnly}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

TEST_F(ConductorTest, OurOwnHoldStillSendsButDoesNotTimeTheFarEndOut) {
    deviceOptions.microphoneSamples = speechLike(3.0, 150);
    Conductor& c = conductor();
    UdpSink far;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", far.port()));
    ASSERT_EQ(0, c.SetCallDirection(MediaDirectionSendOnly));
    takeAll(far);
    device()->pump(kTicksPerSecond);
    EXPECT_FALSE(takeAll(far).empty());
    clock->advance(25s);
    EXPECT_FALSE(events.waitFor([](const auto& got) {
        for (const RecordedEvent& e : got)
            if (isTimeout(e)) return true;
        return false;
    }, 200ms));
}

TEST_F(ConductorTest, ACallStartedHeldSendsNothingUntilResumed) {
    deviceOptions.microphoneSamples = speechLike(5.0, 150);
    Conductor& c = conductor();
    UdpSink far;
    CallMediaOptions options;
    options.direction = MediaDirectionRecvOnly;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", far.port(), options));
    device()->pump(2 * kTicksPerSecond);
    EXPECT_EQ(0u, takeAll(far).size());
    ASSERT_EQ(0, c.SetCallDirection(MediaDirectionSendRecv));
    device()->pump(kTicksPerSecond);
    EXPECT_FALSE(takeAll(far).empty());
}

TEST_F(ConductorTest, DirectionNeedsACallAndAKnownValue) {
    Conductor& c = conductor();
    EXPECT_EQ(-1, c.SetCallDirection(MediaDirectionInactive));
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", nowhere.port()));
    EXPECT_EQ(-1, c.SetCallDirection(static_cast<MediaDirection>(4)));
    EXPECT_EQ(0, c.SetCallDirection(MediaDirectionInactive));
}

struct PauseCase {
    const char* name;
    int agreedComfortNoise;  // the far end's number for comfort noise at the codec's rate
    int silenceDescriptions;  // their payload type on the wire, kNoPayloadType: none
};

class ConductorPauses : public ConductorTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ConductorPauses, GoOutAsSilenceDescriptionsOnlyWhereAgreed) {
    deviceOptions.microphoneSamples = std::vector<std::int16_t>(3 * 16000, 0);
    Conductor& c = conductor();
    UdpSink far;
    CallMediaOptions options;
    options.comfortNoisePayloadType = GetParam().agreedComfortNoise;
    ASSERT_EQ(0, c.StartCall(18, freeUdpPortPair(), "127.0.0.1", far.port(), options));
    device()->pump(2 * kTicksPerSecond);
    std::set<int> types;
    for (const auto& packet : takeAll(far)) types.insert(payloadTypeOf(packet));
    const std::set<int> expected = GetParam().silenceDescriptions != kNoPayloadType
                                       ? std::set<int>{GetParam().silenceDescriptions}
                                       : std::set<int>{18};
    EXPECT_EQ(expected, types);
}

INSTANTIATE_TEST_SUITE_P(
    Silence, ConductorPauses,
    ::testing::Values(PauseCase{"none agreed", kNoPayloadType, kNoPayloadType},
                      PauseCase{"agreed at the codec's rate", 13, 13},
                      // A dynamic number the far end bound to CN/8000: the silence
                      // descriptions go under it, not under the kit's own 13.
                      PauseCase{"agreed under a dynamic number", 98, 98}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

TEST_F(ConductorTest, A16kHzCallsKeysGoOutAt16kHzUnderTheAgreedNumberAndArriveWhole) {
    constexpr int kWideEvents = 96;
    const netphone::test::OrtpWarnings warnings;
    Conductor& c = conductor();
    KitPeer peer(speechLike(4.0, 230), "SILK");
    ASSERT_EQ(0, peer.dtmf->SetSendTelephoneEventPayloadType(peer.channel, kWideEvents));
    const int port = freeUdpPortPair();
    CallMediaOptions options;
    options.telephoneEventPayloadType = kWideEvents;
    ASSERT_EQ(0, c.StartCall(105, port, "127.0.0.1", peer.rtpPort, options));
    peer.sendTo(port);
    peer.start();
    pumpBoth(peer, 50);
    ASSERT_EQ(0, c.SendDtmf('1'));
    pumpBoth(peer, 100);
    ASSERT_EQ(0, c.SendDtmf('2'));
    ASSERT_EQ(0, c.SendDtmf('#'));
    pumpBoth(peer, 200);

    EXPECT_EQ((std::vector<int>{1, 2, 11}), peer.telephoneEvents());
    for (const std::string& line : warnings.lines())
        EXPECT_EQ(line.find("elephone"), std::string::npos) << line;
}

class ConductorNoEvents : public ConductorTest, public ::testing::WithParamInterface<int> {};

// Without telephone events the call can carry (none agreed, or a number no RTP header holds)
// no key goes out.
TEST_P(ConductorNoEvents, NoKeyGoesOut) {
    Conductor& c = conductor();
    CallMediaOptions options;
    options.telephoneEventPayloadType = GetParam();
    ASSERT_EQ(0, c.StartCall(105, freeUdpPortPair(), "127.0.0.1", nowhere.port(), options));
    EXPECT_EQ(-1, c.SendDtmf('1'));
}

INSTANTIATE_TEST_SUITE_P(Events, ConductorNoEvents, ::testing::Values(kNoPayloadType, 200),
                         [](const auto& info) {
                             return netphone::test::testNameFrom(std::to_string(info.param));
                         });

}  // namespace
}  // namespace qx_media_engine::test
