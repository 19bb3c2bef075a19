#pragma once
// Whether the contact store built at launch is complete. The loading thread publishes it once
// the store is in place; screens that need the contacts (the dial pad's first search build)
// read the flag or wait for it. Any thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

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
    // Runs `finished` once the store is complete: at once on the calling thread when it is,
    // else on the thread that publishes it.
    void whenFinished(std::function<void()> finished);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool finished_ = false;
    std::vector<std::function<void()>> waiting_;
};
