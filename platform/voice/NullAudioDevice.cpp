/*
 * Gives the engine a silent microphone by zeroing every frame it asks for.
 */
#include "platform/voice/NullAudioDevice.h"

#include <algorithm>

namespace voice {

void NullAudioDevice::readMicrophone(int16_t* frame) {
    std::fill(frame, frame + AudioDeviceClient::kFrameSamples, 0);
}

}  // namespace voice
