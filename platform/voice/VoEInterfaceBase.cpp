/*
 * Reference counting and error recording shared by the interface views.
 */
#include "platform/voice/VoEInterfaceBase.h"

#include "platform/voice/Trace.h"

namespace voice {

int VoEInterfaceBase::Release() {
    int current = references_.load();
    // On failure compare_exchange_weak reloads current, so the loop retries until it lowers a
    // positive count or sees 0. With 2 references held, Release returns 1.
    while (current > 0 && !references_.compare_exchange_weak(current, current - 1)) {
    }
    if (current <= 0) {
        Trace::add(kTraceWarning, kTraceVoice, -1,
                   "Release() called more often than GetInterface()");
        return -1;
    }
    return current - 1;
}

int VoEInterfaceBase::fail(int error) {
    core_.setLastError(error);
    return -1;
}

int VoEInterfaceBase::checkInitialised() {
    return core_.initialised() ? 0 : fail(kVoeNotInitialised);
}

}  // namespace voice
