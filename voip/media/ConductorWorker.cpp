#include "voip/media/ConductorWorker.h"

namespace qx_media_engine {

ConductorWorker::~ConductorWorker() { stop(); }

void ConductorWorker::start(std::function<void()> tick) {
    std::lock_guard lock(mutex_);
    if (thread_) return;
    thread_ = std::make_unique<platform::LoopThread>();
    tick_ = std::make_shared<std::function<void()>>(std::move(tick));
    startedAt_ = thread_->loop().clock()->now();
    timer_ = scheduleLocked(kTickPeriod);
}

void ConductorWorker::stop() {
    platform::TimerHandle timer;
    std::unique_ptr<platform::LoopThread> thread;
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timer_);
        thread = std::move(thread_);
    }
    // Outside the lock: a tick under way may be pausing, which takes it.
    if (timer) timer->invalidate();
    thread.reset();
}

void ConductorWorker::pause() {
    std::lock_guard lock(mutex_);
    if (!timer_) return;
    auto timer = std::move(timer_);
    // A tick may end its own timer at once. From another thread, ending it would wait for a
    // tick under way, which may wait for a lock the caller holds: the worker ends it instead.
    if (thread_->loop().isCurrent())
        timer->invalidate();
    else
        thread_->loop().post([timer] { timer->invalidate(); });
}

void ConductorWorker::resume() {
    std::lock_guard lock(mutex_);
    if (!thread_ || timer_) return;
    const auto sinceStart = std::chrono::duration_cast<platform::Clock::Duration>(
        thread_->loop().clock()->now() - startedAt_);
    timer_ = scheduleLocked(kTickPeriod - sinceStart % kTickPeriod);
}

bool ConductorWorker::ticking() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

platform::TimerHandle ConductorWorker::scheduleLocked(platform::Clock::Duration delay) {
    return thread_->loop().schedule(delay, [tick = tick_] { (*tick)(); }, kTickPeriod);
}

}  // namespace qx_media_engine
