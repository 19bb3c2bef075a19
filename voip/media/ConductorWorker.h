#pragma once
// The Conductor's worker: a thread of its own that runs one tick every 3000 ms of the
// process clock (platform::Clock::shared()), so tests move a manual clock instead of waiting.
// The ticks keep the phase of start() and come only while someone needs them: a tick that
// finds nothing to do pauses the worker, and resume() brings it back on the same grid, so a
// waiting program's worker thread sleeps without waking.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace qx_media_engine {

class ConductorWorker {
public:
    static constexpr std::chrono::milliseconds kTickPeriod{3000};

    ConductorWorker() = default;
    ~ConductorWorker();
    ConductorWorker(const ConductorWorker&) = delete;
    ConductorWorker& operator=(const ConductorWorker&) = delete;

    // Starts the thread and its periodic timer; the first tick comes one period from now.
    // Does nothing while it runs already.
    void start(std::function<void()> tick);
    // Stops the timer, waiting for a tick under way, and joins the thread. Must not be called
    // from a tick, nor with a lock held that the tick takes.
    void stop();
    // No more ticks until resume(); a tick under way finishes. Never waits for a tick.
    void pause();
    // Ticks again, at the next point of start()'s 3000 ms grid; nothing when not started or
    // not paused. Never waits for a tick, so it may be called with the tick's lock held.
    void resume();
    bool running() const { return thread_ != nullptr; }
    // True while a tick is due (started and not paused).
    bool ticking() const;

private:
    platform::TimerHandle scheduleLocked(platform::Clock::Duration delay);  // mutex_ held

    mutable std::mutex mutex_;
    std::unique_ptr<platform::LoopThread> thread_;
    std::shared_ptr<std::function<void()>> tick_;
    platform::Clock::TimePoint startedAt_{};
    platform::TimerHandle timer_;
};

}  // namespace qx_media_engine
