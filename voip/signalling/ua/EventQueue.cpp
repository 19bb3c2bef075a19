/*
 * A mutex-guarded FIFO that hands owned events from one thread to another. push appends and wakes
 * one waiter, and wait takes the oldest event, blocking up to the timeout.
 */
#include "voip/signalling/ua/EventQueue.h"

namespace ua {

void EventQueue::push(EventPtr event) {
    if (!event) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(std::move(event));
    }
    // Notifies after the lock is released, so the woken thread does not block on the mutex.
    ready_.notify_one();
}

EventPtr EventQueue::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (events_.empty() && timeout.count() > 0) {
        // The predicate keeps spurious wakeups from returning early.
        ready_.wait_for(guard, timeout, [this] { return !events_.empty(); });
    }
    if (events_.empty()) return {};
    EventPtr event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void EventQueue::clear() {
    // Declared before the guard, so it is destroyed after the lock is released, and the dropped
    // events are freed outside the mutex.
    std::deque<EventPtr> dropped;
    std::lock_guard<std::mutex> guard(mutex_);
    dropped.swap(events_);
}

std::size_t EventQueue::size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_.size();
}

} // namespace ua
