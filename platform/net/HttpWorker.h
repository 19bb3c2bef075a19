#pragma once
// The thread behind HttpClient: one libcurl multi handle that runs every transfer of the
// client. Other threads only queue transfers and wake it; all curl handles live on it.
#include "platform/foundation/Clock.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

class HttpTransfer;

class HttpWorker {
public:
    HttpWorker(Clock::Duration defaultTimeout, std::size_t maxResponseBytes);
    // Stops and joins the thread; transfers still running are dropped without completion.
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Any thread.
    void add(std::shared_ptr<HttpTransfer> transfer);
    void wake();
    // Transfers queued or on the wire (cancelled ones leave at the next round). A finished one
    // leaves only after its completion is queued on the main run loop: a count of zero means
    // running what is pending there delivers every answer.
    std::size_t transferCount() const { return count_.load(); }
    Clock::Duration defaultTimeout() const { return defaultTimeout_; }

private:
    struct Active;

    void run();
    void start(const std::shared_ptr<HttpTransfer>& transfer);
    void dropCancelled();
    void collectFinished();
    void release(Active& active);

    const Clock::Duration defaultTimeout_;
    const std::size_t maxResponseBytes_;
    void* multi_ = nullptr;  // CURLM*, kept out of this header

    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpTransfer>> queued_;
    bool stopping_ = false;
    std::atomic<std::size_t> count_{0};

    std::unordered_map<void*, std::unique_ptr<Active>> active_;  // worker thread only
    std::thread thread_;
};

} // namespace platform
