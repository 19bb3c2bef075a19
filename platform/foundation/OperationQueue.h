#pragma once
// A queue of tasks run on worker threads of its own, at most `width` at a time
// (width 1: a serial queue, tasks run one after another in FIFO order). Tasks start in FIFO
// order whatever the width.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class OperationQueue {
public:
    using Task = std::function<void()>;

    explicit OperationQueue(std::string name, unsigned width = 1);  // width 0 counts as 1
    ~OperationQueue();  // finishes queued tasks, then joins
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void async(Task task);
    // Blocks until the queue is empty and no task runs (tasks queued meanwhile are waited for
    // too). Must not be called from one of the queue's own tasks.
    void waitUntilIdle();
    // Drops tasks that have not started; running ones finish.
    void cancelPending();
    const std::string& name() const { return name_; }

private:
    void work();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

using SerialQueue = OperationQueue;

} // namespace platform
