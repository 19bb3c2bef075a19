/*
 * Runs tasks on a fixed set of worker threads that share one deque and one mutex. cv_ wakes
 * workers for new tasks or shutdown, and idle_ wakes waitUntilIdle() once the deque is empty and
 * running_, the count of tasks taken but not finished, is zero. The destructor sets stopping_, and
 * workers keep taking queued tasks until the deque is empty before they return.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

OperationQueue::OperationQueue(std::string name, unsigned width) : name_(std::move(name)) {
    width = std::max(width, 1u);
    threads_.reserve(width);
    for (unsigned i = 0; i < width; ++i) {
        threads_.emplace_back([this] { work(); });
        // Thread names show up in debuggers and TSan reports; the kernel keeps 15 bytes.
        pthread_setname_np(threads_.back().native_handle(), name_.substr(0, 15).c_str());
    }
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void OperationQueue::async(Task task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void OperationQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void OperationQueue::cancelPending() {
    std::deque<Task> dropped;  // destroyed outside the lock: captures may queue more work
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        // A waiter is released here only if no task runs; otherwise the last task to finish
        // notifies it.
        if (running_ == 0) idle_.notify_all();
    }
}

void OperationQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, and everything queued has been taken
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        task();
        // The task and its captures are destroyed before the lock is taken again, so a capture
        // whose destructor calls async() does not block on this worker's own mutex.
        task = nullptr;
        lock.lock();
        --running_;
        // Idle means both an empty deque and no running task, so a task that finishes while others
        // still run wakes no waiter.
        if (tasks_.empty() && running_ == 0) idle_.notify_all();
    }
}

} // namespace platform
