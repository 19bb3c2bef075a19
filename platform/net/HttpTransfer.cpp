/*
 * Holds one request and its completion, shared by the owner's task and the worker. A mutex guards
 * the cancelled and finished flags, so the completion is taken out at most once: either dropped by
 * cancel or run by complete on the main run loop.
 */
#include "platform/net/HttpTransfer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpWorker.h"

namespace platform {

HttpTransfer::HttpTransfer(HttpRequest request, HttpCompletion completion,
                           std::weak_ptr<HttpWorker> worker)
    : request_(std::move(request)), worker_(std::move(worker)), completion_(std::move(completion)) {}

void HttpTransfer::cancel() {
    HttpCompletion dropped;  // released outside the lock: it may own objects with destructors
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_) return;
        cancelled_ = true;
        finished_ = true;
        dropped = std::move(completion_);
        completion_ = nullptr;
    }
    if (auto worker = worker_.lock()) worker->wake();
}

bool HttpTransfer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool HttpTransfer::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void HttpTransfer::deliver(HttpResult result) {
    // Only an early exit: a cancellation after this check is still caught in complete, which
    // checks again under the lock.
    if (isCancelled()) return;
    // The posted closure keeps the transfer alive until the main loop runs it, even if the task
    // has been destroyed.
    RunLoop::main().post([self = shared_from_this(), result = std::move(result)]() mutable {
        self->complete(std::move(result));
    });
}

void HttpTransfer::complete(HttpResult result) {
    HttpCompletion completion;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_) return;
        finished_ = true;
        completion = std::move(completion_);
        completion_ = nullptr;
    }
    // Moved out first: the completion may destroy the task that owns this transfer.
    if (completion) completion(std::move(result));
}

} // namespace platform
