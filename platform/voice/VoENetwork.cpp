/*
 * Network calls on a channel, plus the process-wide packet mode and failed-send count. Channel
 * calls go through onChannel. The packet mode and the failed-send count live in PacketModeFlag and
 * FailedSendCounter, not in the channel.
 */
#include "platform/voice/VoENetwork.h"

#include "platform/voice/FailedSendCounter.h"
#include "platform/voice/PacketModeFlag.h"
#include "platform/voice/Trace.h"
#include "platform/voice/VoiceEngine.h"

namespace voice {

VoENetwork* VoENetwork::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoENetwork& n = engine->network();
    n.addReference();
    return &n;
}

int VoENetwork::SendUDPPacket(int channel, const void* data, unsigned int length,
                              int& transmittedBytes, bool useRtcpSocket) {
    // Zeroed first so it reads 0 on every failure path. The 1500-byte limit is checked before
    // initialisation and the channel, so an oversized packet gives invalid argument even on an
    // uninitialised engine. The limit also keeps the cast to int in range.
    transmittedBytes = 0;
    if (length > 1500) {
        return fail(kVoeInvalidArgument);
    }
    return onChannel(channel, [&](Channel& c) {
        return c.sendUdpPacket(data, static_cast<int>(length), transmittedBytes, useRtcpSocket);
    });
}

int VoENetwork::SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds) {
    const int result = onChannel(channel, [&](Channel& c) {
        return c.setPacketTimeoutNotification(enable, timeoutSeconds);
    });
    // Called whether or not the channel accepted the setting.
    core_.timeoutWatchChanged();
    return result;
}

int VoENetwork::GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds) {
    return onChannel(
        channel, [&](Channel& c) { return c.packetTimeoutNotification(enabled, timeoutSeconds); });
}

int VoENetwork::SetPacketMode(int channel, int mode) {
    Trace::add(kTraceApiCall, kTraceVoice, channel, "SetPacketMode(channel=%d, mode=%d)", channel,
               mode);
    return onChannel(channel, [&](Channel& c) {
        Trace::add(kTraceInfo, kTraceVoice, c.id(), "Channel::SetPacketMode()");
        Trace::add(kTraceModuleCall, kTraceRtpRtcp, c.id(), "uiPacketMode(%u)",
                   static_cast<unsigned>(mode));
        // The channel is only validated and traced; the mode itself is process-wide.
        PacketModeFlag::set(mode);
        return kVoeOk;
    });
}

uint32_t VoENetwork::FailedSendCount() { return FailedSendCounter::count(); }

void VoENetwork::ResetFailedSendCount() { FailedSendCounter::reset(); }

}  // namespace voice
