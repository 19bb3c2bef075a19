#pragma once
// Where VoEBase::Init gets its device when it is given none: a process-wide maker that the
// application (or a test) may replace. By default the sound card through ALSA when the
// machine has one, else the null device.
#include "platform/voice/AudioDevice.h"

#include <functional>
#include <memory>

namespace voice {

class AudioDeviceFactory {
public:
    using Maker = std::function<std::unique_ptr<AudioDevice>()>;

    // An empty maker restores the default.
    static void setMaker(Maker maker);
    static std::unique_ptr<AudioDevice> create();
};

}  // namespace voice
