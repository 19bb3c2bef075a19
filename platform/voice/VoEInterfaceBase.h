#pragma once
// Common ground of the kit's interface views: a reference count (GetInterface adds one,
// Release drops one) and the checks every channel call makes first: the kit must be
// initialised (error 8026) and the channel must exist (error 8002).
#include "platform/voice/EngineCore.h"
#include "platform/voice/VoiceErrors.h"

#include <atomic>

namespace voice {

class VoiceEngine;

class VoEInterfaceBase {
public:
    explicit VoEInterfaceBase(EngineCore& core) : core_(core) {}
    virtual ~VoEInterfaceBase() = default;
    VoEInterfaceBase(const VoEInterfaceBase&) = delete;
    VoEInterfaceBase& operator=(const VoEInterfaceBase&) = delete;

    // Drops one reference; returns how many remain (-1 when there was none to drop).
    int Release();
    int references() const { return references_.load(); }
    void addReference() { references_.fetch_add(1); }

protected:
    // Records the error and returns -1.
    int fail(int error);
    // 0, or -1 with error 8026 when the kit is not initialised.
    int checkInitialised();
    // Runs `fn` (which returns 0 or an error) on a live channel.
    template <class Fn>
    int onChannel(int channel, Fn&& fn) {
        if (!core_.initialised()) {
            return fail(kVoeNotInitialised);
        }
        std::shared_ptr<Channel> c = core_.channel(channel);
        if (!c) {
            return fail(kVoeChannelNotValid);
        }
        int result = fn(*c);
        return result == kVoeOk ? 0 : fail(result);
    }

    EngineCore& core_;

private:
    std::atomic<int> references_{0};
};

}  // namespace voice
