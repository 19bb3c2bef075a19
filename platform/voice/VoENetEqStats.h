#pragma once
// Jitter-buffer statistics; reading them clears the loss-burst histogram and the rates.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class VoENetEqStats : public VoEInterfaceBase {
public:
    static VoENetEqStats* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int GetNetworkStatistics(int channel, NetworkStatistics& stats);
};

}  // namespace voice
