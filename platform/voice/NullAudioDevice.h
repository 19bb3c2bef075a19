#pragma once
// A device with a silent microphone and a loudspeaker that plays nowhere: the engine runs
// (network, statistics, events) without any sound hardware.
#include "platform/voice/ClockedAudioDevice.h"

namespace voice {

class NullAudioDevice : public ClockedAudioDevice {
public:
    explicit NullAudioDevice(Pacing pacing = Pacing::Paced, DeviceFailures failures = {})
        : ClockedAudioDevice(pacing, failures) {}
    ~NullAudioDevice() override { stopClock(); }

protected:
    void readMicrophone(int16_t* frame) override;
    void writeSpeaker(const int16_t*) override {}
    const char* name() const override { return "null device"; }
};

}  // namespace voice
