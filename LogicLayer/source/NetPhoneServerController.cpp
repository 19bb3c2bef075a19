/*
 * Sends the client's server requests and reports each outcome to one delegate.
 * requestHttpServerType records the request type, then either builds a signed form POST to the
 * stored server address's /common_interface or asks ServerGetRequest for a GET URL; both reach
 * send, which cancels the running task first. The HTTP client's callback runs requestFinished,
 * which stores the reply and feedback text and then calls the delegate. A GET that cannot be built
 * is reported through failLater on the main run loop and dropped if stopRequest runs first. mutex_
 * guards the shared fields, and the delegate is never called while it is held.
 */
#include "LogicLayer/source/NetPhoneServerController.h"

#include "LogicLayer/source/ServerGetRequest.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "LogicLayer/source/vaso_md5.h"
#include "LogicLayer/source/vaso_rc4.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <limits>

namespace {

constexpr const char* kNetPhoneServerTag = "server";

platform::Logger& log() { return platform::Logger::shared(); }

// Log text names only type, method and path, so query values that may be secret stay out of the
// info log.
std::string describe(int type, std::string_view method, std::string_view path) {
    return "request type " + std::to_string(type) + " " + std::string(method) + " " + std::string(path);
}

// The common-interface requests whose biz carries nothing secret (the others carry a
// password, a receipt or a card).
bool postCarriesSecrets(int type) {
    // Only these two types may log their reply body; every other type's body stays out of the
    // debug log.
    return type != NetPhoneServerTypeCpcActive && type != NetPhoneServerTypeGoodsConfig;
}

// Every answer the server completes is a reply, whatever its status: the screens show their
// own text for it rather than the network-failure one. A body that is no JSON object gives
// an empty reply. The body of an error status is never read as the reply, though: an error
// page that happened to hold {"result":0} must not pass for an accepted login, order or receipt.
platform::Value replyOf(int type, bool carriesSecrets, const platform::HttpResponse& response) {
    platform::Value empty{platform::Value::Dictionary{}};
    const std::string request = "request type " + std::to_string(type);
    // Any status outside 200..299 gives the empty dictionary without the body being parsed.
    if (response.status < 200 || response.status > 299) {
        log().warning(kNetPhoneServerTag, request + ": HTTP status " + std::to_string(response.status) +
                                              ", an empty reply");
        return empty;
    }
    if (!carriesSecrets) log().debug(kNetPhoneServerTag, "jsonValue = " + response.body);
    auto parsed = platform::Value::fromJson(response.body);
    // A body that is valid JSON but not an object (an array, a number) is also replaced by the
    // empty reply.
    if (!parsed || !parsed->isDictionary()) {
        log().warning(kNetPhoneServerTag, request + ": the reply is not a JSON object, an empty reply");
        return empty;
    }
    return std::move(*parsed);
}

} // namespace

NetPhoneServerController::NetPhoneServerController() = default;

// Cancels any running task and any queued failure, so neither can reach this object after it is
// gone.
NetPhoneServerController::~NetPhoneServerController() { stopRequest(); }

