#pragma once
// One worker thread of the session glue: runs a step, waits as long as the step asks (or
// until stopped or woken), and again, until stopped; then runs its end step once. A step
// with nothing due sleeps until woken: an idle worker costs no wake-ups.
//
// Stopping from another thread joins the worker. Stopping from the worker itself (a
// delegate callback that shuts the library down on the event thread) cannot join: the
// thread is let go and ends as soon as the step that stopped it returns, touching nothing
// of the worker object after that.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class SessionWorker {
public:
    static constexpr std::chrono::milliseconds kTick{10};
    // How long to wait after a step at most; nullopt: until woken or stopped.
    using Wait = std::optional<std::chrono::milliseconds>;

    SessionWorker() = default;
    ~SessionWorker() { stop(); }
    SessionWorker(const SessionWorker&) = delete;
    SessionWorker& operator=(const SessionWorker&) = delete;

    // `step` gets a function that tells whether the worker has been asked to stop, for
    // steps that must not act after a stop. False when already running.
    bool start(std::function<Wait(const std::function<bool()>& stopped)> step,
               std::function<void()> atEnd);
    void stop();
    // Ends the current wait at once (the next step runs now); a wake-up during a step ends the
    // wait after it at once. Nothing when not running.
    void wake();
    bool running() const;
    bool isCurrentThread() const;

private:
    struct Control {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool woken = false;
    };

    mutable std::mutex mutex_;
    std::shared_ptr<Control> control_;
    std::thread thread_;
};
