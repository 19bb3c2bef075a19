/*
 * Keeps a process-wide flag, off until enable(true), that gates lowerThisThread(). That call reads
 * the calling thread's nice value and raises it by kSteps, capped at the lowest priority.
 */
#include "platform/foundation/BackgroundPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::background_priority {

namespace {

constexpr int kLowestNice = 19;

std::atomic<bool> lowering{false};

}  // namespace

void enable(bool on) { lowering.store(on, std::memory_order_relaxed); }

bool enabled() { return lowering.load(std::memory_order_relaxed); }

bool lowerThisThread() {
    if (!enabled()) return false;
    // PRIO_PROCESS with a thread id sets that one thread's nice value on Linux.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority can legitimately return -1, so errno is cleared first. Only -1 together with a
    // set errno counts as failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return false;
    // From nice 0 this sets 10; from nice 15 the cap gives 19.
    return ::setpriority(PRIO_PROCESS, thread, std::min(now + kSteps, kLowestNice)) == 0;
}

}  // namespace platform::background_priority
