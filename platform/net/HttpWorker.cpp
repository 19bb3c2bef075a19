/*
 * Runs every transfer of one client on a single thread with curl's multi interface. add queues a
 * transfer and wakes the loop; run starts queued transfers, drops cancelled ones, performs and
 * collects finished ones, then polls. Each live transfer has an Active record, keyed by its easy
 * handle, that owns its header list and gathers headers and body through curl's callbacks. Results
 * leave through handOver, which posts them and lowers the count of queued or running transfers.
 */
#include "platform/net/HttpWorker.h"

#include "platform/foundation/Logger.h"
#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace platform {
namespace {

constexpr const char* kTag = "http";
constexpr int kIdleWaitMs = std::numeric_limits<int>::max();

void initialiseCurlOnce() {
    static std::once_flag once;
    // curl_global_init must run once before any handle is made; call_once keeps that true even
    // when several workers are built concurrently.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* asMulti(void* handle) { return static_cast<CURLM*>(handle); }

HttpErrorCode errorCodeFor(CURLcode code) {
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpErrorCode::InvalidUrl;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorCode::ConnectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorCode::TimedOut;
    default:
        return HttpErrorCode::Transport;
    }
}

} // namespace

// One running transfer. Its address is passed to curl as write and header data, so it must not
// move; that is why it is kept by unique_ptr.
struct HttpWorker::Active {
    std::shared_ptr<HttpTransfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse response;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onBody(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Active*>(context);
        const size_t bytes = size * count;
        // For example, with 10 bytes of room left under maxBytes, a 20-byte chunk sets the flag
        // and none of that chunk is kept.
        if (self->response.body.size() + bytes > self->maxBytes) {
            self->tooLarge = true;
            return 0;  // makes curl end the transfer with a write error
        }
        self->response.body.append(data, bytes);
        return bytes;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Active*>(context);
        const size_t bytes = size * count;
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A status line such as "HTTP/1.1 200 OK" is matched at position 0, and the headers
        // gathered before it are discarded.
        if (line.rfind("HTTP/", 0) == 0) {
            self->response.headers.clear();  // an interim (1xx) or redirect response ended
            return bytes;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) return bytes;
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        // Leading spaces and tabs are cut from the value, so "Content-Type:  text/html" gives
        // "text/html"; the name keeps its case as written.
        value = first == std::string::npos ? std::string() : value.substr(first);
        self->response.headers.emplace_back(line.substr(0, colon), std::move(value));
        return bytes;
    }
};

HttpWorker::HttpWorker(Clock::Duration defaultTimeout, std::size_t maxResponseBytes)
    : defaultTimeout_(defaultTimeout), maxResponseBytes_(maxResponseBytes) {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    // Without a multi handle the worker still runs, and start fails each transfer with a Transport
    // error.
    if (!multi_) Logger::shared().error(kTag, "curl_multi_init failed; requests will fail");
    thread_ = std::thread([this] { run(); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex that run reads it with; the wake that follows breaks curl_multi_poll
        // so the loop sees the flag.
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    for (auto& [easy, active] : active_) release(*active);
    active_.clear();
    if (multi_) curl_multi_cleanup(asMulti(multi_));
}

void HttpWorker::add(std::shared_ptr<HttpTransfer> transfer) {
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(transfer));
        count_.fetch_add(1);
    }
    wake();
}

void HttpWorker::wake() {
    // curl_multi_wakeup may be called from any thread and makes a waiting or the next
    // curl_multi_poll return at once.
    if (multi_) curl_multi_wakeup(asMulti(multi_));
}

void HttpWorker::run() {
    while (true) {
        std::vector<std::shared_ptr<HttpTransfer>> incoming;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            incoming.swap(queued_);
        }
        for (auto& transfer : incoming) {
            // Cancelled before it started: dropped here without a handle and without a completion.
            if (transfer->isCancelled()) {
                count_.fetch_sub(1);
                continue;
            }
            start(transfer);
        }
        dropCancelled();
        // With no multi handle there is nothing to poll, so the loop sleeps 50 ms between passes
        // and can still notice the stop.
        if (!multi_) {
            collectFinished();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        int running = 0;
        curl_multi_perform(asMulti(multi_), &running);
        collectFinished();
        // Until a socket, one of curl's own timers or a wake-up (a transfer queued or
        // cancelled, the stop): an idle client does not wake for nothing.
        curl_multi_poll(asMulti(multi_), nullptr, 0, kIdleWaitMs, nullptr);
    }
}

