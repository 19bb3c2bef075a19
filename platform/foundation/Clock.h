#pragma once
// Time as the code sees it. Production uses the system clock; tests use a ManualClock and
// move time forward instead of sleeping.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Clock {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;    // monotonic, for timers
    virtual WallTime wallNow() const = 0; // calendar time, for stamps and texts
    virtual bool isManual() const { return false; }

    // The clock the process uses (system unless a test installed another).
    static std::shared_ptr<Clock> shared();
    static void setShared(std::shared_ptr<Clock> clock);
    static std::shared_ptr<Clock> system();
};

class ManualClock : public Clock {
public:
    explicit ManualClock(WallTime wallStart = std::chrono::system_clock::now());
    TimePoint now() const override;
    WallTime wallNow() const override;
    bool isManual() const override { return true; }

    // Moves both times forward and tells the listeners (run loops wake to fire due timers).
    // A negative step counts as zero: monotonic time never goes back.
    void advance(Duration by);
    // Sets the calendar time only (monotonic time and timers are unaffected).
    void setWallTime(WallTime wall);
    // Listeners run on the thread that calls advance(), outside the clock's lock. After
    // removeListener() returns, that listener is not running and never runs again (it may be
    // called from within a listener).
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    mutable std::mutex mutex_;
    std::recursive_mutex notifying_;  // held while listeners run, so removal can wait
    TimePoint monotonic_;
    WallTime wall_;
    int nextListener_ = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
};

} // namespace platform
