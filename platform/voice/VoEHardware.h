/*
 * Declares the hardware view of the engine; its calls return 0, or -1 with the error recorded
 * through the base class.
 */
#pragma once
// Audio devices: enumeration, choice of recording and playout device, loudspeaker.
#include "platform/voice/VoEInterfaceBase.h"
#include "platform/voice/VoiceTypes.h"

namespace voice {

class VoEHardware : public VoEInterfaceBase {
public:
    static VoEHardware* GetInterface(VoiceEngine* engine);
    using VoEInterfaceBase::VoEInterfaceBase;

    int GetNumOfRecordingDevices(int& devices);
    int GetNumOfPlayoutDevices(int& devices);
    // name and guid each take at most 128 bytes, and both receive the same device name.
    int GetRecordingDeviceName(int index, char name[128], char guid[128]);
    int GetPlayoutDeviceName(int index, char name[128], char guid[128]);
    int SetRecordingDevice(int index, StereoChannel recordingChannel = kStereoBoth);
    int SetPlayoutDevice(int index);
    int SetLoudspeakerStatus(bool enable);
    int GetLoudspeakerStatus(bool& enabled);
};

}  // namespace voice
