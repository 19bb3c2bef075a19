#pragma once
// Speech enhancement: echo control, gain control and noise suppression of the microphone
// path, and per channel noise suppression and gain control of what it plays.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class VoEAudioProcessing : public VoEInterfaceBase {
public:
    static VoEAudioProcessing* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int SetNsStatus(bool enable, NsModes mode = kNsUnchanged);
    int GetNsStatus(bool& enabled, NsModes& mode);
    int SetAgcStatus(bool enable, AgcModes mode = kAgcUnchanged);
    int GetAgcStatus(bool& enabled, AgcModes& mode);
    int SetAgcConfig(AgcConfig config);
    int GetAgcConfig(AgcConfig& config);
    // kEcAecm is the mobile echo control, kEcAec the full one; they exclude each other.
    int SetEcStatus(bool enable, EcModes mode = kEcUnchanged);
    int GetEcStatus(bool& enabled, EcModes& mode);
    int SetAECMMode(AecmModes mode = kAecmSpeakerphone, bool enableCNG = true);
    int GetAECMMode(AecmModes& mode, bool& enabledCNG);

    int SetRxNsStatus(int channel, bool enable, NsModes mode = kNsUnchanged);
    int GetRxNsStatus(int channel, bool& enabled, NsModes& mode);
    int SetRxAgcStatus(int channel, bool enable, AgcModes mode = kAgcUnchanged);
    int GetRxAgcStatus(int channel, bool& enabled, AgcModes& mode);
};

}  // namespace voice
