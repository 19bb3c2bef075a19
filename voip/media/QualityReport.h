#pragma once
// The periodic call-quality report: reads both directions' RTCP statistics, feeds one sample
// to the E-Model, and lists the events to raise, in order: the statistics block, the
// readable E-Model line, one-way-audio alarms with their likely cause, the downlink loss
// level, and the loss notices. It raises nothing itself; its caller raises the events once
// its own lock is released, and writes the trace lines.
#include <cstdint>
#include <string>
#include <vector>

#include "voip/media/EModel.h"
#include "voip/media/MediaEngineEvent.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/media/QualityStatisticsSource.h"

namespace qx_media_engine {

// Why a direction may carry no audio, recorded by the engine while it starts a call.
enum UplinkFailFlag : std::uint32_t {
    UplinkFailMicrophone = 1,  // the kit's initialisation or its microphone failed
    UplinkFailStartSend = 2,
};
enum DownlinkFailFlag : std::uint32_t {
    DownlinkFailLocalReceiver = 1,
    DownlinkFailStartReceive = 2,
};

inline constexpr int kQualityTraceLevel = 4096;

struct QualityTrace {
    int level = kQualityTraceLevel;
    std::string text;
};

struct QualityReportOutcome {
    std::vector<QualityTrace> traces;
    std::vector<MediaEngineEvent> events;  // empty when this side's statistics were missing
};

// Loss level of a downlink fraction lost (0..255).
MediaLossLevel quality_loss_level(unsigned fractionLost);
// A fraction lost (0..255) as a whole percent, rounded down.
int quality_loss_percent(unsigned fractionLost);
// A double as the engine's texts show it: fixed, six decimals.
std::string quality_format_double(double value);

class QualityReport {
public:
    // One report. Runs only while a call's channel exists; the caller checks that. A
    // direction that is not to carry media (a hold) is not reported as one-way audio.
    QualityReportOutcome run(QualityStatisticsSource& source, EModel& emodel,
                             std::uint32_t uplinkFailFlags, std::uint32_t downlinkFailFlags,
                             MediaDirection direction = MediaDirectionSendRecv);

    // Forgets the packet counters of the previous report, so the first report of a call
    // compares with a fresh channel's zero counters rather than with the previous call.
    void startCall();

    std::uint32_t lastPacketsSent() const { return lastPacketsSent_; }
    std::uint32_t lastPacketsReceived() const { return lastPacketsReceived_; }

private:
    void checkSinglePass(std::uint32_t packetsSent, std::uint32_t packetsReceived,
                         std::uint32_t uplinkFailFlags, std::uint32_t downlinkFailFlags,
                         MediaDirection direction, std::vector<MediaEngineEvent>& events);

    std::uint32_t lastPacketsSent_ = 0;
    std::uint32_t lastPacketsReceived_ = 0;
};

}  // namespace qx_media_engine
