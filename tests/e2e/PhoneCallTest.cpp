// The client end to end: the soft phone with its real media engine registers at the local
// operator, calls, is answered with G.729 or SILK, and speech flows both ways; DTMF reaches
// the operator; muting silences the way out; either side hangs up, and the client's quality report
// travels in the Emodel header. Under 10 % loss the engine steps its rate down and the report shows
// the loss.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/PhoneCallHarness.h"
#include "tests/e2e/SpeechCheck.h"
#include "tests/platform/voice/SignalMetrics.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/RowNames.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kPhoneCallTestRate = 16000;
constexpr auto kCallWait = 30s;

// min, max, average of one Emodel field (M="min,max,avg").
struct EmodelField {
    double minimum = -1, maximum = -1, average = -1;
};

std::optional<EmodelField> emodelField(const std::string& header, const std::string& name) {
    const std::regex pattern(name + R"(=\"([-0-9.]+),([-0-9.]+),([-0-9.]+)\")");
    std::smatch match;
    if (!std::regex_search(header, match, pattern)) return std::nullopt;
    return EmodelField{std::stod(match[1]), std::stod(match[2]), std::stod(match[3])};
}

// The codec impairment of a quality report's detail ("Ie[last]-[average],..."), as it stood.
std::optional<double> reportedImpairment(const std::string& detail) {
    const std::regex pattern(R"(Ie\[([-0-9.]+)\])");
    std::smatch match;
    if (!std::regex_search(detail, match, pattern)) return std::nullopt;
    return std::stod(match[1]);
}

struct CodecCase {
    const char* name;
    int payload;
    bool serverHangsUp;
    double minEnvelope;
    double minWaveform;
};

class PhoneCallTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PhoneCallTest, SpeechBothWaysDtmfMuteAndHangUp) {
    const CodecCase& c = GetParam();
    PhoneCallHarness harness({c.payload, 0});
    ASSERT_EQ(harness.start(), "");
    ASSERT_EQ(harness.registerAccount(), "");
    ASSERT_EQ(harness.call("13800138000"), "");
    const auto media = harness.media();
    ASSERT_TRUE(media);
    EXPECT_EQ(media->payloadType, c.payload);

    // Two periods of the fixture and a second for the set-up: any phase holds a whole one.
    const std::size_t enough = 2 * spokenFixture().size() + kPhoneCallTestRate;
    ASSERT_TRUE(
        harness.waitUntil([&] { return harness.operatorHeard().size() >= enough; }, kCallWait));
    const auto operatorHeard = harness.operatorHeard();

    SoftPhoneController& phone = SoftPhoneController::share();
    EXPECT_EQ(phone.sp_send_DTMF('5'), 0);
    EXPECT_EQ(phone.sp_send_DTMF('#'), 0);
    auto dtmfSeen = [&] {
        const auto events = media->peer->telephoneEvents();
        return std::find(events.begin(), events.end(), 5) != events.end() &&
               std::find(events.begin(), events.end(), 11) != events.end();
    };
    EXPECT_TRUE(harness.waitUntil(dtmfSeen, 5s));

    // Muted, the operator hears next to nothing after the jitter buffer drained (the same
    // speech a second earlier was loud).
    ASSERT_EQ(phone.sp_set_mute(true), 0);
    const std::size_t mutedFrom = harness.operatorHeard().size() + kPhoneCallTestRate / 2;
    ASSERT_TRUE(harness.waitUntil(
        [&] { return harness.operatorHeard().size() >= mutedFrom + kPhoneCallTestRate; }, 5s));
    const auto whileMuted = harness.operatorHeard();
    EXPECT_LT(voice::test::rmsDb(whileMuted, mutedFrom, mutedFrom + kPhoneCallTestRate), -50.0);
    EXPECT_GT(voice::test::rmsDb(operatorHeard, operatorHeard.size() - 3 * kPhoneCallTestRate,
                                 operatorHeard.size()),
              -40.0);
    EXPECT_EQ(phone.sp_set_mute(false), 0);

