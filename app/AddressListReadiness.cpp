/*
 * One mutex guards both the finished flag and the queued callbacks. publish wakes blocked waiters
 * through the condition variable and runs the queued callbacks, while whenFinished either queues
 * its callback or runs it at once.
 */
#include "app/AddressListReadiness.h"

bool AddressListReadiness::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void AddressListReadiness::reset() {
    std::lock_guard lock(mutex_);
    finished_ = false;
}

void AddressListReadiness::publish() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // Taking the queue out under the lock lets the callbacks run unlocked, so they may call
        // back into this object without deadlock.
        waiting.swap(waiting_);
    }
    changed_.notify_all();
    for (auto& finished : waiting) finished();
}

void AddressListReadiness::whenFinished(std::function<void()> finished) {
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            waiting_.push_back(std::move(finished));
            return;
        }
    }
    finished();
}

void AddressListReadiness::wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
}

bool AddressListReadiness::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return finished_; });
}
