#pragma once
// The Conductor's worker: a thread of its own that runs one tick every 3000 ms of the
// process clock (platform::Clock::shared()), so tests move a manual clock instead of waiting.
#include <chrono>
#include <functional>
#include <memory>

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
    bool running() const { return thread_ != nullptr; }

private:
    std::unique_ptr<platform::LoopThread> thread_;
    platform::TimerHandle timer_;
};

}  // namespace qx_media_engine
