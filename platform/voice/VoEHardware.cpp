/*
 * Device enumeration, device selection and loudspeaker switching, each forwarded to the
 * AudioDevice reached through the core. Every public call checks initialisation first. It then
 * takes an EngineCore::DeviceAccess and uses the raw device pointer only while that object is in
 * scope. A null device gives a zero count, a false loudspeaker status or a failure, depending on
 * the call.
 */
#include "platform/voice/VoEHardware.h"

#include "platform/voice/VoiceEngine.h"

#include <cstdio>
#include <string>

namespace voice {

VoEHardware* VoEHardware::GetInterface(VoiceEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    VoEHardware& h = engine->hardware();
    h.addReference();
    return &h;
}

int VoEHardware::GetNumOfRecordingDevices(int& devices) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    // Without a device the count is 0 and the call still succeeds.
    devices = d != nullptr ? d->recordingDevices() : 0;
    return 0;
}

int VoEHardware::GetNumOfPlayoutDevices(int& devices) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    devices = d != nullptr ? d->playoutDevices() : 0;
    return 0;
}

// Shared by both name getters; recording selects which list is used. The device's single name text
// is copied into both name and guid. Either may be null, and each is cut to 127 characters plus
// NUL by snprintf.
static int deviceName(EngineCore& core, bool recording, int index, char name[128], char guid[128]) {
    EngineCore::DeviceAccess access = core.device();
    AudioDevice* d = access.get();
    std::string text;
    if (d == nullptr || d->deviceName(recording, index, text) != 0) {
        return -1;
    }
    if (name != nullptr) {
        std::snprintf(name, 128, "%s", text.c_str());
    }
    if (guid != nullptr) {
        std::snprintf(guid, 128, "%s", text.c_str());
    }
    return 0;
}

int VoEHardware::GetRecordingDeviceName(int index, char name[128], char guid[128]) {
    if (checkInitialised() != 0) {
        return -1;
    }
    // Any lookup failure, including a missing device, is recorded as invalid argument.
    return deviceName(core_, true, index, name, guid) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEHardware::GetPlayoutDeviceName(int index, char name[128], char guid[128]) {
    if (checkInitialised() != 0) {
        return -1;
    }
    return deviceName(core_, false, index, name, guid) == 0 ? 0 : fail(kVoeInvalidArgument);
}

// The stereo channel argument is not used; only the index reaches the device.
int VoEHardware::SetRecordingDevice(int index, StereoChannel) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    return d != nullptr && d->setRecordingDevice(index) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEHardware::SetPlayoutDevice(int index) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    return d != nullptr && d->setPlayoutDevice(index) == 0 ? 0 : fail(kVoeInvalidArgument);
}

int VoEHardware::SetLoudspeakerStatus(bool enable) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    // Failures here are recorded as audio-device errors, not as invalid argument.
    return d != nullptr && d->setLoudspeaker(enable) == 0 ? 0 : fail(kVoeAudioDeviceError);
}

int VoEHardware::GetLoudspeakerStatus(bool& enabled) {
    if (checkInitialised() != 0) {
        return -1;
    }
    EngineCore::DeviceAccess access = core_.device();
    AudioDevice* d = access.get();
    enabled = d != nullptr && d->loudspeaker();
    return 0;
}

}  // namespace voice
