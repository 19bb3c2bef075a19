/*
 * Implements the loop as a deque of posted tasks plus a multimap of timers keyed by deadline, both
 * under mutex_, with cv_ waking a thread blocked in run() or runUntil(). Each round runs the tasks
 * counted at its start, then the timers that were already scheduled and are due. Each timer is
 * taken out of the map under the lock and runs without it, holding the timer's own firing_ mutex
 * so that invalidate() can wait for it. A ManualClock wakes the loop through a listener; otherwise
 * the wait ends at the earliest deadline. A wake handler lets an outside loop drive runPending().
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A clock that jumps far ahead must not make a short repeating timer fire millions of times.
constexpr std::int64_t kMaxCatchUp = 100;
// runUntil() re-checks its predicate at least this often (it may watch other threads).
constexpr auto kPollSlice = std::chrono::milliseconds(5);

struct MainLoop {
    std::mutex mutex;
    std::unique_ptr<RunLoop> loop;
};

MainLoop& mainLoop() {
    static MainLoop state;
    return state;
}

} // namespace

void Timer::invalidate() {
    std::lock_guard firing(firing_);
    valid_ = false;
}

RunLoop& RunLoop::main() {
    auto& state = mainLoop();
    std::lock_guard lock(state.mutex);
    if (!state.loop) {
        state.loop = std::make_unique<RunLoop>();
        // Recording the building thread lets isCurrent() answer before the loop first runs.
        state.loop->thread_ = std::this_thread::get_id();
    }
    return *state.loop;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
    auto& state = mainLoop();
    std::unique_ptr<RunLoop> old;  // destroyed after the lock: its tasks' captures may call main()
    std::lock_guard lock(state.mutex);
    old = std::move(state.loop);
    state.loop = std::make_unique<RunLoop>(std::move(clock));
    state.loop->thread_ = std::this_thread::get_id();
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(clock ? std::move(clock) : Clock::shared()) {
    // Only a ManualClock gets a listener: advancing it calls wake(), because a loop waiting on
    // real time would not otherwise notice.
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) {
        clockListener_ = manual->addListener([this] { wake(); });
    }
}

RunLoop::~RunLoop() {
    // The listener captures this, so it is removed before the loop goes away; an id of 0 is
    // skipped.
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get()); manual && clockListener_) {
        manual->removeListener(clockListener_);
    }
}

void RunLoop::post(Task task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_all();
    }
    // The wake handler is called after mutex_ is released.
    callWakeHandler();
}

TimerHandle RunLoop::schedule(Clock::Duration delay, Task task, Clock::Duration repeat) {
    auto handle = std::make_shared<Timer>();
    if (!task) {
        // An empty task gives a handle that is invalid from the start and schedules nothing.
        handle->valid_ = false;
        return handle;
    }
    // Negative delays and repeats are clamped to zero: a negative delay is due on the next round,
    // and a zero repeat makes the timer one-shot.
    auto deadline = clock_->now() + std::max(delay, Clock::Duration::zero());
    {
        std::lock_guard lock(mutex_);
        insertTimer(deadline, {handle, std::move(task), std::max(repeat, Clock::Duration::zero()),
                               timerOrder_++});
        cv_.notify_all();
    }
    callWakeHandler();
    return handle;
}

void RunLoop::insertTimer(Clock::TimePoint deadline, TimerEntry entry) {
    // Among equal deadlines, keep schedule order (a re-armed repeating timer keeps its place).
    auto [first, last] = timers_.equal_range(deadline);
    // Example: with timers of order 3 and 7 at the same deadline, an entry of order 5 goes in
    // before the 7, so entries at one deadline stay sorted by order.
    auto pos = std::find_if(first, last, [&](const auto& e) { return e.second.order > entry.order; });
    timers_.emplace_hint(pos, deadline, std::move(entry));
}

void RunLoop::run() {
    thread_ = std::this_thread::get_id();
    for (;;) {
        runPending();
        std::unique_lock lock(mutex_);
        if (stopping_) break;
        waitForWork(lock, std::nullopt);
        if (stopping_) break;
    }
    // The flag is cleared on the way out. A stop() made before run() makes run() do one round and
    // return.
    consumeStop();
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cv_.notify_all();
}

bool RunLoop::consumeStop() {
    std::lock_guard lock(mutex_);
    return std::exchange(stopping_, false);
}

std::size_t RunLoop::runPending() {
    thread_ = std::this_thread::get_id();
    std::size_t count = runPostedTasks();
    return count + runDueTimers();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    thread_ = std::this_thread::get_id();
    // The timeout counts on steady_clock even with a manual clock, so a test whose predicate never
    // holds still ends.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runPending();
        if (pred()) return true;
        // Consuming the flag means this stop() does not also end a later run().
        if (consumeStop()) return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        std::unique_lock lock(mutex_);
        // The wait lasts at most 5 ms or until the end, so a predicate made true by another thread
        // is seen without a wakeup.
        waitForWork(lock, std::min(end, now + kPollSlice));
    }
}

bool RunLoop::isCurrent() const { return thread_.load() == std::this_thread::get_id(); }

std::size_t RunLoop::runPostedTasks() {
    std::size_t count = 0;
    std::size_t limit = 0;
    {
        std::lock_guard lock(mutex_);
        limit = tasks_.size();  // tasks posted by these tasks wait for the next round
    }
    for (; count < limit; ++count) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            // The queue is read under the lock for each task, so tasks run without the lock and
            // may post more.
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    return count;
}

std::size_t RunLoop::runDueTimers() {
    // now is read once per round, so a clock advanced during the round makes its timers wait for
    // the next round.
    const auto now = clock_->now();
    std::uint64_t limit = 0;
    {
        std::lock_guard lock(mutex_);
        // Timers scheduled from here on get orders at or above limit. A re-armed repeating timer
        // keeps its old order, so if its next deadline is still at or before now it fires again in
        // this same round; that is how missed periods are caught up.
        limit = timerOrder_;
    }
    std::size_t count = 0;
    Clock::TimePoint deadline;
    TimerEntry entry;
    while (takeDueTimer(now, limit, deadline, entry)) {
        if (fire(deadline, entry, now)) ++count;
        // Clearing the entry destroys the task's captures outside mutex_; otherwise the next
        // takeDueTimer() would destroy them by assignment while holding it.
        entry = {};
    }
    return count;
}

bool RunLoop::takeDueTimer(Clock::TimePoint now, std::uint64_t limit, Clock::TimePoint& deadline,
                           TimerEntry& entry) {
    std::vector<TimerEntry> dropped;  // invalidated timers, released outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
        // Invalidated timers are dropped wherever they sit in the map. Due timers with a newer
        // order are stepped over, and the scan ends at the first deadline after now.
        if (!it->second.handle->isValid()) {
            dropped.push_back(std::move(it->second));
            it = timers_.erase(it);
        } else if (it->first <= now && it->second.order < limit) {
            deadline = it->first;
            entry = std::move(it->second);
            timers_.erase(it);
            return true;
        } else if (it->first > now) {
            return false;
        } else {
            ++it;
        }
    }
    return false;
}

bool RunLoop::fire(Clock::TimePoint deadline, TimerEntry& entry, Clock::TimePoint now) {
    Timer& timer = *entry.handle;
    // firing_ is recursive so the task may invalidate its own timer; an invalidate() from another
    // thread waits here until the task returns.
    std::lock_guard firing(timer.firing_);
    // Checked again under firing_: a timer invalidated between take and fire stops here and is not
    // re-armed.
    if (!timer.isValid()) return false;
    const bool repeating = entry.repeat > Clock::Duration::zero();
    if (!repeating) timer.valid_ = false;
    entry.task();
    if (repeating && timer.isValid()) {
        auto next = deadline + entry.repeat;
        if (next < now) {
            // Example: repeat 10, deadline 0, now 2000: next is 10, missed is (2000 - 10) / 10 =
            // 199, so next moves ahead by (199 - 100 + 1) * 10 = 1000 to 1010, and the timer fires
            // at 1010 through 2000, 100 times in this round.
            auto missed = (now - next) / entry.repeat;
            if (missed >= kMaxCatchUp) next += (missed - kMaxCatchUp + 1) * entry.repeat;
        }
        // mutex_ is taken only for the insert, after the task has run, since tasks may post or
        // schedule.
        std::lock_guard lock(mutex_);
        insertTimer(next, std::move(entry));
    }
    return true;
}

bool RunLoop::hasWork() const {
    if (!tasks_.empty() || stopping_) return true;
    // Only the earliest timer is checked, as the map is ordered by deadline; an invalidated timer
    // there still counts, so the next round drops it.
    return !timers_.empty() && timers_.begin()->first <= clock_->now();
}

void RunLoop::waitForWork(std::unique_lock<std::mutex>& lock,
                          std::optional<std::chrono::steady_clock::time_point> until) {
    if (hasWork()) return;
    // A manual clock wakes us through its listener; the system clock is steady_clock.
    if (!clock_->isManual() && !timers_.empty()) {
        auto next = timers_.begin()->first;
        until = until ? std::min(*until, next) : next;
    }
    if (until) {
        // A timeout or a spurious wakeup just returns; the caller runs another round and waits
        // again.
        cv_.wait_until(lock, *until);
    } else {
        cv_.wait(lock);
    }
}

void RunLoop::wake() {
    {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }
    callWakeHandler();
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard lock(wakeHandlerMutex_);
    wakeHandler_ = std::move(handler);
}

void RunLoop::callWakeHandler() {
    // The handler is called under its own mutex, so setWakeHandler() does not return while a call
    // is under way.
    std::lock_guard lock(wakeHandlerMutex_);
    if (wakeHandler_) wakeHandler_();
}

std::optional<Clock::TimePoint> RunLoop::nextTimerDeadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

LoopThread::LoopThread(std::shared_ptr<Clock> clock)
    : loop_(std::make_shared<RunLoop>(std::move(clock))), thread_([loop = loop_] { loop->run(); }) {}

LoopThread::~LoopThread() {
    loop_->stop();
    // A task on the loop may drop the last reference to the loop's owner, which then ends here,
    // on the loop's own thread: that thread cannot join itself. It is let go instead, and ends
    // when the task returns, keeping the loop alive until then.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

} // namespace platform
