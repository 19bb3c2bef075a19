/*
 * Keeps one process-wide client, built lazily behind a mutex, and turns each send into a transfer
 * handed to the client's worker thread. The caller keeps an HttpTask on the same shared transfer,
 * while the transfer refers to the worker only weakly.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/HttpTransfer.h"
#include "platform/net/HttpWorker.h"

#include <mutex>

namespace platform {
namespace {

struct SharedClient {
    std::mutex mutex;
    std::unique_ptr<HttpClient> client;
};

SharedClient& sharedClient() {
    static SharedClient instance;
    return instance;
}

} // namespace

const char* toString(HttpErrorCode code) {
    switch (code) {
    case HttpErrorCode::InvalidUrl: return "invalid URL";
    case HttpErrorCode::ConnectionFailed: return "connection failed";
    case HttpErrorCode::TimedOut: return "timed out";
    case HttpErrorCode::ResponseTooLarge: return "response too large";
    case HttpErrorCode::Transport: return "transport error";
    }
    // Reached only for a value outside the listed enumerators.
    return "transport error";
}

HttpClient& HttpClient::shared() {
    auto& shared = sharedClient();
    std::lock_guard lock(shared.mutex);
    if (!shared.client) shared.client = std::make_unique<HttpClient>();
    return *shared.client;
}

void HttpClient::resetShared() {
    std::unique_ptr<HttpClient> old;
    {
        auto& shared = sharedClient();
        std::lock_guard lock(shared.mutex);
        // Moving the client out under the lock means a concurrent shared() builds a new client
        // rather than returning the one being destroyed.
        old = std::move(shared.client);
    }
    old.reset();  // joins the worker outside the lock
}

HttpClient::HttpClient(Clock::Duration defaultTimeout, std::size_t maxResponseBytes)
    : worker_(std::make_shared<HttpWorker>(defaultTimeout, maxResponseBytes)) {}

HttpClient::~HttpClient() = default;

std::unique_ptr<HttpTask> HttpClient::send(HttpRequest request, HttpCompletion completion) {
    // The transfer holds the worker only weakly, so cancelling a task after the client is gone
    // finds no worker to wake instead of keeping one alive.
    auto transfer = std::make_shared<HttpTransfer>(std::move(request), std::move(completion),
                                                   std::weak_ptr<HttpWorker>(worker_));
    worker_->add(transfer);
    return std::make_unique<HttpTask>(std::move(transfer));
}

Clock::Duration HttpClient::defaultTimeout() const { return worker_->defaultTimeout(); }

std::size_t HttpClient::transferCount() const { return worker_->transferCount(); }

} // namespace platform
