/*
 * RTCP and SSRC settings and call statistics, each forwarded to the channel through onChannel.
 * onChannel checks initialisation and the channel and records any non-zero result as the last
 * error. Getters of plain values return kVoeOk themselves; the others pass on the channel's
 * result.
 */
#include "platform/voice/VoERTP_RTCP.h"

#include "platform/voice/VoiceEngine.h"

namespace voice {

VoERTP_RTCP* VoERTP_RTCP::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoERTP_RTCP& r = engine->rtpRtcp();
    r.addReference();
    return &r;
}

int VoERTP_RTCP::SetRTCPStatus(int channel, bool enable) {
    return onChannel(channel, [&](Channel& c) { return c.setRtcpStatus(enable); });
}

int VoERTP_RTCP::GetRTCPStatus(int channel, bool& enabled) {
    return onChannel(channel, [&](Channel& c) {
        enabled = c.rtcpStatus();
        return kVoeOk;
    });
}

int VoERTP_RTCP::SetRTCPInterval(int channel, int milliseconds) {
    return onChannel(channel, [&](Channel& c) { return c.setRtcpInterval(milliseconds); });
}

int VoERTP_RTCP::SetLocalSSRC(int channel, unsigned int ssrc) {
    return onChannel(channel, [&](Channel& c) { return c.setLocalSsrc(ssrc); });
}

int VoERTP_RTCP::GetLocalSSRC(int channel, unsigned int& ssrc) {
    return onChannel(channel, [&](Channel& c) {
        ssrc = c.localSsrc();
        return kVoeOk;
    });
}

int VoERTP_RTCP::GetRemoteSSRC(int channel, unsigned int& ssrc) {
    return onChannel(channel, [&](Channel& c) {
        // ssrc is written even when the channel fails, and is 0 if the channel left value
        // unchanged.
        uint32_t value = 0;
        int r = c.remoteSsrc(value);
        ssrc = value;
        return r;
    });
}

int VoERTP_RTCP::GetRemoteRTCPData(int channel, unsigned int& NTPHigh, unsigned int& NTPLow,
                                   unsigned int& timestamp, unsigned int& playoutTimestamp,
                                   unsigned int* jitter, unsigned short* fractionLost) {
    return onChannel(channel, [&](Channel& c) {
        // jitter and fractionLost are optional, so the channel always fills locals, and they are
        // copied out only on success. A failed call therefore leaves the caller's values as they
        // were. The four reference outputs go straight to the channel.
        unsigned j = 0;
        unsigned short f = 0;
        int r = c.remoteRtcpData(NTPHigh, NTPLow, timestamp, playoutTimestamp, j, f);
        if (r == kVoeOk) {
            if (jitter != nullptr) {
                *jitter = j;
            }
            if (fractionLost != nullptr) {
                *fractionLost = f;
            }
        }
        return r;
    });
}

int VoERTP_RTCP::GetRTPStatistics(int channel, unsigned int& averageJitterMs,
                                  unsigned int& maxJitterMs, unsigned int& discardedPackets) {
    return onChannel(channel, [&](Channel& c) {
        // The three figures come from the channel unchanged.
        return c.rtpStatistics(averageJitterMs, maxJitterMs, discardedPackets);
    });
}

int VoERTP_RTCP::GetRTCPStatistics(int channel, CallStatistics& stats) {
    return onChannel(channel, [&](Channel& c) { return c.rtcpStatistics(stats); });
}

}  // namespace voice
