#pragma once
// What the quality report and the rate adaptation read and change of the call's voice
// channel, answered by the voice-engine kit. Made for one channel and one worker tick; the
// Conductor builds it under its lock, so the channel cannot go meanwhile.
#include <string>

#include "voip/media/BitrateAdaptationKit.h"
#include "voip/media/QualityStatisticsSource.h"

namespace voice {
class VoECodec;
class VoENetEqStats;
class VoERTP_RTCP;
}  // namespace voice

namespace qx_media_engine {

class VoiceChannelProbe : public QualityStatisticsSource, public BitrateAdaptationKit {
public:
    VoiceChannelProbe(int channel, voice::VoERTP_RTCP* rtpRtcp, voice::VoENetEqStats* netEqStats,
                      voice::VoECodec* codec);

    bool remoteRtcpData(RemoteRtcpData& out) override;
    bool rtcpStatistics(RtcpStatistics& out) override;
    bool burstStatistic(double& out) override;

    bool sendCodecName(std::string& out) override;
    bool silkBitrate(int& out) override;
    void setSilkBitrate(int bitsPerSecond) override;
    bool payloadLength(int& out) override;
    void setPayloadLength(int samples) override;
    bool remoteFractionLost(std::uint16_t& out) override;
    bool localFractionLost(std::uint16_t& out) override;
    std::uint32_t failedSendCount() override;
    void resetFailedSendCount() override;
    void trace(const std::string& text) override;

private:
    const int channel_;
    voice::VoERTP_RTCP* rtpRtcp_;
    voice::VoENetEqStats* netEqStats_;
    voice::VoECodec* codec_;
};

}  // namespace qx_media_engine