    if (c.serverHangsUp) {
        ASSERT_EQ(harness.hangUpFromServer(550, ""), "");
    } else {
        ASSERT_EQ(harness.hangUpFromClient(), "");
    }
    const auto dialog = harness.dialog();
    EXPECT_EQ(dialog.byeFromServer, c.serverHangsUp);
    EXPECT_EQ(dialog.byeFromClient, !c.serverHangsUp);
    // We called: our side of the report is the offer. Without loss, no loss is reported.
    std::printf("Emodel: %s\n", dialog.emodel.c_str());
    EXPECT_EQ(dialog.emodel.rfind("R=\"offer\"", 0), 0u) << dialog.emodel;
    const auto mos = emodelField(dialog.emodel, "M");
    const auto loss = emodelField(dialog.emodel, "P");
    ASSERT_TRUE(mos && loss) << dialog.emodel;
    EXPECT_GT(mos->average, 3.5) << dialog.emodel;
    EXPECT_LT(loss->maximum, 1.0) << dialog.emodel;
    // The hang-up, by either side, is the one report of the call at the user's level (the
    // engine's quality notices are the others).
    const std::string endReport =
        c.serverHangsUp ? "1 Call terminated.(other side hangup)" : "1 Call ended";
    auto endReports = [&] {
        const auto reports = harness.observer().reports();
        return std::count_if(reports.begin(), reports.end(), [](const std::string& r) {
            return r.find("Call") != std::string::npos;
        });
    };
    EXPECT_TRUE(harness.waitUntil([&] { return endReports() > 0; }, kCallWait));
    EXPECT_EQ(endReports(), 1);
    for (const auto& report : harness.observer().reports())
        if (report.find("Call") != std::string::npos) EXPECT_EQ(report, endReport);

    harness.stopPhone();
    expectSpeech(operatorHeard, "operator", c.minEnvelope, c.minWaveform);
    expectSpeech(harness.clientHeard(), "client", c.minEnvelope, c.minWaveform);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PhoneCallTest,
                         ::testing::Values(CodecCase{"G729", 18, true, 0.9, 0.7},
                                           CodecCase{"SILK", 105, false, 0.9, 0.7}),
                         netphone::test::RowName{});

class PhoneCallSilkNumberTest : public ::testing::TestWithParam<int> {};

// The operator's answer binds SILK to a number of its own: 97 and 103 are nothing the client's
// engine has, 110 is its stereo PCMU. The client sends SILK under that number, the operator
// sends it under the client's 105, and speech comes through both ways as with 105 alone.
TEST_P(PhoneCallSilkNumberTest, SilkUnderTheFarEndsNumberCarriesSpeechBothWays) {
    const int number = GetParam();
    HarnessOptions options;
    options.answerPayload = 105;
    options.answerNumber = number;
    options.relay = true;
    // Before the harness: its relay's thread writes here until the harness is gone.
    std::mutex sentMutex;
    std::set<int> sentTypes;
    std::size_t largest = 0;
    PhoneCallHarness harness(options);
    ASSERT_EQ(harness.start(), "");
    harness.relay()->setTap(netphone::test::UdpRelay::Direction::AtoB,
                            [&](const std::uint8_t* data, std::size_t size) {
                                if (size < 12 || data[0] >> 6 != 2) return;
                                std::lock_guard lock(sentMutex);
                                sentTypes.insert(data[1] & 0x7F);
                                largest = std::max(largest, size - 12);
                            });
    ASSERT_EQ(harness.registerAccount(), "");
    ASSERT_EQ(harness.call("13800138000"), "");
    const auto media = harness.media();
    ASSERT_TRUE(media);
    EXPECT_EQ(media->payloadType, number);
    const std::size_t enough = 2 * spokenFixture().size() + kPhoneCallTestRate;
    ASSERT_TRUE(
        harness.waitUntil([&] { return harness.operatorHeard().size() >= enough; }, kCallWait));
    const auto operatorHeard = harness.operatorHeard();
    ASSERT_EQ(harness.hangUpFromClient(), "");
    harness.stopPhone();
    {
        std::lock_guard lock(sentMutex);
        // SILK's packets and its silence descriptions, nothing under the client's own 105.
        EXPECT_TRUE(sentTypes.count(number)) << number;
        EXPECT_FALSE(sentTypes.count(105));
        // A SILK packet of 60 ms at 16 kbit/s: about 120 bytes; stereo PCMU's are 960.
        EXPECT_LT(largest, 400u);
    }
    expectSpeech(operatorHeard, "operator", 0.9, 0.7);
    expectSpeech(harness.clientHeard(), "client", 0.9, 0.7);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PhoneCallSilkNumberTest, ::testing::Values(97, 103, 110));

