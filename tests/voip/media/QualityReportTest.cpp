/*
 * Tests QualityReport::run, which on each tick reads a statistics source (the remote RTCP report,
 * the own RTCP statistics and a burst figure) and feeds one sample into an EModel. It returns
 * events and traces: a statistics block, an E-model text line, a loss level, loss-rate notices and
 * alerts, and single-pass alarms. A single-pass alarm is raised when a packet counter has not
 * moved since the previous run. FakeStatistics lets each query succeed or fail on its own. The
 * report keeps the previous run's counters, so stall tests call run once first to take them, and
 * startCall clears them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/RowNames.h"
#include "voip/media/EModelFormula.h"
#include "voip/media/QualityReport.h"

namespace qx_media_engine {
namespace {

// Each query writes its output only when its flag is set and returns the flag, so a failed query
// leaves the caller's value untouched.
class FakeStatistics : public QualityStatisticsSource {
public:
    bool remoteOk = true;
    bool ownOk = true;
    bool burstOk = true;
    RemoteRtcpData remote;
    RtcpStatistics own;
    double burst = 0.0;

    bool remoteRtcpData(RemoteRtcpData& out) override {
        if (remoteOk) out = remote;
        return remoteOk;
    }
    bool rtcpStatistics(RtcpStatistics& out) override {
        if (ownOk) out = own;
        return ownOk;
    }
    bool burstStatistic(double& out) override {
        if (burstOk) out = burst;
        return burstOk;
    }
};

// An event with text and no statistics block, for whole-event comparisons.
MediaEngineEvent text(int type, int code, std::string t) {
    return MediaEngineEvent{type, code, std::move(t), std::nullopt};
}

struct Shape {
    int type;
    int code;
    std::string text;
    bool operator==(const Shape&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Shape& s) {
    return os << "(" << s.type << "," << s.code << ",\"" << s.text << "\")";
}

std::vector<Shape> shapes(const std::vector<MediaEngineEvent>& events) {
    std::vector<Shape> out;
    // The statistics event shows as "<stats>", so event lists compare by shape without the block's
    // numbers.
    for (const auto& e : events) out.push_back({e.type, e.code, e.stats ? "<stats>" : e.text});
    return out;
}

class QualityReportTest : public ::testing::Test {
protected:
    QualityReportTest() {
        // Payload 18 gives Ie 23.7502, which the block check expects.
        emodel.reset(18);
        source.own.packetsSent = 150;
        source.own.packetsReceived = 149;
        source.own.rttMs = 80;
        source.own.jitterSamples = 12;
        source.remote.jitter = 7;
    }

    // up and down are failure flags; they only choose the cause named in single-pass notices.
    QualityReportOutcome run(std::uint32_t up = 0, std::uint32_t down = 0) {
        return report.run(source, emodel, up, down);
    }

    FakeStatistics source;
    EModel emodel;
    QualityReport report;
};

TEST_F(QualityReportTest, EventsComeInTheirOrder) {
    // Percentages are fraction·100/255 truncated: own 20 gives downlink 7 (7.84), and remote 30
    // gives uplink 11 (11.76).
    source.own.fractionLost = 20;
    source.remote.fractionLost = 30;
    const auto outcome = run();
    const std::vector<Shape> expected = {
        {MediaEventQualityStats, 10, "<stats>"},
        {MediaEventNotice, MediaNoticeQuality, outcome.events[1].text},
        {MediaEventLossLevel, MediaLossMedium, "uplink_Lostrate=11 downlink_Lostrate=7"},
        {MediaEventNotice, MediaNoticeLossRate, "uplink lostrate:uplink lostrate = 11"},
        {MediaEventNotice, MediaNoticeLossRate, "dnlink lostrate:dnlink lostrate = 7"},
        {MediaEventNotice, MediaNoticeAlert,
         "uplink lostrate more than 5 percent:uplink lostrate = 11"},
        {MediaEventNotice, MediaNoticeAlert,
         "dnlink lostrate more than 5 percent:dnlink lostrate = 7"},
    };
    EXPECT_EQ(shapes(outcome.events), expected);

    // The block is the estimator's records at that moment, MOS first and Ie last.
    ASSERT_TRUE(outcome.events[0].stats.has_value());
    const EModelStatistics& block = *outcome.events[0].stats;
    EXPECT_EQ(block, emodel.stats());
    EXPECT_EQ(block.ie.last, 23.7502);
    EXPECT_EQ(block.tr.last, 80);
    // Ppl is computed in float and then widened, so exact equality holds only against that same
    // float expression.
    EXPECT_EQ(block.ppl.last, static_cast<double>(20 * 100.0f / 255.0f));
    // For the statistics event data() points at the block; for text events it points at the text
    // (see the E-model line test).
    EXPECT_EQ(outcome.events[0].data(), &*outcome.events[0].stats);

    // Both traces are at level 4096: the remote report's figures first, then the own fraction,
    // jitter and round trip.
    const std::vector<QualityTrace> traces = {
        {4096, "uplink_fractionLost = 30, uplink_jitter = 7 \n"},
        {4096, "downlink_fractionLost = 20, downlink_jitterSamples = 12, roundlink_rttMs = 80 \n"},
    };
    ASSERT_EQ(outcome.traces.size(), traces.size());
    for (std::size_t i = 0; i < traces.size(); ++i) {
        EXPECT_EQ(outcome.traces[i].level, traces[i].level);
        EXPECT_EQ(outcome.traces[i].text, traces[i].text);
    }
}

TEST_F(QualityReportTest, EModelLineListsLastAndAverageFromIeToMos) {
    source.own.rttMs = 0;
    const auto first = run();
    const EModelStatistics s = emodel.stats();
    const std::string mos = quality_format_double(s.mos.last);
    EXPECT_EQ(first.events[1].text,
              "E-Model:Ie[23.750200]-[23.750200],Ppl[0.000000]-[0.000000]\n"
              "BurstR[1.000000]-[1.000000]\n"
              "Tr[0.000000]-[0.000000],MOS[" + mos + "]-[" + mos + "]\n");
    EXPECT_EQ(first.events[1].data(), static_cast<const void*>(first.events[1].text.c_str()));

    // The second sample makes the round trip's average (0 + 300) / 2 = 150, printed after its last
    // value 300.
    source.own.rttMs = 300;
    source.own.packetsSent += 10;
    source.own.packetsReceived += 10;
    const auto second = run();
    EXPECT_NE(second.events[1].text.find("Tr[300.000000]-[150.000000]"), std::string::npos)
        << second.events[1].text;
}

TEST_F(QualityReportTest, FailedRemoteQueryLeavesOnlyTheDownlinkParts) {
    source.remoteOk = false;
    // The fake copies nothing when its query fails, so the uplink trace shows zeros and no uplink
    // loss appears anywhere.
    source.remote.fractionLost = 200;  // must not leak into anything
    source.own.fractionLost = 13;
    const auto outcome = run();
    const std::vector<Shape> expected = {
        {MediaEventQualityStats, 10, "<stats>"},
        {MediaEventNotice, MediaNoticeQuality, outcome.events[1].text},
        {MediaEventLossLevel, MediaLossLow, "downlink_Lostrate=5"},
        {MediaEventNotice, MediaNoticeLossRate, "dnlink lostrate:dnlink lostrate = 5"},
        {MediaEventNotice, MediaNoticeAlert,
         "dnlink lostrate more than 5 percent:dnlink lostrate = 5"},
    };
    EXPECT_EQ(shapes(outcome.events), expected);
    ASSERT_FALSE(outcome.traces.empty());
    EXPECT_EQ(outcome.traces[0].text, "uplink_fractionLost = 0, uplink_jitter = 0 \n");
}

TEST_F(QualityReportTest, FailedOwnStatisticsSkipTheTick) {
    source.ownOk = false;
    const auto outcome = run();
    // With own statistics missing, nothing is raised, no sample reaches the estimator and the
    // counters are not taken; one trace is still written.
    EXPECT_TRUE(outcome.events.empty());
    ASSERT_EQ(outcome.traces.size(), 1u);
    EXPECT_EQ(emodel.stats().mos.count, 0);
    EXPECT_EQ(report.lastPacketsSent(), 0u);
}

TEST_F(QualityReportTest, FailedBurstQueryGivesBurstRatioOne) {
    source.burstOk = false;
    source.burst = 0.5;
    source.own.fractionLost = 40;
    run();
    // A failed burst query gives ratio 1 even at 40/255 loss; once it succeeds, (1 − 0.157) / 0.5
    // is about 1.69, so the ratio becomes about 1.017.
    EXPECT_EQ(emodel.stats().burstR.last, 1.0);
    source.burstOk = true;
    source.own.packetsSent += 1;
    run();
    EXPECT_GT(emodel.stats().burstR.last, 1.0);
}

TEST_F(QualityReportTest, LossLevelAndNoticesByFractionLost) {
    struct Case {
        unsigned fraction;
        int level;
        int percent;
        bool alert;
    };
    // Low covers fractions up to 15, medium 16–40 and high from 41; from 13 (5 %) the alert
    // replaces the plain downlink notice as the last event.
    const Case cases[] = {
        {0, MediaLossLow, 0, false},     {12, MediaLossLow, 4, false},
        {13, MediaLossLow, 5, true},     {15, MediaLossLow, 5, true},
        {16, MediaLossMedium, 6, true},  {40, MediaLossMedium, 15, true},
        {41, MediaLossHigh, 16, true},   {255, MediaLossHigh, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(quality_loss_level(c.fraction), c.level);
        EXPECT_EQ(quality_loss_percent(c.fraction), c.percent);

        source.own.fractionLost = static_cast<std::uint16_t>(c.fraction);
        // Moving both counters each case keeps single-pass events out, so the loss level stays at
        // index 2.
        source.own.packetsSent += 5;
        source.own.packetsReceived += 5;
        const auto events = run().events;
        const std::string pd = std::to_string(c.percent);
        ASSERT_GE(events.size(), 5u);
        EXPECT_EQ(events[2], text(MediaEventLossLevel, c.level,
                                  "uplink_Lostrate=0 downlink_Lostrate=" + pd));
        const auto last = events.back();
        if (c.alert) {
            EXPECT_EQ(last, text(MediaEventNotice, MediaNoticeAlert,
                                 "dnlink lostrate more than 5 percent:dnlink lostrate = " + pd));
        } else {
            EXPECT_EQ(last, text(MediaEventNotice, MediaNoticeLossRate,
                                 "dnlink lostrate:dnlink lostrate = " + pd));
        }
    }
}

TEST_F(QualityReportTest, SinglePassAlarmsNameTheirLikelyCause) {
    run();  // takes the counters
    // Nothing moved since the first run, so both directions stall. Each flag adds its own cause
    // notice after the first two events (statistics and E-model line).
    const auto stalled = run(UplinkFailMicrophone | UplinkFailStartSend, DownlinkFailStartReceive);
    const std::vector<Shape> expected = {
        {MediaEventSinglePass, 4, "uplink_singlepass"},
        {MediaEventNotice, 8, "uplink singlepass:maybe voice mic initialization fail"},
        {MediaEventNotice, 8, "uplink singlepass:maybe voice start send fail"},
        {MediaEventSinglePass, 4, "downlink_singlepass"},
        {MediaEventNotice, 8, "dnlink singlepass:maybe voice start receive fail"},
    };
    EXPECT_EQ(shapes({stalled.events.begin() + 2, stalled.events.begin() + 7}), expected);
    EXPECT_EQ(stalled.events[7].type, MediaEventLossLevel);

    // Without uplink flags the uplink cause falls back to a network problem.
    const auto withoutFlags = run(0, DownlinkFailLocalReceiver);
    const std::vector<Shape> expectedPlain = {
        {MediaEventSinglePass, 4, "uplink_singlepass"},
        {MediaEventNotice, 8, "uplink singlepass:maybe network problem"},
        {MediaEventSinglePass, 4, "downlink_singlepass"},
        {MediaEventNotice, 8, "dnlink singlepass:maybe voice set local receiver fail"},
    };
    EXPECT_EQ(shapes({withoutFlags.events.begin() + 2, withoutFlags.events.begin() + 6}),
              expectedPlain);

    // Only the stalled direction raises.
    source.own.packetsSent += 1;
    const auto downOnly = run();
    EXPECT_EQ(shapes({downOnly.events.begin() + 2, downOnly.events.begin() + 4}),
              (std::vector<Shape>{{MediaEventSinglePass, 4, "downlink_singlepass"},
                                  {MediaEventNotice, 8, "dnlink singlepass:maybe network problem"}}));
    EXPECT_EQ(downOnly.events[4].type, MediaEventLossLevel);
}

struct HeldCase {
    const char* name;
    MediaDirection direction;
    std::vector<std::string> singlePasses;  // raised while nothing moves either way
};

class QualityReportHeld : public QualityReportTest,
                          public ::testing::WithParamInterface<HeldCase> {};

// A hold stops media on purpose: what it silences is not one-way audio.
TEST_P(QualityReportHeld, SilenceTheHoldAskedForRaisesNoSinglePass) {
    run();  // takes the counters
    // Per the table: send-receive raises both alarms, send-only keeps only the uplink one, and
    // receive-only and inactive raise none.
    const auto held = report.run(source, emodel, 0, 0, GetParam().direction);
    std::vector<std::string> raised;
    for (const auto& event : held.events)
        if (event.type == MediaEventSinglePass) raised.push_back(event.text);
    EXPECT_EQ(raised, GetParam().singlePasses);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, QualityReportHeld,
    ::testing::Values(
        HeldCase{"send receive", MediaDirectionSendRecv, {"uplink_singlepass", "downlink_singlepass"}},
        HeldCase{"our hold", MediaDirectionSendOnly, {"uplink_singlepass"}},
        HeldCase{"far end sends only", MediaDirectionRecvOnly, {}},
        HeldCase{"inactive", MediaDirectionInactive, {}}),
    [](const auto& info) { return netphone::test::testNameFrom(info.param.name); });

TEST_F(QualityReportTest, ANewCallComparesWithFreshCounters) {
    run();
    EXPECT_EQ(report.lastPacketsSent(), 150u);
    // startCall zeroes the remembered counters, so the next run compares 150 and 149 against zero
    // and sees movement.
    report.startCall();
    EXPECT_EQ(report.lastPacketsSent(), 0u);
    EXPECT_EQ(report.lastPacketsReceived(), 0u);
    // A new channel whose first report already saw packets raises no alarm.
    const auto outcome = run();
    for (const auto& e : outcome.events) EXPECT_NE(e.type, MediaEventSinglePass) << e.text;
}

TEST(QualityFormat, SixDecimals) {
    EXPECT_EQ(quality_format_double(0), "0.000000");
    EXPECT_EQ(quality_format_double(23.7502), "23.750200");
    EXPECT_EQ(quality_format_double(-1.5), "-1.500000");
    // Six decimals, rounded: 4.4092861 prints as 4.409286, the same form the E-model line uses.
    EXPECT_EQ(quality_format_double(4.4092861), "4.409286");
}

}  // namespace
}  // namespace qx_media_engine
