#pragma once
// When an account whose registration lapsed registers again on its own: after the wait the
// registrar asked for in its Retry-After, else after a back-off of 5 s that doubles with each
// failure in a row up to 2 minutes, so a server that is down is neither flooded nor left
// unvisited for long. Times are the core's clock, in whole seconds.
#include <cstdint>
#include <optional>

class RegistrationRetry {
public:
    static constexpr std::int64_t kFirstBackOffSeconds = 5;
    static constexpr std::int64_t kLongestBackOffSeconds = 120;
    // A Retry-After longer than this is taken as this: a registrar that asks for a day would
    // otherwise leave the phone unreachable for that long.
    static constexpr std::int64_t kLongestRetryAfterSeconds = 3600;

    // Plans the next attempt after a failure at `now`; retryAfter: the registrar's wait in
    // seconds, 0 when it gave none. Returns when it is due.
    std::int64_t plan(std::int64_t now, int retryAfter);
    // Nothing planned any more, and the next failure starts the back-off again (after a
    // success, a logout, a new registration).
    void reset();
    // The time of the planned attempt; none when nothing is planned.
    std::optional<std::int64_t> dueAt() const { return dueAt_; }
    // The planned attempt's time has come; it is then no longer planned.
    bool takeDue(std::int64_t now);

private:
    int failures_ = 0;
    std::optional<std::int64_t> dueAt_;
};
