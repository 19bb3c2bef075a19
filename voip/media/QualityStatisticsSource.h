#pragma once
// What the quality report reads of the call's voice channel. The engine answers from the
// voice-engine kit; tests answer from a fake. Each query returns false when it failed.
#include <cstdint>

namespace qx_media_engine {

// The peer's report on the stream this side sends (the uplink).
struct RemoteRtcpData {
    std::uint32_t ntpHigh = 0;
    std::uint32_t ntpLow = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t playoutTimestamp = 0;
    std::uint32_t jitter = 0;
    std::uint16_t fractionLost = 0;  // 0..255, 255 meaning everything lost
};

// This side's view of the stream it receives (the downlink) and of what it sent.
struct RtcpStatistics {
    std::uint16_t fractionLost = 0;  // 0..255
    std::uint32_t cumulativeLost = 0;
    std::uint32_t extendedMax = 0;
    std::uint32_t jitterSamples = 0;
    int rttMs = 0;
    std::uint32_t bytesSent = 0;
    std::uint32_t packetsSent = 0;
    std::uint32_t bytesReceived = 0;
    std::uint32_t packetsReceived = 0;
};

class QualityStatisticsSource {
public:
    virtual ~QualityStatisticsSource() = default;
    virtual bool remoteRtcpData(RemoteRtcpData& out) = 0;
    virtual bool rtcpStatistics(RtcpStatistics& out) = 0;
    // The jitter buffer's burst statistic (the first member of its network statistics).
    virtual bool burstStatistic(double& out) = 0;
};

}  // namespace qx_media_engine