void NetPhoneServerController::setDelegate(NetPhoneServerControllerDelegate* delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

NetPhoneServerControllerDelegate* NetPhoneServerController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void NetPhoneServerController::requestHttpServerType(int httpKind, int requestType,
                                                     const platform::Value& info) {
    // Recorded first, so failLater, send and the reply all report this type.
    setRequestNetPhoneServerType(requestType);
    if (httpKind == NetPhoneHttpTypePost) {
        buildPostRequestWithDic(info);
        return;
    }
    // Any kind other than POST or GET sends nothing and tells the delegate nothing; only a warning
    // is logged.
    if (httpKind != NetPhoneHttpTypeGet) {
        log().warning(kNetPhoneServerTag, "request type " + std::to_string(requestType) +
                                ": unknown HTTP kind " + std::to_string(httpKind) + ", nothing sent");
        return;
    }

    // build fills failure so the queued message tells an unknown type apart from a value the
    // cipher cannot carry.
    ServerGetRequest::Failure failure = ServerGetRequest::Failure::None;
    const auto get = ServerGetRequest::build(requestType, info, ServerRequestSettings::current(), &failure);
    if (!get) {
        failLater(failure == ServerGetRequest::Failure::UnknownType
                      ? "no GET request of this type"
                      : "a value the server's cipher cannot carry (outside ISO Latin-1)");
        return;
    }
    const std::string url = get->url();
    {
        std::lock_guard lock(mutex_);
        // Kept so requestURL() can show the last URL even while the request runs.
        requestURL_ = url;
    }
    log().info(kNetPhoneServerTag, "strRequest = " + describe(requestType, "GET", get->path));
    // The full URL is logged only for requests without secrets; the info line above carries just
    // the path.
    if (!get->carriesSecrets) log().debug(kNetPhoneServerTag, "strRequest = " + url);

    platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    // ServerGetRequest chooses which of the two GET timeouts applies to this request.
    request.timeout = get->shortTimeout ? timeouts_.shortGet : timeouts_.get;
    request.persistentConnection = false;
    send(std::move(request), get->carriesSecrets);
}

// Builds and stores the GET URL for the current type without sending anything; false when no URL
// can be built.
bool NetPhoneServerController::connectRequestURL(const platform::Value& info) {
    const int type = requestNetPhoneServerType();
    const auto get = ServerGetRequest::build(type, info, ServerRequestSettings::current());
    if (!get) return false;
    log().info(kNetPhoneServerTag, "strRequest = " + describe(type, "GET", get->path));
    std::lock_guard lock(mutex_);
    requestURL_ = get->url();
    return true;
}

void NetPhoneServerController::buildPostRequestWithDic(const platform::Value& info) {
    const int type = requestNetPhoneServerType();
    platform::HttpRequest request;
    request.method = "POST";
    // With no stored server address the URL is the bare path "/common_interface".
    request.url = CommonFunc::GetLocalDataString(setting_key::kServerAddress).value_or("") +
                  "/common_interface";
    request.body = commonInterfaceRequestPostData(info);
    // The body is finished before the headers, so Content-Length is its byte count.
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())}};
    request.timeout = timeouts_.post;
    log().info(kNetPhoneServerTag, "strRequest = " + describe(type, "POST", "/common_interface") +
                         " bid=" + info["bid"].asText() + " fid=" + info["fid"].asText());
    send(std::move(request), postCarriesSecrets(type));
}

std::string NetPhoneServerController::commonInterfaceRequestPostData(const platform::Value& info) const {
    const std::string ver = info["ver"].asText();
    const std::string bid = info["bid"].asText();
    const std::string fid = info["fid"].asText();
    const std::string biz = info["biz_str"].asText();
    // A random pid in 0..INT32_MAX enters the signature, so two identical requests carry different
    // signs.
    const std::string pid = std::to_string(
        platform::Random::shared().uniform(0, std::numeric_limits<std::int32_t>::max()));
    const std::string secret = ServerRequestSettings::configurationValue("kAppSignSecret");
    // The sign covers the raw values in the order ver, bid, fid, pid, biz, then the secret; only
    // the form body is percent-escaped.
    const std::string sign = vaso_md5::shareUtility().md5(ver + bid + fid + pid + biz + secret);
    using url_text::percentEscape;
    // pid is decimal digits and goes unescaped; the secret never enters the body.
    return "ver=" + percentEscape(ver) + "&bid=" + percentEscape(bid) + "&fid=" + percentEscape(fid) +
           "&pid=" + pid + "&biz=" + percentEscape(biz) + "&sign=" + sign;
}

void NetPhoneServerController::stopRequest() {
    std::unique_ptr<platform::HttpTask> request;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock and cancelled after it is released, so cancel never runs while
        // mutex_ is held.
        request = std::move(request_);
        // Dropping the only owning pointer expires the weak pointer that failLater queued, so that
        // failure is never delivered.
        pendingFailure_.reset();
    }
    if (request) request->cancel();
}

std::string NetPhoneServerController::md5_encryString(std::string_view text) {
    return vaso_md5::shareUtility().md5(text);
}

std::optional<std::string> NetPhoneServerController::rc4_encryString(std::string_view text) {
    return vaso_rc4::encrypt_rc4(text, CommonFunc::GetLocalDataString(setting_key::kPublicKey).value_or(""));
}

std::string NetPhoneServerController::requestURL() const {
    std::lock_guard lock(mutex_);
    return requestURL_;
}

int NetPhoneServerController::requestNetPhoneServerType() const {
    std::lock_guard lock(mutex_);
    return requestType_;
}

