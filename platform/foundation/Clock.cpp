/*
 * Provides the real clock and a process-wide clock, kept behind a mutex, that tests can replace.
 * It also provides ManualClock, whose time moves only through advance() and setWallTime().
 * advance() moves both times and then calls each registered listener by id. Listeners may be added
 * or removed from other threads, and removal waits for any listener call already under way.
 */
#include "platform/foundation/Clock.h"

#include <algorithm>

namespace platform {

namespace {

class SystemClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

struct SharedClock {
    std::mutex mutex;
    std::shared_ptr<Clock> clock;
};

SharedClock& sharedClock() {
    static SharedClock state;
    return state;
}

} // namespace

std::shared_ptr<Clock> Clock::system() {
    // One instance for the whole process; shared() falls back to it while no clock is installed.
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<Clock> Clock::shared() {
    auto& state = sharedClock();
    std::lock_guard lock(state.mutex);
    // Copying the pointer under the lock keeps the returned clock alive after it is replaced.
    // setShared(nullptr) brings back the system clock.
    return state.clock ? state.clock : system();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    auto& state = sharedClock();
    std::lock_guard lock(state.mutex);
    state.clock = std::move(clock);
}

ManualClock::ManualClock(WallTime wallStart)
    : monotonic_(std::chrono::steady_clock::now()), wall_(wallStart) {}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

Clock::WallTime ManualClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::advance(Duration by) {
    by = std::max(by, Duration::zero());
    std::vector<int> ids;
    {
        std::lock_guard lock(mutex_);
        monotonic_ += by;
        wall_ += by;
        // Only the ids are copied here. Each listener is looked up again just before it runs, so
        // one removed meanwhile is skipped. One added during the calls waits for the next advance.
        for (const auto& listener : listeners_) ids.push_back(listener.first);
    }
    // Listeners run outside mutex_ (they lock their run loop, which may read this clock),
    // but under notifying_, so removeListener() can wait until a running one has returned.
    std::lock_guard notifying(notifying_);
    for (int id : ids) {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                   [id](const auto& entry) { return entry.first == id; });
            if (it == listeners_.end()) continue;  // removed by an earlier listener
            listener = it->second;
        }
        listener();
    }
}

void ManualClock::setWallTime(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

int ManualClock::addListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ManualClock::removeListener(int id) {
    // notifying_ is recursive, so a listener calling this on the advancing thread re-enters the
    // lock instead of deadlocking. Another thread waits until the current listener call returns.
    std::lock_guard notifying(notifying_);
    std::function<void()> removed;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const auto& entry) { return entry.first == id; });
    if (it == listeners_.end()) return;
    removed = std::move(it->second);
    listeners_.erase(it);
}

} // namespace platform
