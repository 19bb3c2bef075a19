/*
 * Events leave in the order they were posted: post appends at the back and take removes from the
 * front, both under the one mutex.
 */
#include "voip/signalling/session/SessionEventQueue.h"

#include <string>
#include <utility>

void SessionEventQueue::post(int type, std::string_view text, int code,
                             const std::string& callId) {
    // The event is built before the lock is taken, so copying the text does not hold up other
    // threads.
    SessionEvent event{type, code, std::string(text), callId};
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::optional<SessionEvent> SessionEventQueue::take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    SessionEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::size_t SessionEventQueue::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

void SessionEventQueue::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}