void NetPhoneServerController::setRequestNetPhoneServerType(int type) {
    std::lock_guard lock(mutex_);
    requestType_ = type;
}

std::string NetPhoneServerController::feedbackString() const {
    std::lock_guard lock(mutex_);
    return feedbackString_;
}

platform::Value NetPhoneServerController::returnDic() const {
    std::lock_guard lock(mutex_);
    return returnDic_;
}

bool NetPhoneServerController::isRequestInFlight() const {
    std::lock_guard lock(mutex_);
    // Counts as busy while a queued failure waits as well as while a task runs.
    return (request_ && !request_->isFinished()) || pendingFailure_ != nullptr;
}

void NetPhoneServerController::setTimeouts(const Timeouts& timeouts) {
    std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
}

void NetPhoneServerController::setHttpClient(platform::HttpClient* client) {
    std::lock_guard lock(mutex_);
    client_ = client;
}

platform::HttpClient& NetPhoneServerController::httpClient() const {
    std::lock_guard lock(mutex_);
    // Without a client set through setHttpClient, the shared client is used.
    return client_ ? *client_ : platform::HttpClient::shared();
}

void NetPhoneServerController::send(platform::HttpRequest request, bool carriesSecrets) {
    // A new request replaces the one still running, so the old task's callback is cancelled rather
    // than delivered.
    stopRequest();  // a new request replaces the one still running
    const int type = requestNetPhoneServerType();
    // The type is captured now, so a later change of request type cannot relabel this reply.
    auto task = httpClient().send(std::move(request),
                                  [this, type, carriesSecrets](platform::HttpResult result) {
                                      requestFinished(type, carriesSecrets, result);
                                  });
    // The task is stored only after send returns.
    std::lock_guard lock(mutex_);
    request_ = std::move(task);
}

void NetPhoneServerController::failLater(const char* why) {
    stopRequest();
    const int type = requestNetPhoneServerType();
    log().warning(kNetPhoneServerTag, "requestFailed = request type " + std::to_string(type) + ": " + why);
    // Identity token: a weak pointer to it rides in the queued task and pendingFailure_ holds the
    // only owning pointer.
    auto token = std::make_shared<int>(type);
    {
        std::lock_guard lock(mutex_);
        pendingFailure_ = token;
    }
    // Posted rather than called at once, so the delegate hears of the failure after
    // requestHttpServerType has returned.
    platform::RunLoop::main().post([this, weak = std::weak_ptr<int>(token)] {
        // Expired when the client was stopped, reused or destroyed meanwhile.
        const auto pending = weak.lock();
        if (!pending) return;
        {
            std::lock_guard lock(mutex_);
            // A later failLater has replaced the pending token, so this stale one is ignored.
            if (pendingFailure_ != pending) return;
            pendingFailure_.reset();
        }
        notifyFailed(*pending);
    });
}

void NetPhoneServerController::requestFinished(int type, bool carriesSecrets,
                                               const platform::HttpResult& result) {
    // Transport errors (no response at all) reach the delegate as failures; any completed response
    // becomes a reply.
    if (!result.ok()) {
        log().warning(kNetPhoneServerTag, "requestFailed = request type " + std::to_string(type) + ": " +
                                platform::toString(result.error.code) + " (" + result.error.message + ")");
        notifyFailed(type);
        return;
    }
    const platform::HttpResponse& response = *result.response;
    const platform::Value reply = replyOf(type, carriesSecrets, response);
    const platform::Value& reason = reply["reason"];
    // Feedback is the reply's reason only when it is non-empty text; otherwise kDefaultFeedback.
    const std::string feedback =
        reason.isText() && !reason.text()->empty() ? *reason.text() : std::string(kDefaultFeedback);

    NetPhoneServerControllerDelegate* delegate;
    {
        // The reply, the feedback and the delegate are taken together under one lock, so they
        // match the same answer.
        std::lock_guard lock(mutex_);
        returnDic_ = reply;
        feedbackString_ = feedback;
        delegate = delegate_;
    }
    // Last: the delegate may destroy this client.
    if (delegate) delegate->requestNetPhoneServerFinish(reply, feedback, type);
}

void NetPhoneServerController::notifyFailed(int type) {
    // Reads the delegate under the lock through delegate(), then calls it without holding mutex_.
    NetPhoneServerControllerDelegate* delegate = this->delegate();
    if (delegate) delegate->requestNetPhoneServerFailed(type);
}
