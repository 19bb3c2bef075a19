#pragma once
// A run loop: the main thread's (RunLoop::main()) serves screens, delegate callbacks and
// timers; worker threads may run loops of their own. Other threads hand work to a loop with
// post(), which runs tasks in FIFO order on the loop's thread. Timers follow the loop's clock,
// so a ManualClock makes them fire when a test advances time, without sleeping.
#include "platform/foundation/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class RunLoop;

class Timer {
public:
    // Stops the timer; after invalidate() returns the timer never fires again (a firing that
    // is in progress on the loop thread finishes).
    void invalidate();
    bool isValid() const { return valid_.load(); }

private:
    friend class RunLoop;
    std::atomic<bool> valid_{true};
};
using TimerHandle = std::shared_ptr<Timer>;

class RunLoop {
public:
    using Task = std::function<void()>;

    static RunLoop& main();
    // Builds a fresh main loop (on the given clock) for a test; the old one is dropped.
    static void resetMain(std::shared_ptr<Clock> clock = nullptr);

    explicit RunLoop(std::shared_ptr<Clock> clock = nullptr);  // nullptr: Clock::shared()
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void post(Task task);
    // One-shot (repeat == 0) or repeating timer; the first firing is after `delay`.
    TimerHandle schedule(Clock::Duration delay, Task task, Clock::Duration repeat = {});

    // Runs until stop(). The calling thread becomes the loop's thread.
    void run();
    void stop();
    // Runs everything that is due now (posted tasks, then due timers in time order) and
    // returns the number of tasks and timers run. The calling thread is the loop's thread.
    std::size_t runPending();
    // Runs the loop until pred() holds or the real-time timeout passes; true if pred() held.
    bool runUntil(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // True on the thread that is running (or last ran) this loop.
    bool isCurrent() const;
    const std::shared_ptr<Clock>& clock() const { return clock_; }

private:
    struct TimerEntry {
        TimerHandle handle;
        Task task;
        Clock::Duration repeat;
        std::uint64_t order;
    };
    bool runOne(std::unique_lock<std::mutex>& lock);
    void wake();

    std::shared_ptr<Clock> clock_;
    int clockListener_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::multimap<Clock::TimePoint, TimerEntry> timers_;
    std::uint64_t timerOrder_ = 0;
    bool stopping_ = false;
    std::atomic<std::thread::id> thread_{};
};

// A thread that runs its own RunLoop until destroyed.
class LoopThread {
public:
    explicit LoopThread(std::shared_ptr<Clock> clock = nullptr);
    ~LoopThread();  // stops the loop and joins
    RunLoop& loop() { return *loop_; }

private:
    std::unique_ptr<RunLoop> loop_;
    std::thread thread_;
};

} // namespace platform
