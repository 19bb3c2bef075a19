/*
 * Keeps the start parameters and every counted event id in one process-wide instance. Each access
 * takes a single mutex, so events read back in the order they arrived.
 */
#include "platform/kits/analytics/AnalyticsKit.h"

#include "platform/foundation/Logger.h"

namespace platform {

AnalyticsKit& AnalyticsKit::shared() {
    static AnalyticsKit kit;
    return kit;
}

// Goes through shared() to clear the single instance; the start parameters return to empty strings
// and policy 0.
void AnalyticsKit::reset() {
    AnalyticsKit& kit = shared();
    std::lock_guard lock(kit.mutex_);
    kit.started_ = false;
    kit.start_ = {};
    kit.events_.clear();
}

void AnalyticsKit::start(const std::string& appKey, int reportPolicy, const std::string& channel) {
    std::lock_guard lock(mutex_);
    started_ = true;
    start_ = {appKey, reportPolicy, channel};
}

void AnalyticsKit::event(const std::string& eventId) {
    // The log line is written before the lock is taken, so the logger is never called while the
    // mutex is held.
    Logger::shared().debug("Analytics", "event " + eventId);
    std::lock_guard lock(mutex_);
    events_.push_back(eventId);
}

bool AnalyticsKit::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

AnalyticsKit::Start AnalyticsKit::startParameters() const {
    std::lock_guard lock(mutex_);
    return start_;
}

std::vector<std::string> AnalyticsKit::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace platform
