/*
 * Forwards the channel's jitter-buffer statistics after onChannel's initialisation and channel
 * checks; any error the channel returns is recorded.
 */
#include "platform/voice/VoENetEqStats.h"

#include "platform/voice/VoiceEngine.h"

namespace voice {

VoENetEqStats* VoENetEqStats::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoENetEqStats& n = engine->netEqStats();
    n.addReference();
    return &n;
}

int VoENetEqStats::GetNetworkStatistics(int channel, NetworkStatistics& stats) {
    return onChannel(channel, [&](Channel& c) { return c.networkStatistics(stats); });
}

}  // namespace voice
