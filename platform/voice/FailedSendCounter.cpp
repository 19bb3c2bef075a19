/*
 * Keeps one process-wide atomic count behind the class's static methods; the function-local static
 * is created on first use, so no static initialisation order matters.
 */
#include "platform/voice/FailedSendCounter.h"

#include <atomic>

namespace voice {
namespace {
std::atomic<uint32_t>& counter() {
    static std::atomic<uint32_t> value{0};
    return value;
}
}  // namespace

// Relaxed ordering is enough because the count orders no other memory, only its own value.
void FailedSendCounter::increment() { counter().fetch_add(1, std::memory_order_relaxed); }
uint32_t FailedSendCounter::count() { return counter().load(std::memory_order_relaxed); }
void FailedSendCounter::reset() { counter().store(0, std::memory_order_relaxed); }

}  // namespace voice
