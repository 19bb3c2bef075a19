#pragma once
// What goes over the wire through HttpClient and what comes back.
#include "platform/foundation/Clock.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // http:// or https:// only
    HttpHeaders headers;         // sent in this order, after the client's own
    std::string body;            // sent for POST
    std::optional<Clock::Duration> timeout;  // whole transfer; nullopt: the client's default
    // false: the transfer opens a connection of its own and closes it afterwards.
    bool persistentConnection = true;
};

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;  // of the final response, names as the server wrote them
    std::string body;
};

enum class HttpErrorCode {
    InvalidUrl,         // not an http(s) address curl can parse
    ConnectionFailed,   // refused, unreachable, name not resolved
    TimedOut,
    ResponseTooLarge,   // the body passed the client's limit
    Transport           // any other transfer failure (connection reset, bad reply, ...)
};

struct HttpError {
    HttpErrorCode code = HttpErrorCode::Transport;
    std::string message;  // never holds the request's address or body
};

// A transfer either ends with a response (any status) or with an error.
struct HttpResult {
    std::optional<HttpResponse> response;
    HttpError error;
    bool ok() const { return response.has_value(); }
};

using HttpCompletion = std::function<void(HttpResult)>;

const char* toString(HttpErrorCode code);

} // namespace platform