// Another program on the machine holds the client's configured audio port pair (a second
// phone, a test run beside this one): the call offers the next free pair and speech flows
// both ways, instead of connecting to a port the engine cannot open and carrying nothing.
TEST(PhoneCallPortTest, AnAudioPortHeldByAnotherProgramStillGivesACallWithSpeech) {
    PhoneCallHarness harness({18, 0});
    ASSERT_EQ(harness.start(), "");
    ASSERT_EQ(harness.registerAccount(), "");
    const int held = harness.clientRtpPort();
    const netphone::test::HeldLoopbackPort rtp(SOCK_DGRAM, held);
    const netphone::test::HeldLoopbackPort rtcp(SOCK_DGRAM, held + 1);
    ASSERT_TRUE(rtp.held() && rtcp.held());
    ASSERT_EQ(harness.call("13800138000"), "");
    const auto media = harness.media();
    ASSERT_TRUE(media);
    EXPECT_NE(media->client.port, held);

    // The client's recording is read only once it stopped: the operator hears half a second
    // more first, so the client's playout (started with the operator's) has two seconds too.
    const std::size_t enough = 2 * kPhoneCallTestRate;
    ASSERT_TRUE(harness.waitUntil(
        [&] { return harness.operatorHeard().size() >= enough + kPhoneCallTestRate / 2; },
        kCallWait));
    const auto operatorHeard = harness.operatorHeard();
    ASSERT_EQ(harness.hangUpFromClient(), "");
    harness.stopPhone();
    EXPECT_GT(voice::test::rmsDb(operatorHeard, 0, operatorHeard.size()), -40.0);
    const auto clientHeard = harness.clientHeard();
    ASSERT_GE(clientHeard.size(), enough);
    EXPECT_GT(voice::test::rmsDb(clientHeard, 0, clientHeard.size()), -40.0);
}

TEST(PhoneCallLossTest, TenPercentLossStepsTheRateDownAndShowsInTheReport) {
    PhoneCallHarness harness({105, 10});
    ASSERT_EQ(harness.start(), "");
    ASSERT_EQ(harness.registerAccount(), "");
    ASSERT_EQ(harness.call("13800138000"), "");
    EXPECT_EQ(PhoneCallHarness::clientSilkRate().value_or(-1), 16000);
    EXPECT_TRUE(harness.waitUntil(
        [] { return PhoneCallHarness::clientSilkRate().value_or(16000) < 16000; }, 40s));
    // A quality report made at the lower rate's codec impairment (SILK at 12000 bit/s is
    // rated 10.3): the report of the tick that stepped down was measured before the step, and
    // the ticks come late on a busy machine.
    auto lowerRateReported = [&] {
        for (const std::string& detail : harness.observer().reportDetails())
            if (reportedImpairment(detail).value_or(0.0) > 10.0) return true;
        return false;
    };
    EXPECT_TRUE(harness.waitUntil(lowerRateReported, 40s));
    ASSERT_EQ(harness.hangUpFromClient(), "");
    EXPECT_GT(harness.relay()->dropped(netphone::test::UdpRelay::Direction::BtoA), 0u);

    const auto dialog = harness.dialog();
    std::printf("Emodel: %s\n", dialog.emodel.c_str());
    const auto mos = emodelField(dialog.emodel, "M");
    const auto loss = emodelField(dialog.emodel, "P");
    ASSERT_TRUE(mos && loss) << dialog.emodel;
    EXPECT_GE(loss->maximum, 5.0) << dialog.emodel;
    EXPECT_LT(mos->minimum, 4.0) << dialog.emodel;
    // SILK at 16000 bit/s is rated 6.7; a lower rate more.
    const auto impairment = emodelField(dialog.emodel, "I");
    ASSERT_TRUE(impairment) << dialog.emodel;
    EXPECT_NEAR(impairment->minimum, 6.7, 0.1) << dialog.emodel;
    EXPECT_GT(impairment->maximum, 10.0) << dialog.emodel;
    // The loss counts in no burst histogram: the burst ratio is 1 in every sample.
    const auto burstRatio = emodelField(dialog.emodel, "B");
    ASSERT_TRUE(burstRatio) << dialog.emodel;
    EXPECT_EQ(burstRatio->minimum, 1.0) << dialog.emodel;
    EXPECT_EQ(burstRatio->maximum, 1.0) << dialog.emodel;
    EXPECT_EQ(burstRatio->average, 1.0) << dialog.emodel;
}

// One RTP packet the client sent: its payload type and timestamp.
struct SentPacket {
    int payloadType = 0;
    std::uint32_t timestamp = 0;
};

struct SilenceCase {
    const char* name;
    int payload;
    int clockRate;
    bool operatorKeepsComfortNoise;
    int comfortNoise;  // the number silence descriptions go under where agreed
};

class PhoneCallSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

// The client says the speech fixture once and then nothing. Through an operator that keeps
// the comfort noise offered, the pauses go as silence descriptions of the agreed type, at
// most a third of the packets speech takes; through one that does not, as codec frames, and
// no packet of a comfort-noise type leaves. Packets are placed in time by their timestamps,
// the client's own clock, so the machine's pace does not move them.
TEST_P(PhoneCallSilenceTest, PausesCostWhatTheAnswerAgreed) {
    constexpr double kSilentSeconds = 4.0;
    const SilenceCase& c = GetParam();
    HarnessOptions options;
    options.answerPayload = c.payload;
    options.relay = true;
    options.operatorKeepsComfortNoise = c.operatorKeepsComfortNoise;
    options.clientMicrophone = readWav(voiceFixture("speech16k.wav"));
    ASSERT_FALSE(options.clientMicrophone.empty());
    const double speechSeconds =
        static_cast<double>(options.clientMicrophone.size()) / kPhoneCallTestRate;
    // Before the harness: its relay's thread writes here until the harness is gone.
    std::mutex sentMutex;
    std::vector<SentPacket> sent;
    PhoneCallHarness harness(options);
    ASSERT_EQ(harness.start(), "");
    harness.relay()->setTap(netphone::test::UdpRelay::Direction::AtoB, [&](const std::uint8_t* data,
                                                                           std::size_t size) {
        if (size < 12 || data[0] >> 6 != 2) return;
        std::lock_guard lock(sentMutex);
        sent.push_back({data[1] & 0x7F, static_cast<std::uint32_t>(data[4]) << 24 |
                                            static_cast<std::uint32_t>(data[5]) << 16 |
                                            static_cast<std::uint32_t>(data[6]) << 8 | data[7]});
    });
    ASSERT_EQ(harness.registerAccount(), "");
    ASSERT_EQ(harness.call("13800138000"), "");

    // Seconds into the client's stream, by the first packet's timestamp.
    const auto secondsOf = [&](const SentPacket& packet, std::uint32_t first) {
        return static_cast<double>(packet.timestamp - first) / c.clockRate;
    };
    const double end = speechSeconds + kSilentSeconds;
    ASSERT_TRUE(harness.waitUntil(
        [&] {
            std::lock_guard lock(sentMutex);
            return !sent.empty() && secondsOf(sent.back(), sent.front().timestamp) >= end;
        },
        kCallWait));
    ASSERT_EQ(harness.hangUpFromClient(), "");

    std::lock_guard lock(sentMutex);
    const std::uint32_t first = sent.front().timestamp;
    // Speech with its own short pauses, then silence past the voice detector's hangover.
    const double speechFrom = 0.5, speechTo = speechSeconds - 0.3;
    const double silenceFrom = speechSeconds + 0.5, silenceTo = end - 0.2;
    int speaking = 0, silent = 0, comfortNoise = 0;
    std::set<int> silentTypes;
    for (const SentPacket& packet : sent) {
        const double at = secondsOf(packet, first);
        if (packet.payloadType == 13 || packet.payloadType == 98) ++comfortNoise;
        if (at >= speechFrom && at < speechTo) ++speaking;
        if (at >= silenceFrom && at < silenceTo) {
            ++silent;
            silentTypes.insert(packet.payloadType);
        }
    }
    const double speakingRate = speaking / (speechTo - speechFrom);
    const double silentRate = silent / (silenceTo - silenceFrom);
    std::printf("%s: %.1f packets/s speaking, %.1f packets/s silent\n", c.name, speakingRate,
                silentRate);
    ASSERT_GT(speaking, 0);
    if (c.operatorKeepsComfortNoise) {
        EXPECT_EQ(silentTypes, std::set<int>{c.comfortNoise});
        EXPECT_LE(silentRate, speakingRate / 3);
    } else {
        EXPECT_EQ(comfortNoise, 0);
        EXPECT_EQ(silentTypes, std::set<int>{c.payload});
        EXPECT_GE(silentRate, speakingRate * 0.9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PhoneCallSilenceTest,
    ::testing::Values(SilenceCase{"G729 comfort noise kept", 18, 8000, true, 13},
                      SilenceCase{"SILK comfort noise kept", 105, 16000, true, 98},
                      SilenceCase{"G729 comfort noise dropped", 18, 8000, false, 13},
                      SilenceCase{"SILK comfort noise dropped", 105, 16000, false, 98}),
    netphone::test::RowName{});

}  // namespace
}  // namespace e2e
