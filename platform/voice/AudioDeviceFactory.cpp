/*
 * Holds one process-wide maker under a mutex. create() uses that maker when one is set, otherwise
 * ALSA when a card exists, otherwise the null device.
 */
#include "platform/voice/AudioDeviceFactory.h"

#include "platform/voice/AlsaAudioDevice.h"
#include "platform/voice/NullAudioDevice.h"

#include <mutex>

namespace voice {
namespace {
struct FactoryState {
    std::mutex mutex;
    AudioDeviceFactory::Maker maker;
};
// A function-local static, built once on first use with thread-safe initialisation.
FactoryState& factory() {
    static FactoryState s;
    return s;
}
}  // namespace

void AudioDeviceFactory::setMaker(Maker maker) {
    std::lock_guard lock(factory().mutex);
    factory().maker = std::move(maker);
}

std::unique_ptr<AudioDevice> AudioDeviceFactory::create() {
    Maker maker;
    {
        std::lock_guard lock(factory().mutex);
        // The maker is copied under the lock and called after the lock is released, so a maker may
        // itself call setMaker() without deadlock.
        maker = factory().maker;
    }
    if (maker) {
        return maker();
    }
    if (AlsaAudioDevice::available()) {
        return std::make_unique<AlsaAudioDevice>();
    }
    return std::make_unique<NullAudioDevice>();
}

}  // namespace voice
