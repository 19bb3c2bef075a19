/*
 * Volume and mute controls. Device volumes go through setDeviceVolume and readDeviceVolume, which
 * take a member-function pointer to the AudioDevice call, so speaker and microphone share the same
 * checks. Mute and output scaling act on a channel through onChannel, and for mute channel -1
 * means every channel.
 */
#include "platform/voice/VoEVolumeControl.h"

#include "platform/voice/VoiceEngine.h"

namespace voice {

VoEVolumeControl* VoEVolumeControl::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEVolumeControl& v = engine->volume();
    v.addReference();
    return &v;
}

int VoEVolumeControl::SetSpeakerVolume(unsigned volume) {
    return setDeviceVolume(volume, &AudioDevice::setSpeakerVolume);
}

int VoEVolumeControl::GetSpeakerVolume(unsigned& volume) {
    return readDeviceVolume(volume, &AudioDevice::speakerVolume);
}

int VoEVolumeControl::SetMicVolume(unsigned volume) {
    return setDeviceVolume(volume, &AudioDevice::setMicrophoneVolume);
}

int VoEVolumeControl::GetMicVolume(unsigned& volume) {
    return readDeviceVolume(volume, &AudioDevice::microphoneVolume);
}

int VoEVolumeControl::setDeviceVolume(unsigned volume, int (AudioDevice::*set)(unsigned)) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // The range check follows the initialisation check, so 256 on an initialised engine gives
    // invalid argument (8005). A missing device or a device failure gives 8060.
    if (volume > 255) {
        return fail(kVoeInvalidArgument);
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    return d != nullptr && (d->*set)(volume) == 0 ? 0 : fail(kVoeAudioDeviceError);
}

// Without a device the volume reads as 0.
int VoEVolumeControl::readDeviceVolume(unsigned& volume, unsigned (AudioDevice::*get)() const) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    volume = d != nullptr ? (d->*get)() : 0;
    return 0;
}

int VoEVolumeControl::SetInputMute(int channel, bool enable) {
    // -1 bypasses onChannel: only initialisation is checked, and the core's result is returned as
    // it is without being recorded here.
    if (channel == -1) {
        if (checkInitialised() != 0) {
            return -1;
        }
        return core_.setInputMuteAll(enable);
    }
    return onChannel(channel, [&](Channel& c) { return c.setInputMute(enable); });
}

int VoEVolumeControl::GetInputMute(int channel, bool& enabled) {
    // -1 reads the core-wide mute rather than any channel's.
    if (channel == -1) {
        if (checkInitialised() != 0) {
            return -1;
        }
        enabled = core_.inputMuteAll();
        return 0;
    }
    return onChannel(channel, [&](Channel& c) {
        enabled = c.inputMute();
        return kVoeOk;
    });
}

int VoEVolumeControl::SetChannelOutputVolumeScaling(int channel, float scaling) {
    // Any range check on scaling is left to the channel's result.
    return onChannel(channel, [&](Channel& c) { return c.setOutputVolumeScaling(scaling); });
}

int VoEVolumeControl::GetChannelOutputVolumeScaling(int channel, float& scaling) {
    return onChannel(channel, [&](Channel& c) {
        scaling = c.outputVolumeScaling();
        return kVoeOk;
    });
}

}  // namespace voice
