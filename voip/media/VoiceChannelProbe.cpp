/*
 * Answers the quality report and the rate adaptation for one voice channel by passing each query
 * or change to the voice engine's RTP/RTCP, NetEq statistics and codec interfaces, with the
 * channel number given at construction. A getter returns true only when its interface pointer is
 * non-null and the engine call returns 0. A setter does nothing when there is no codec interface.
 * The failed-send counter and the trace are static calls on the engine, so they are not tied to
 * the channel.
 */
#include "voip/media/VoiceChannelProbe.h"

#include <algorithm>
#include <cstring>

#include "platform/voice/Trace.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "voip/media/ConductorRules.h"

namespace qx_media_engine {
namespace {

// Clamps the engine's signed counters at zero before they become unsigned, so a negative count
// such as -1 is reported as 0 instead of wrapping to 4294967295.
std::uint32_t counter(int value) { return static_cast<std::uint32_t>(std::max(0, value)); }

}  // namespace

VoiceChannelProbe::VoiceChannelProbe(int channel, voice::VoERTP_RTCP* rtpRtcp,
                                     voice::VoENetEqStats* netEqStats, voice::VoECodec* codec)
    : channel_(channel), rtpRtcp_(rtpRtcp), netEqStats_(netEqStats), codec_(codec) {}

bool VoiceChannelProbe::remoteRtcpData(RemoteRtcpData& out) {
    if (rtpRtcp_ == nullptr) return false;
    unsigned jitter = 0;
    unsigned short fractionLost = 0;
    // The NTP and timestamp fields are written straight into out, so a failed call can leave them
    // changed. Jitter and fraction lost go through locals and are copied only on success.
    if (rtpRtcp_->GetRemoteRTCPData(channel_, out.ntpHigh, out.ntpLow, out.timestamp,
                                    out.playoutTimestamp, &jitter, &fractionLost) != 0) {
        return false;
    }
    out.jitter = jitter;
    out.fractionLost = fractionLost;
    return true;
}

bool VoiceChannelProbe::rtcpStatistics(RtcpStatistics& out) {
    voice::CallStatistics stats;
    if (rtpRtcp_ == nullptr || rtpRtcp_->GetRTCPStatistics(channel_, stats) != 0) return false;
    out.fractionLost = stats.fractionLost;
    out.cumulativeLost = stats.cumulativeLost;
    out.extendedMax = stats.extendedMax;
    out.jitterSamples = stats.jitterSamples;
    out.rttMs = stats.rttMs;
    out.bytesSent = counter(stats.bytesSent);
    out.packetsSent = counter(stats.packetsSent);
    out.bytesReceived = counter(stats.bytesReceived);
    out.packetsReceived = counter(stats.packetsReceived);
    return true;
}

bool VoiceChannelProbe::burstStatistic(double& out) {
    voice::NetworkStatistics stats;
    if (netEqStats_ == nullptr || netEqStats_->GetNetworkStatistics(channel_, stats) != 0)
        return false;
    out = stats.burstStatistic;
    return true;
}

bool VoiceChannelProbe::sendCodecName(std::string& out) {
    voice::CodecInst codec;
    if (codec_ == nullptr || codec_->GetSendCodec(channel_, codec) != 0) return false;
    // plname may fill its whole array without a terminator, so strnlen bounds the length by the
    // array size.
    out.assign(codec.plname, strnlen(codec.plname, sizeof codec.plname));
    return true;
}

bool VoiceChannelProbe::silkBitrate(int& out) {
    return codec_ != nullptr && codec_->GetSilkCodecBitrate(channel_, out) == 0;
}

void VoiceChannelProbe::setSilkBitrate(int bitsPerSecond) {
    if (codec_ != nullptr) codec_->SetSilkCodecBitrate(channel_, bitsPerSecond);
}

bool VoiceChannelProbe::payloadLength(int& out) {
    return codec_ != nullptr && codec_->getPayloadLen(channel_, out) == 0;
}

void VoiceChannelProbe::setPayloadLength(int samples) {
    if (codec_ != nullptr) codec_->setPayloadLen(channel_, samples);
}

// Both fraction-lost getters run the full query and keep one field: this one reads the peer's RTCP
// report, and the local one reads this side's statistics.
bool VoiceChannelProbe::remoteFractionLost(std::uint16_t& out) {
    RemoteRtcpData remote;
    if (!remoteRtcpData(remote)) return false;
    out = remote.fractionLost;
    return true;
}

bool VoiceChannelProbe::localFractionLost(std::uint16_t& out) {
    RtcpStatistics own;
    if (!rtcpStatistics(own)) return false;
    out = own.fractionLost;
    return true;
}

std::uint32_t VoiceChannelProbe::failedSendCount() { return voice::VoENetwork::FailedSendCount(); }

void VoiceChannelProbe::resetFailedSendCount() { voice::VoENetwork::ResetFailedSendCount(); }

void VoiceChannelProbe::trace(const std::string& text) {
    // Traces are written at error level under the conductor's module id, with 0 as the id
    // argument.
    voice::Trace::addText(voice::kTraceError, kConductorTraceModule, 0, text);
}

}  // namespace qx_media_engine