void HttpWorker::start(const std::shared_ptr<HttpTransfer>& transfer) {
    const HttpRequest& request = transfer->request();
    auto active = std::make_unique<Active>();
    active->transfer = transfer;
    active->maxBytes = maxResponseBytes_;
    active->easy = multi_ ? curl_easy_init() : nullptr;
    if (!active->easy) {
        handOver(*transfer, HttpResult{std::nullopt, {HttpErrorCode::Transport, "no transfer handle"}});
        return;
    }
    CURL* easy = active->easy;
    // One value bounds both the whole transfer and the connect phase.
    const auto timeout = request.timeout.value_or(defaultTimeout_);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Other schemes fail with CURLE_UNSUPPORTED_PROTOCOL, which errorCodeFor maps to InvalidUrl.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, active->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Active::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Active::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, active.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, active.get());
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // The body lives in the transfer, which outlives the easy handle.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // No "Expect: 100-continue" round trip for large bodies.
    active->headers = curl_slist_append(active->headers, "Expect:");
    if (!request.persistentConnection) {
        // Tell the server too, so neither side keeps the socket waiting.
        active->headers = curl_slist_append(active->headers, "Connection: close");
    }
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        active->headers = curl_slist_append(active->headers, line.c_str());
    }
    // curl keeps using this list while the transfer runs, so it is freed only in release.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, active->headers);
    if (!request.persistentConnection) {
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    // On failure the handle and header list are freed, the Active record is discarded here, and
    // the transfer fails like any other.
    if (curl_multi_add_handle(asMulti(multi_), easy) != CURLM_OK) {
        release(*active);
        handOver(*transfer, HttpResult{std::nullopt, {HttpErrorCode::Transport, "transfer not started"}});
        return;
    }
    // From here the easy handle is the key by which collectFinished finds the record.
    active_.emplace(easy, std::move(active));
}

void HttpWorker::dropCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
        // Cancelled transfers are taken off curl before cleanup and get no completion; the count
        // drops here because handOver is never called for them.
        if (it->second->transfer->isCancelled()) {
            curl_multi_remove_handle(asMulti(multi_), it->second->easy);
            release(*it->second);
            it = active_.erase(it);
            count_.fetch_sub(1);
        } else {
            ++it;
        }
    }
}

void HttpWorker::collectFinished() {
    if (!multi_) return;
    int left = 0;
    // curl_multi_info_read returns each message once; messages other than DONE carry nothing to
    // deliver.
    while (CURLMsg* message = curl_multi_info_read(asMulti(multi_), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = active_.find(message->easy_handle);
        if (found == active_.end()) continue;
        std::unique_ptr<Active> active = std::move(found->second);
        active_.erase(found);
        const CURLcode code = message->data.result;
        // Detached from the multi handle first, but the easy handle is kept until the status code
        // is read below.
        curl_multi_remove_handle(asMulti(multi_), active->easy);

        HttpResult result;
        if (code == CURLE_OK) {
            curl_easy_getinfo(active->easy, CURLINFO_RESPONSE_CODE, &active->response.status);
            result.response = std::move(active->response);
        } else if (active->tooLarge) {
            result.error = {HttpErrorCode::ResponseTooLarge, "response body over the size limit"};
        } else {
            // The error buffer's detailed text is preferred; when curl left it empty, the generic
            // text for the code is used.
            std::string detail = active->errorBuffer[0] ? active->errorBuffer : curl_easy_strerror(code);
            result.error = {errorCodeFor(code), detail};
        }
        auto transfer = active->transfer;
        release(*active);
        handOver(*transfer, std::move(result));
    }
}

std::size_t HttpWorker::transferCount() const {
    // handOver delivers and decrements under this lock, so a read here never sees a transfer that
    // is already posted but still counted.
    std::lock_guard lock(handOverMutex_);
    return count_.load();
}

void HttpWorker::handOver(HttpTransfer& transfer, HttpResult result) {
    std::lock_guard lock(handOverMutex_);
    transfer.deliver(std::move(result));
    count_.fetch_sub(1);
}

void HttpWorker::release(Active& active) {
    if (active.easy) curl_easy_cleanup(active.easy);
    active.easy = nullptr;
    if (active.headers) curl_slist_free_all(active.headers);
    active.headers = nullptr;
}

} // namespace platform
