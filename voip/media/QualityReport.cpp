/*
 * Builds one call-quality report from three statistics queries and keeps only the previous
 * report's sent and received packet counts between runs, which the one-way-audio check compares
 * against. run reads the peer's RTCP report, then this side's own statistics, then the burst
 * figure. It feeds one E-Model sample and appends events in a fixed order. The free functions turn
 * a 0..255 fraction lost into a loss level, a whole percent and the six-decimal text used in every
 * message. startCall must run when a call starts, so its first report compares with a new
 * channel's counters.
 */
#include "voip/media/QualityReport.h"

#include <algorithm>
#include <charconv>

namespace qx_media_engine {
namespace {

// RTCP carries the fraction lost as an 8-bit fixed-point value, so 255 stands for all packets
// lost.
constexpr unsigned kFractionLostScale = 255;
// A fraction lost of 13 or more (5 % and up) earns an alert notice.
constexpr unsigned kLossAlertFraction = 13;

MediaEngineEvent textEvent(int type, int code, std::string text) {
    return MediaEngineEvent{type, code, std::move(text), std::nullopt};
}

MediaEngineEvent notice(int code, std::string text) {
    return textEvent(MediaEventNotice, code, std::move(text));
}

std::string pair(const char* name, const EModelStat& stat) {
    return std::string(name) + "[" + quality_format_double(stat.last) + "]-[" +
           quality_format_double(stat.average) + "]";
}

std::string emodelLine(const EModelStatistics& s) {
    return "E-Model:" + pair("Ie", s.ie) + "," + pair("Ppl", s.ppl) + "\n" +
           pair("BurstR", s.burstR) + "\n" + pair("Tr", s.tr) + "," + pair("MOS", s.mos) + "\n";
}

// The fields are 16 bits wide, so a source could report more than 255; the clamp keeps the
// percentages at or below 100.
unsigned boundedFraction(unsigned fractionLost) {
    return std::min(fractionLost, kFractionLostScale);
}

}  // namespace

// The result is judged on the raw fraction, not the percent. For example, 16 to 40 is medium (6 %
// to 15 %), and 41 and up is high. The enum numbers medium as 0 and low as 1, so callers must
// compare by name.
MediaLossLevel quality_loss_level(unsigned fractionLost) {
    if (fractionLost <= 15) return MediaLossLow;
    if (fractionLost <= 40) return MediaLossMedium;
    return MediaLossHigh;
}

int quality_loss_percent(unsigned fractionLost) {
    // This rounds down. For example, 12 gives 1200 / 255 = 4, and 13 gives 1300 / 255 = 5, which
    // is why 13 is the alert threshold.
    return static_cast<int>(boundedFraction(fractionLost) * 100 / kFractionLostScale);
}

std::string quality_format_double(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // A value whose fixed form needs more than 64 characters, such as 1e100, also comes out as
    // "nan".
    if (result.ec != std::errc()) return "nan";
    return std::string(buffer, result.ptr);
}

void QualityReport::startCall() {
    lastPacketsSent_ = 0;
    lastPacketsReceived_ = 0;
}

QualityReportOutcome QualityReport::run(QualityStatisticsSource& source, EModel& emodel,
                                        std::uint32_t uplinkFailFlags,
                                        std::uint32_t downlinkFailFlags,
                                        MediaDirection direction) {
    QualityReportOutcome outcome;

    RemoteRtcpData remote;
    // On failure the block is zeroed. The uplink trace then shows zeros, up becomes 0, and every
    // uplink text and alert below is skipped.
    const bool remoteOk = source.remoteRtcpData(remote);
    if (!remoteOk) remote = RemoteRtcpData{};
    outcome.traces.push_back({kQualityTraceLevel,
                              "uplink_fractionLost = " + std::to_string(remote.fractionLost) +
                                  ", uplink_jitter = " + std::to_string(remote.jitter) + " \n"});

    RtcpStatistics own;
    // Without this side's statistics there is no E-Model sample and no event at all; only the
    // uplink trace goes back.
    if (!source.rtcpStatistics(own)) return outcome;
    outcome.traces.push_back(
        {kQualityTraceLevel, "downlink_fractionLost = " + std::to_string(own.fractionLost) +
                                 ", downlink_jitterSamples = " + std::to_string(own.jitterSamples) +
                                 ", roundlink_rttMs = " + std::to_string(own.rttMs) + " \n"});

    double burst = 0.0;
    // The value is reset because a failed query may have written part of it; a missing burst
    // figure counts as no burst.
    if (!source.burstStatistic(burst)) burst = 0.0;

    const unsigned down = boundedFraction(own.fractionLost);
    const unsigned up = boundedFraction(remote.fractionLost);
    // The E-Model gets the exact downlink percent, for example 51 gives 20.0, while the event
    // texts use the rounded-down integer from quality_loss_percent.
    const float lossPercent = static_cast<float>(down) * 100.0f / 255.0f;
    emodel.update(burst, static_cast<double>(own.rttMs), static_cast<double>(lossPercent));

    auto& events = outcome.events;
    const EModelStatistics stats = emodel.stats();
    events.push_back(MediaEngineEvent{MediaEventQualityStats, kMediaCodeQualityStats, {}, stats});
    events.push_back(notice(MediaNoticeQuality, emodelLine(stats)));

    // The single-pass check runs after the statistics events, so alarms follow the E-Model line in
    // the outcome's order.
    checkSinglePass(own.packetsSent, own.packetsReceived, uplinkFailFlags, downlinkFailFlags,
                    direction, events);

    const int pd = quality_loss_percent(down);
    const int pu = quality_loss_percent(up);
    std::string levelText = remoteOk ? "uplink_Lostrate=" + std::to_string(pu) +
                                           " downlink_Lostrate=" + std::to_string(pd)
                                     : "downlink_Lostrate=" + std::to_string(pd);
    // The loss-level code comes from the downlink fraction only, even when the uplink figure is
    // known.
    events.push_back(textEvent(MediaEventLossLevel, quality_loss_level(down), std::move(levelText)));

    if (remoteOk) {
        events.push_back(notice(MediaNoticeLossRate,
                                "uplink lostrate:uplink lostrate = " + std::to_string(pu)));
    }
    events.push_back(
        notice(MediaNoticeLossRate, "dnlink lostrate:dnlink lostrate = " + std::to_string(pd)));
    if (remoteOk && up >= kLossAlertFraction) {
        events.push_back(notice(MediaNoticeAlert,
                                "uplink lostrate more than 5 percent:uplink lostrate = " +
                                    std::to_string(pu)));
    }
    if (down >= kLossAlertFraction) {
        events.push_back(notice(MediaNoticeAlert,
                                "dnlink lostrate more than 5 percent:dnlink lostrate = " +
                                    std::to_string(pd)));
    }
    return outcome;
}

void QualityReport::checkSinglePass(std::uint32_t packetsSent, std::uint32_t packetsReceived,
                                    std::uint32_t uplinkFailFlags,
                                    std::uint32_t downlinkFailFlags, MediaDirection direction,
                                    std::vector<MediaEngineEvent>& events) {
    // Silence a hold asked for is no fault: each count only moves on past it.
    if (!media_direction_sends(direction)) {
        lastPacketsSent_ = packetsSent;
    } else if (packetsSent == lastPacketsSent_) {
        // The counter has not moved since the last report, so nothing went out. One cause alert
        // follows for each fail flag set, and a network alert follows only when neither flag is
        // set.
        events.push_back(textEvent(MediaEventSinglePass, kMediaCodeSinglePass, "uplink_singlepass"));
        if (uplinkFailFlags & UplinkFailMicrophone)
            events.push_back(notice(MediaNoticeAlert,
                                    "uplink singlepass:maybe voice mic initialization fail"));
        if (uplinkFailFlags & UplinkFailStartSend)
            events.push_back(notice(MediaNoticeAlert, "uplink singlepass:maybe voice start send fail"));
        if ((uplinkFailFlags & (UplinkFailMicrophone | UplinkFailStartSend)) == 0)
            events.push_back(notice(MediaNoticeAlert, "uplink singlepass:maybe network problem"));
    } else {
        lastPacketsSent_ = packetsSent;
    }

    // The far end's silence is judged only in send-receive mode. In the other modes the counter
    // just follows, so resuming compares against the latest count instead of raising a false
    // alarm.
    if (!media_direction_watches_rtp(direction)) {
        lastPacketsReceived_ = packetsReceived;
    } else if (packetsReceived == lastPacketsReceived_) {
        events.push_back(
            textEvent(MediaEventSinglePass, kMediaCodeSinglePass, "downlink_singlepass"));
        if (downlinkFailFlags & DownlinkFailLocalReceiver)
            events.push_back(notice(MediaNoticeAlert,
                                    "dnlink singlepass:maybe voice set local receiver fail"));
        if (downlinkFailFlags & DownlinkFailStartReceive)
            events.push_back(
                notice(MediaNoticeAlert, "dnlink singlepass:maybe voice start receive fail"));
        if ((downlinkFailFlags & (DownlinkFailLocalReceiver | DownlinkFailStartReceive)) == 0)
            events.push_back(notice(MediaNoticeAlert, "dnlink singlepass:maybe network problem"));
    }
    else {
        lastPacketsReceived_ = packetsReceived;
    }
}

}  // namespace qx_media_engine
