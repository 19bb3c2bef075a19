#pragma once
// When an account whose registration lapsed registers again on its own: after the wait the
// registrar asked for in its Retry-After, else after a back-off of 5 s that doubles with each
// failure in a row up to 2 minutes, so a server that is down is neither flooded nor left
// unvisited for long. Times are the core's clock, to its own precision: a wait counted from a
// whole second would let the attempt go up to a second before the server asked.
#include <chrono>
#include <cstdint>
#include <optional>

class RegistrationRetry {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::int64_t kFirstBackOffSeconds = 5;
    static constexpr std::int64_t kLongestBackOffSeconds = 120;
    // A Retry-After longer than this is taken as this: a registrar that asks for a day would
    // otherwise leave the phone unreachable for that long.
    static constexpr std::int64_t kLongestRetryAfterSeconds = 3600;

    // Plans the next attempt after a failure at `now`; retryAfter: the registrar's wait in
    // seconds, 0 when it gave none. Returns when it is due.
    TimePoint plan(TimePoint now, int retryAfter);
    // Nothing planned any more, and the next failure starts the back-off again (after a
    // success, a logout, a new registration).
    void reset();
    // The time of the planned attempt; none when nothing is planned.
    std::optional<TimePoint> dueAt() const { return dueAt_; }
    // The planned attempt's time has come; it is then no longer planned.
    bool takeDue(TimePoint now);

private:
    int failures_ = 0;
    std::optional<TimePoint> dueAt_;
};
