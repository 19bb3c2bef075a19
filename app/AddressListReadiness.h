#pragma once
// Whether the contact store built at launch is complete. The loading thread publishes it once
// the store is in place; screens that need the contacts (the dial pad's first search build)
// read the flag or wait for it. Any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>

class AddressListReadiness {
public:
    bool isFinished() const;
    // Back to "loading" (a new load starts).
    void reset();
    // The store is complete: the flag turns YES and every waiting thread wakes.
    void publish();
    void wait() const;
    // False when the time ran out first.
    bool waitFor(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool finished_ = false;
};
