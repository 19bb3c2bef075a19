#pragma once
// Loudspeaker and microphone volume (0..255), microphone mute per channel (or for all with
// channel -1) and a per-channel playout scaling.
#include "platform/voice/VoEInterfaceBase.h"

namespace voice {

class VoEVolumeControl : public VoEInterfaceBase {
public:
    static VoEVolumeControl* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int SetSpeakerVolume(unsigned volume);
    int GetSpeakerVolume(unsigned& volume);
    int SetMicVolume(unsigned volume);
    int GetMicVolume(unsigned& volume);
    int SetInputMute(int channel, bool enable);
    int GetInputMute(int channel, bool& enabled);
    int SetChannelOutputVolumeScaling(int channel, float scaling);
    int GetChannelOutputVolumeScaling(int channel, float& scaling);

private:
    // The loudspeaker and the microphone differ only in which device call they make.
    int setDeviceVolume(unsigned volume, int (AudioDevice::*set)(unsigned));
    int readDeviceVolume(unsigned& volume, unsigned (AudioDevice::*get)() const);
};

}  // namespace voice
