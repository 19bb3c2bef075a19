#pragma once
// Raw datagrams on a channel's sockets, the packet time-out notification, packet mode and
// the process-wide count of failed sends.
#include "platform/voice/VoEInterfaceBase.h"

#include <cstdint>

namespace voice {

class VoENetwork : public VoEInterfaceBase {
public:
    static VoENetwork* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    // Sends `data` as it is from the channel's RTP (or RTCP) socket to its destination.
    int SendUDPPacket(int channel, const void* data, unsigned int length, int& transmittedBytes,
                      bool useRtcpSocket = false);
    // After timeoutSeconds (1..150) without RTP the observer gets 8035 once; the next RTP
    // packet then brings 8082. The time counts from StartReceive when no packet came yet.
    int SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds = 2);
    int GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds);
    // Mode 1 switches the process-wide packet mode on, anything else off (PacketModeFlag).
    int SetPacketMode(int channel, int mode);

    static uint32_t FailedSendCount();
    static void ResetFailedSendCount();
};

}  // namespace voice
