#pragma once
// When keep-alive datagrams go out. The stack's thread asks at the end of every pass;
// tests drive it with explicit times.
#include <chrono>
#include <optional>

namespace ua {

class KeepAliveSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Milliseconds = std::chrono::milliseconds;

    explicit KeepAliveSchedule(Milliseconds interval = Milliseconds(20000));

    // The configured keep-alive period in ms: any positive value means one keep-alive per
    // interval, 0 or less none.
    void setPeriod(int periodMs);
    // The period in force: the interval while keep-alives are on, else what was configured.
    int period() const { return periodMs_; }
    bool enabled() const { return periodMs_ > 0; }

    // One pass at `now`. The first pass sets the deadline; a pass at or after it returns by how
    // much it was passed (keep-alives are due) and sets the next deadline. Nothing is due while
    // keep-alives are off.
    std::optional<Milliseconds> pass(TimePoint now);
    // Forget the deadline (the stack quit).
    void restart() { deadline_.reset(); }

private:
    Milliseconds interval_;
    int periodMs_ = 0;
    std::optional<TimePoint> deadline_;
};

} // namespace ua
