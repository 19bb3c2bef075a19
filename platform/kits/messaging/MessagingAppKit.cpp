/*
 * Keeps the registration, installed flag, sent messages and queued returns of one shared kit
 * behind a single mutex. The messaging side queues a request or response and gets back a URL made
 * of the app id, "://return/" and the queue index. Handing that URL to handleOpenURL takes the
 * entry out once and passes its parts to the delegate.
 */
#include "platform/kits/messaging/MessagingAppKit.h"

#include <charconv>

namespace platform {

namespace {

constexpr char kReturnPath[] = "://return/";

}  // namespace

MessagingAppKit& MessagingAppKit::shared() {
    static MessagingAppKit kit;
    return kit;
}

void MessagingAppKit::resetShared() {
    auto& kit = shared();
    std::lock_guard lock(kit.mutex_);
    kit.appId_.reset();
    // Restores the same defaults the members start with: installed, and the default install URL.
    kit.installed_ = true;
    kit.installUrl_ = kDefaultInstallUrl;
    kit.sentRequests_.clear();
    kit.sentResponses_.clear();
    kit.returns_.clear();
}

bool MessagingAppKit::registerApp(const std::string& appId) {
    std::lock_guard lock(mutex_);
    appId_ = appId;
    // The id is stored even when empty, but an empty id reports failure and then blocks both
    // queueing and URL handling.
    return !appId.empty();
}

std::optional<std::string> MessagingAppKit::registeredAppId() const {
    std::lock_guard lock(mutex_);
    return appId_;
}

bool MessagingAppKit::isAppInstalled() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

std::string MessagingAppKit::installUrl() const {
    std::lock_guard lock(mutex_);
    return installUrl_;
}

bool MessagingAppKit::sendReq(const MessagingSendRequest& request) {
    std::lock_guard lock(mutex_);
    if (!installed_) return false;
    sentRequests_.push_back(request);
    return true;
}

bool MessagingAppKit::sendResp(const MessagingGetResponse& response) {
    std::lock_guard lock(mutex_);
    if (!installed_) return false;
    sentResponses_.push_back(response);
    return true;
}

bool MessagingAppKit::handleOpenURL(const std::string& url, MessagingAppDelegate& delegate) {
    Return item;
    {
        std::lock_guard lock(mutex_);
        if (!appId_ || appId_->empty()) return false;
        const std::string prefix = *appId_ + kReturnPath;
        if (url.compare(0, prefix.size(), prefix) != 0) return false;
        std::size_t number = 0;
        const char* first = url.data() + prefix.size();
        const char* last = url.data() + url.size();
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end != last || first == last || number >= returns_.size() || !returns_[number])
            return false;
        item = std::move(*returns_[number]);
        // The slot is emptied but kept, so later indexes stay valid and a repeated URL returns
        // false.
        returns_[number].reset();
    }
    // The delegate is called after the lock is released, so it may call back into the kit without
    // deadlocking.
    if (item.request) delegate.onReq(*item.request);
    if (item.response) delegate.onResp(*item.response);
    return true;
}

void MessagingAppKit::setAppInstalled(bool installed) {
    std::lock_guard lock(mutex_);
    installed_ = installed;
}

void MessagingAppKit::setInstallUrl(std::string url) {
    std::lock_guard lock(mutex_);
    installUrl_ = std::move(url);
}

std::vector<MessagingSendRequest> MessagingAppKit::sentRequests() const {
    std::lock_guard lock(mutex_);
    return sentRequests_;
}

std::vector<MessagingGetResponse> MessagingAppKit::sentResponses() const {
    std::lock_guard lock(mutex_);
    return sentResponses_;
}

std::string MessagingAppKit::returnWithResponse(MessagingResponse response) {
    return queueReturn(Return{std::nullopt, std::move(response)});
}

std::string MessagingAppKit::returnWithRequest(MessagingRequest request) {
    return queueReturn(Return{std::move(request), std::nullopt});
}

std::string MessagingAppKit::queueReturn(Return item) {
    std::lock_guard lock(mutex_);
    if (!appId_ || appId_->empty()) return {};
    returns_.push_back(std::move(item));
    // The index is the new entry's position, so the first return after a reset gets 0.
    return *appId_ + kReturnPath + std::to_string(returns_.size() - 1);
}

}  // namespace platform
