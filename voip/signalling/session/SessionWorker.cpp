/*
 * Runs a step loop on one thread whose flags live in a shared Control, so the thread holds its own
 * reference and never needs the worker object; stop and wake reach the thread only through that
 * Control, fetched under mutex_.
 */
#include "voip/signalling/session/SessionWorker.h"

#include <utility>

bool SessionWorker::start(std::function<Wait(const std::function<bool()>& stopped)> step,
                          std::function<void()> atEnd) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return false;
    auto control = std::make_shared<Control>();
    control_ = control;
    thread_ = std::thread([control, step = std::move(step), atEnd = std::move(atEnd)] {
        // Refers to the thread lambda's own copy of control, which lives until the thread ends.
        const std::function<bool()> stopped = [&control] {
            std::lock_guard guard(control->mutex);
            return control->stop;
        };
        std::unique_lock guard(control->mutex);
        const auto stopOrWake = [&control] { return control->stop || control->woken; };
        while (!control->stop) {
            // The step runs unlocked so that stopped(), stop() and wake() can take the Control
            // mutex meanwhile.
            guard.unlock();
            const Wait wait = step(stopped);
            guard.lock();
            // `woken` is only cleared here, under the lock: a wake-up given while the step
            // ran is still seen by the predicate, so none is lost.
            if (wait) {
                control->wake.wait_for(guard, *wait, stopOrWake);
            } else {
                control->wake.wait(guard, stopOrWake);
            }
            control->woken = false;
        }
        guard.unlock();
        atEnd();
    });
    return true;
}

void SessionWorker::stop() {
    std::thread thread;
    std::shared_ptr<Control> control;
    {
        std::lock_guard lock(mutex_);
        // Moving both out lets a second stop find no Control and return at once, and lets start
        // run again afterwards.
        thread = std::move(thread_);
        control = std::move(control_);
    }
    if (!control) return;
    {
        std::lock_guard guard(control->mutex);
        // Setting stop under the lock keeps the waiting predicate from missing it between its
        // check and its sleep.
        control->stop = true;
    }
    control->wake.notify_all();
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        // The worker is stopping itself from its own step: it is detached, finishes that step,
        // leaves the loop and runs atEnd.
        thread.detach();
    } else {
        thread.join();
    }
}

void SessionWorker::wake() {
    std::shared_ptr<Control> control;
    {
        std::lock_guard lock(mutex_);
        control = control_;
    }
    if (!control) return;
    {
        std::lock_guard guard(control->mutex);
        control->woken = true;
    }
    control->wake.notify_all();
}

bool SessionWorker::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

bool SessionWorker::isCurrentThread() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}
