#pragma once
// The owner's handle on one transfer. Cancelling it, or destroying it, means the completion
// never runs (when done on the main run loop's thread, where completions are delivered).
#include <memory>

namespace platform {

class HttpTransfer;

class HttpTask {
public:
    explicit HttpTask(std::shared_ptr<HttpTransfer> transfer);
    ~HttpTask();  // cancels
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    void cancel();
    // The completion has run, or the task was cancelled.
    bool isFinished() const;

private:
    std::shared_ptr<HttpTransfer> transfer_;
};

} // namespace platform
