/*
 * Keeps one deadline for keep-alives and reports how late each pass at or after that deadline
 * came.
 */
#include "voip/signalling/ua/KeepAliveSchedule.h"

namespace ua {

KeepAliveSchedule::KeepAliveSchedule(Milliseconds interval) : interval_(interval) {}

void KeepAliveSchedule::setPeriod(int periodMs) {
    periodMs_ = periodMs > 0 ? static_cast<int>(interval_.count()) : periodMs;
}

std::optional<KeepAliveSchedule::Milliseconds> KeepAliveSchedule::pass(TimePoint now) {
    if (!enabled()) return std::nullopt;
    if (!deadline_) deadline_ = now + Milliseconds(periodMs_);
    if (now < *deadline_) return std::nullopt;
    const auto late = std::chrono::duration_cast<Milliseconds>(now - *deadline_);
    // The next deadline counts from now, not from the old deadline. With 20000 ms, a pass 5 ms
    // late returns 5, and the next deadline falls 20000 ms after that pass.
    deadline_ = now + Milliseconds(periodMs_);
    return late;
}

} // namespace ua
