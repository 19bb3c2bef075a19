// Engine events become session events, log lines or the call-quality report.
#include <gtest/gtest.h>

#include <string>

#include "voip/media/EModelStatistics.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/session/SessionEngineEvent.h"
#include "voip/signalling/session/SessionQualityReport.h"

using qx_media_engine::EModelStat;
using qx_media_engine::EModelStatistics;

namespace {

// Builds a three-sample statistic whose sum is three times the average and whose last sample
// equals the maximum.
EModelStat stat(double minimum, double maximum, double average) {
    EModelStat s;
    s.count = 3;
    s.minimum = minimum;
    s.maximum = maximum;
    s.average = average;
    s.sum = average * 3;
    s.last = maximum;
    return s;
}

// The values sit on rounding edges: the expected report shows 3.456 as 3.46, 350.06 as 350.1,
// 201.25 as 201.2 and 1.125 as 1.12.
EModelStatistics sample() {
    EModelStatistics stats;
    stats.mos = stat(3.456, 4.1, 3.875);
    stats.tr = stat(120.04, 350.06, 201.25);
    stats.ppl = stat(0, 12.345, 3.3333);
    stats.burstR = stat(1, 1.5, 1.125);
    stats.ie = stat(11.04, 11.05, 11.0);
    return stats;
}

TEST(QualityReport, FieldsInOrderMinimumMaximumAverage) {
    const EModelStatistics stats = sample();
    EXPECT_EQ(session_quality_report(&stats, false),
              "R=\"offer\",M=\"3.46,4.10,3.88\",T=\"120.0,350.1,201.2\","
              "B=\"1.00,1.50,1.12\",P=\"0.00,12.35,3.33\",I=\"11.0,11.1,11.0\"");
}

// Default-constructed statistics print every field as zero, and an incoming call gives R="answer".
TEST(QualityReport, IncomingCallAnswers) {
    const EModelStatistics stats;
    EXPECT_EQ(session_quality_report(&stats, true),
              "R=\"answer\",M=\"0.00,0.00,0.00\",T=\"0.0,0.0,0.0\",B=\"0.00,0.00,0.00\","
              "P=\"0.00,0.00,0.00\",I=\"0.0,0.0,0.0\"");
}

// Null statistics give the empty string, whatever the call direction.
TEST(QualityReport, NoStatisticsGiveTheEmptyText) {
    EXPECT_EQ(session_quality_report(nullptr, true), "");
}

TEST(QualityReport, HugeValuesDoNotOverflow) {
    EModelStatistics stats;
    stats.tr = stat(1e300, 1e300, 1e300);
    const std::string report = session_quality_report(&stats, false);
    EXPECT_EQ(report.rfind("R=\"offer\",M=\"0.00,0.00,0.00\",T=\"1000000", 0), 0u);
    EXPECT_NE(report.find(",I=\"0.0,0.0,0.0\""), std::string::npos);
}

// The posted event has type 5 and code 2, with the text kept, while the engine's code 3 is not
// passed on. No log line or report is made.
TEST(EngineEvent, RtpTimeoutEndsTheCallWithCode2) {
    const auto action =
        session_map_engine_event(qx_media_engine::MediaEventRtpTimeout, 3, "rtp timeout", false);
    EXPECT_EQ(action.post, (SessionEvent{5, 2, "rtp timeout"}));
    EXPECT_FALSE(action.reportLog || action.messageLog || action.emodelReport);
}

TEST(EngineEvent, SinglePassAndLossAreReportLinesAndEvents) {
    // Type 1 posts event 11 and type 2 posts event 10, both passing on code and text. The same
    // text also becomes the report log line.
    auto action = session_map_engine_event(1, 4, "single pass:up", false);
    EXPECT_EQ(action.post, (SessionEvent{11, 4, "single pass:up"}));
    EXPECT_EQ(action.reportLog, "single pass:up");
    action = session_map_engine_event(2, 2, "loss high", false);
    EXPECT_EQ(action.post, (SessionEvent{10, 2, "loss high"}));
    EXPECT_EQ(action.reportLog, "loss high");
}

// Type 3 posts event 7 with its code replaced by 180, while type 5 posts event 12 and keeps the
// engine's code 8.
TEST(EngineEvent, RtpReceivedAndNotice) {
    EXPECT_EQ(session_map_engine_event(3, 5, "rtp back", false).post,
              (SessionEvent{7, 180, "rtp back"}));
    EXPECT_EQ(session_map_engine_event(5, 8, "audio device fail:init", false).post,
              (SessionEvent{12, 8, "audio device fail:init"}));
}

// For type 6 the argument is a statistics pointer, not text. Nothing is posted and emodelReport
// carries the quality report; a null pointer still yields a report, only empty.
TEST(EngineEvent, QualityStatisticsGoToTheCore) {
    const EModelStatistics stats = sample();
    const auto action = session_map_engine_event(6, 10, &stats, true);
    EXPECT_FALSE(action.post);
    ASSERT_TRUE(action.emodelReport);
    EXPECT_EQ(action.emodelReport->rfind("R=\"answer\",M=", 0), 0u);
    EXPECT_EQ(session_map_engine_event(6, 10, nullptr, true).emodelReport, "");
}

// Unmapped types, including negative and large ones, post nothing and only wrap the text as "voe
// event [x]!\n".
TEST(EngineEvent, OtherTypesAreOnlyLogged) {
    for (int type : {4, 7, -1, 100}) {
        const auto action = session_map_engine_event(type, 0, "x", false);
        EXPECT_FALSE(action.post);
        EXPECT_EQ(action.messageLog, "voe event [x]!\n");
    }
    EXPECT_EQ(session_map_engine_event(4, 0, nullptr, false).messageLog, "voe event []!\n");
    // Type 0 with null text posts event 5 with code 2 and an empty text.
    EXPECT_EQ(session_map_engine_event(0, 0, nullptr, false).post, (SessionEvent{5, 2, ""}));
}

}  // namespace
