#pragma once
// One transfer as both sides see it: the task handle (owner's thread) and the worker thread
// that runs it. The completion is handed over exactly once, on the main run loop, and only
// while the transfer has not been cancelled.
#include "platform/net/HttpMessage.h"

#include <memory>
#include <mutex>

namespace platform {

class HttpWorker;

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
public:
    HttpTransfer(HttpRequest request, HttpCompletion completion, std::weak_ptr<HttpWorker> worker);

    const HttpRequest& request() const { return request_; }

    // Any thread. Once cancel() has returned on the main loop's thread the completion never
    // runs; called elsewhere, a completion already running on the main loop still finishes.
    void cancel();
    bool isCancelled() const;
    // The completion has run, or the transfer was cancelled.
    bool isFinished() const;

    // Worker thread: the transfer ended; posts the completion to the main run loop.
    void deliver(HttpResult result);

private:
    void complete(HttpResult result);  // on the main run loop

    const HttpRequest request_;
    const std::weak_ptr<HttpWorker> worker_;
    mutable std::mutex mutex_;
    HttpCompletion completion_;
    bool cancelled_ = false;
    bool finished_ = false;
};

} // namespace platform
