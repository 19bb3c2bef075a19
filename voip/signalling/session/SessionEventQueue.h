#pragma once
// The session event queue: oldest first, one mutex for every access. Statuses are posted
// from the core thread, from application threads inside the plain-function interface and
// from the media engine's threads; only the event thread takes them out.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/core/SessionEvent.h"

class SessionEventQueue {
public:
    void post(int type, std::string_view text, int code, const std::string& callId = {});
    // The oldest event, removed from the queue; nullopt when the queue is empty.
    std::optional<SessionEvent> take();
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<SessionEvent> events_;
};
