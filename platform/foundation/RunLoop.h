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
#include <optional>
#include <thread>

namespace platform {

class RunLoop;

class Timer {
public:
    // Stops the timer; after invalidate() returns the timer never fires again. Called from
    // another thread while the timer's task runs, it waits for that task to return, so do not
    // invalidate a timer while holding a lock that its task takes. A task may invalidate its
    // own timer.
    void invalidate();
    // False once invalidated, and for a one-shot timer from the moment it fires.
    bool isValid() const { return valid_.load(); }

private:
    friend class RunLoop;
    std::atomic<bool> valid_{true};
    std::recursive_mutex firing_;  // held while the task runs
};
using TimerHandle = std::shared_ptr<Timer>;

class RunLoop {
public:
    using Task = std::function<void()>;

    // The main loop, built on first use on Clock::shared(). Until it first runs, the thread
    // that built it counts as its thread.
    static RunLoop& main();
    // Builds a fresh main loop (on the given clock, nullptr: Clock::shared()) for a test; the
    // old one is destroyed with its pending tasks and timers. Nothing may keep a reference to
    // the main loop across a reset, and the old loop must not be running.
    static void resetMain(std::shared_ptr<Clock> clock = nullptr);

    explicit RunLoop(std::shared_ptr<Clock> clock = nullptr);  // nullptr: Clock::shared()
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Any thread. Tasks run on the loop's thread in the order they were posted.
    void post(Task task);
    // Any thread. One-shot (repeat <= 0) or repeating timer; the first firing is `delay` after
    // now on the loop's clock. Timers due at the same time fire in the order they were
    // scheduled. A repeating timer keeps its phase (deadline + repeat, no drift); when the
    // clock jumps several periods ahead it fires once per missed period, at most 100 times.
    TimerHandle schedule(Clock::Duration delay, Task task, Clock::Duration repeat = {});

    // Runs until stop(). The calling thread becomes the loop's thread. With a ManualClock the
    // loop sleeps until a task is posted or the clock advances.
    void run();
    // Any thread: makes the current (or else the next) run() or runUntil() return.
    void stop();
    // Runs what is due now: the tasks posted before the call, then the due timers in time
    // order (timers scheduled meanwhile wait for the next round). Returns how many tasks and
    // timers ran. The calling thread is the loop's thread.
    std::size_t runPending();
    // Runs the loop until pred() holds or the real-time timeout passes (or stop()); true if
    // pred() held. For tests; pred() is checked after every round and at least every 5 ms.
    bool runUntil(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // True on the thread that is running (or last ran) this loop.
    bool isCurrent() const;

    // For a loop that another event loop drives (the screens' Qt loop drives the main loop):
    // the handler is called, from any thread, whenever work is posted, a timer is scheduled
    // or a manual clock moves, so the driver can come back and call runPending(). It must
    // not call back into this loop synchronously. An empty handler removes it.
    void setWakeHandler(std::function<void()> handler);
    // The earliest timer deadline, for a driver that sleeps until then.
    std::optional<Clock::TimePoint> nextTimerDeadline() const;
    const std::shared_ptr<Clock>& clock() const { return clock_; }

private:
    struct TimerEntry {
        TimerHandle handle;
        Task task;
        Clock::Duration repeat;
        std::uint64_t order;
    };
    std::size_t runPostedTasks();
    std::size_t runDueTimers();
    bool takeDueTimer(Clock::TimePoint now, std::uint64_t limit, Clock::TimePoint& deadline,
                      TimerEntry& entry);
    bool fire(Clock::TimePoint deadline, TimerEntry& entry, Clock::TimePoint now);
    void insertTimer(Clock::TimePoint deadline, TimerEntry entry);  // mutex_ held
    bool hasWork() const;                                           // mutex_ held
    void waitForWork(std::unique_lock<std::mutex>& lock,
                     std::optional<std::chrono::steady_clock::time_point> until);
    bool consumeStop();
    void wake();
    void callWakeHandler();

    std::shared_ptr<Clock> clock_;
    int clockListener_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> tasks_;
    std::multimap<Clock::TimePoint, TimerEntry> timers_;
    std::uint64_t timerOrder_ = 0;
    bool stopping_ = false;
    std::atomic<std::thread::id> thread_{};
    std::mutex wakeHandlerMutex_;
    std::function<void()> wakeHandler_;
};

// A thread that runs its own RunLoop until destroyed.
class LoopThread {
public:
    explicit LoopThread(std::shared_ptr<Clock> clock = nullptr);
    // Stops the loop and joins; tasks still queued are dropped. Ended from a task on its own
    // loop, it lets the thread finish that task on its own instead.
    ~LoopThread();
    RunLoop& loop() { return *loop_; }

private:
    std::shared_ptr<RunLoop> loop_;
    std::thread thread_;
};

} // namespace platform
