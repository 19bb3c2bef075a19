#pragma once
// The thread behind HttpClient: one libcurl multi handle that runs every transfer of the
// client. Other threads only queue transfers and wake it; all curl handles live on it.
#include "platform/foundation/Clock.h"
#include "platform/net/HttpMessage.h"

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
    // leaves together with the queueing of its completion on the main run loop: a count of
    // zero means running what is pending there delivers every answer, and a completion that
    // has run is never still counted.
    std::size_t transferCount() const;
    Clock::Duration defaultTimeout() const { return defaultTimeout_; }

private:
    struct Active;

    void run();
    void start(const std::shared_ptr<HttpTransfer>& transfer);
    void dropCancelled();
    void collectFinished();
    void release(Active& active);
    // Queues the completion and takes the transfer out of the count, as one step for readers.
    void handOver(HttpTransfer& transfer, HttpResult result);

    const Clock::Duration defaultTimeout_;
    const std::size_t maxResponseBytes_;
    void* multi_ = nullptr;  // CURLM*, kept out of this header

    std::mutex mutex_;
    std::vector<std::shared_ptr<HttpTransfer>> queued_;
    bool stopping_ = false;
    std::atomic<std::size_t> count_{0};
    // Held while a finished transfer's completion is queued and it leaves the count.
    mutable std::mutex handOverMutex_;

    std::unordered_map<void*, std::unique_ptr<Active>> active_;  // worker thread only
    std::thread thread_;
};

} // namespace platform
