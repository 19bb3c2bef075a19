/*
 * Holds one global modifier factory behind a mutex. create copies the factory under the lock and
 * calls it unlocked, so a concurrent replacement cannot destroy it mid-call. Without a factory,
 * both modifiers are null.
 */
#include "platform/voice/TransportHooks.h"

#include <mutex>

namespace voice {
namespace {
struct HookState {
    std::mutex mutex;
    TransportHooks::Factory factory;
};
HookState& hooks() {
    static HookState s;
    return s;
}
}  // namespace

void TransportHooks::setFactory(Factory factory) {
    std::lock_guard lock(hooks().mutex);
    hooks().factory = std::move(factory);
}

ChannelModifiers TransportHooks::create(int channel) {
    Factory factory;
    {
        std::lock_guard lock(hooks().mutex);
        factory = hooks().factory;
    }
    return factory ? factory(channel) : ChannelModifiers{};
}

}  // namespace voice
