#pragma once
// RTCP on or off and its interval, SSRCs, and the call statistics of both directions.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class VoERTP_RTCP : public VoEInterfaceBase {
public:
    static VoERTP_RTCP* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int SetRTCPStatus(int channel, bool enable);
    int GetRTCPStatus(int channel, bool& enabled);
    // Mean interval between this channel's reports (default 5000 ms; 100..60000).
    int SetRTCPInterval(int channel, int milliseconds);
    int SetLocalSSRC(int channel, unsigned int ssrc);
    int GetLocalSSRC(int channel, unsigned int& ssrc);
    int GetRemoteSSRC(int channel, unsigned int& ssrc);

    // The peer's last report on the stream this side sends (the uplink), with the NTP time
    // and RTP timestamp of its last sender report. -1 until the peer has reported on it.
    int GetRemoteRTCPData(int channel, unsigned int& NTPHigh, unsigned int& NTPLow,
                          unsigned int& timestamp, unsigned int& playoutTimestamp,
                          unsigned int* jitter = nullptr, unsigned short* fractionLost = nullptr);
    int GetRTPStatistics(int channel, unsigned int& averageJitterMs, unsigned int& maxJitterMs,
                         unsigned int& discardedPackets);
    // This side's last report on the stream it receives (the downlink), the round trip, and
    // the packet and byte counters of both directions.
    int GetRTCPStatistics(int channel, CallStatistics& stats);
};

}  // namespace voice
