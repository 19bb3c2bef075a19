/*
 * Plans registration retries: plan doubles a 5 s wait for each earlier failure up to 120 s or uses
 * the capped Retry-After instead, and takeDue uses up the planned time once it has come.
 */
#include "voip/signalling/core/RegistrationRetry.h"

#include <algorithm>

RegistrationRetry::TimePoint RegistrationRetry::plan(TimePoint now, int retryAfter) {
    // failures_ of 0 to 5 gives 5, 10, 20, 40, 80, then 160 capped to 120 s; the loop stops at the
    // cap, so many failures cannot overflow the wait.
    std::int64_t wait = kFirstBackOffSeconds;
    for (int doubled = 0; doubled < failures_ && wait < kLongestBackOffSeconds; ++doubled)
        wait *= 2;
    wait = std::min(wait, kLongestBackOffSeconds);
    // A Retry-After replaces the back-off even when it is shorter, yet still counts as a failure
    // in a row.
    if (retryAfter > 0) wait = std::min<std::int64_t>(retryAfter, kLongestRetryAfterSeconds);
    ++failures_;
    dueAt_ = now + std::chrono::seconds(wait);
    return *dueAt_;
}

void RegistrationRetry::reset() {
    failures_ = 0;
    dueAt_.reset();
}

bool RegistrationRetry::takeDue(TimePoint now) {
    if (!dueAt_ || now < *dueAt_) return false;
    dueAt_.reset();
    return true;
}
