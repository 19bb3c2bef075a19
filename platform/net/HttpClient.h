#pragma once
// HTTP client over libcurl. All transfers of one client run on one worker thread (curl's
// multi interface); each completion is posted to the main run loop (RunLoop::main()) and runs
// there exactly once, unless its task was cancelled or destroyed first. Transport failures
// come back as an HttpError, never as an exception.
#include "platform/net/HttpMessage.h"
#include "platform/net/HttpTask.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace platform {

class HttpWorker;

class HttpClient {
public:
    static constexpr Clock::Duration kDefaultTimeout = std::chrono::seconds(10);
    static constexpr std::size_t kDefaultMaxResponseBytes = 16u << 20;

    // The process's client, built on first use.
    static HttpClient& shared();
    // Tests: stops the shared client's worker (joining it) and drops its transfers without
    // completions. Call it before the main run loop is reset, so that no completion is posted
    // to a loop that is going away. The next shared() builds a fresh client.
    static void resetShared();

    explicit HttpClient(Clock::Duration defaultTimeout = kDefaultTimeout,
                        std::size_t maxResponseBytes = kDefaultMaxResponseBytes);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any thread. Starts the transfer at once; failures to start are delivered like any other
    // failure, never from inside send().
    [[nodiscard]] std::unique_ptr<HttpTask> send(HttpRequest request, HttpCompletion completion);

    Clock::Duration defaultTimeout() const;
    // Transfers queued or running on the worker.
    std::size_t transferCount() const;

private:
    std::shared_ptr<HttpWorker> worker_;
};

} // namespace platform
