#pragma once
// Events travel from the stack's thread to the signalling layer's thread through this queue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "voip/signalling/ua/Event.h"

namespace ua {

class EventQueue {
public:
    void push(EventPtr event);
    // The oldest event, waiting at most `timeout` for one; null when none came. A zero
    // timeout never waits.
    EventPtr wait(std::chrono::milliseconds timeout);
    void clear();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<EventPtr> events_;
};

} // namespace ua
