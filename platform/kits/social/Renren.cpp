/*
 * Drives the social login and REST calls. Authorization pushes a web authorization screen built
 * from the stored keys. Its outcome comes back through authorizationSucceeded or
 * authorizationFailed, which store the token or pass the error to the login delegate.
 * requestWithParams posts form-encoded calls carrying the stored token and reports parsed answers
 * or errors to that request's own delegate. Each entry point appends a line to calls_.
 */
#include "platform/kits/social/Renren.h"

#include "platform/kits/social/RenrenAuthorizeViewController.h"
#include "platform/kits/social/SocialToken.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"

namespace platform::social {
namespace {

// Unlike a function-local object, this slot can be emptied by resetShared; shared() then builds a
// fresh instance on next use.
std::unique_ptr<Renren>& sharedSlot() {
    static std::unique_ptr<Renren> slot;
    return slot;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    // Example: {"read","publish"} gives "read publish"; an empty list gives "".
    for (const auto& part : parts) out += (out.empty() ? "" : " ") + part;
    return out;
}

}  // namespace

Renren& Renren::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<Renren>();
    return *slot;
}

void Renren::resetShared() { sharedSlot().reset(); }

bool Renren::isSessionValid() const { return SocialToken(kTokenName).isValid(); }

void Renren::logout() { SocialToken(kTokenName).clear(); }

std::string Renren::authorizeURL(const std::vector<std::string>& permissions) const {
    return keys_.address + "/oauth/authorize?" +
           formBody({{"client_id", keys_.appKey}, {"redirect_uri", keys_.redirectURI}, {"response_type", "token"},
                     {"display", "touch"}, {"scope", joined(permissions)}});
}

void Renren::authorizationInNavigationController(const std::vector<std::string>& permissions,
                                                 platform::ui::NavigationController& navigation,
                                                 std::weak_ptr<RenrenDelegate> delegate) {
    calls_.push_back("authorize");
    loginDelegate_ = std::move(delegate);
    navigation.pushViewController(
        std::make_shared<RenrenAuthorizeViewController>(authorizeURL(permissions), keys_.redirectURI), true);
}

void Renren::authorizationSucceeded(const std::string& token, long long expiresIn) {
    calls_.push_back("login ok");
    // A zero or negative expiresIn falls back to a fixed lifetime of 2592000 seconds.
    SocialToken(kTokenName).store(token, expiresIn > 0 ? expiresIn : 2592000);
    if (auto delegate = loginDelegate_.lock()) delegate->renrenDidLogin(*this);
}

void Renren::authorizationFailed(int errorCode, const std::string& description) {
    calls_.push_back("login failed");
    if (auto delegate = loginDelegate_.lock()) delegate->renrenFailedToLogin(*this, errorCode, description);
}

void Renren::requestWithParams(const Params& params, std::weak_ptr<RenrenDelegate> delegate) {
    std::string method;
    // With several "method" keys the last one names the record line; all of them are still sent.
    for (const auto& [key, value] : params)
        if (key == "method") method = value;
    calls_.push_back("request " + method);
    Params all = params;
    // Without a valid token the call still goes out, with an empty access_token.
    all.emplace_back("access_token", SocialToken(kTokenName).validToken().value_or(""));
    all.emplace_back("v", "1.0");
    all.emplace_back("format", "JSON");
    HttpRequest request;
    request.method = "POST";
    request.url = keys_.address + "/restserver.do";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody(all);
    task_ = HttpClient::shared().send(std::move(request), [this, delegate](HttpResult result) {
        auto observer = delegate.lock();
        // If the request's delegate is gone, the answer is dropped without any report.
        if (!observer) return;
        const auto answer = result.ok() ? Value::fromJson(result.response->body) : std::nullopt;
        if (!answer || !answer->isDictionary()) {
            // Code 0 marks local failures: the transport's error message, or "bad answer" for a
            // body that is no JSON object.
            observer->renrenDidFailWithError(*this, 0, result.ok() ? "bad answer" : result.error.message);
            return;
        }
        // A JSON object carrying error_code is a server-side failure, passed on with that code and
        // error_msg.
        if (answer->contains("error_code")) {
            observer->renrenDidFailWithError(*this, static_cast<int>((*answer)["error_code"].asInt()),
                                             (*answer)["error_msg"].asText());
            return;
        }
        observer->renrenDidReceiveResponse(*this, *answer);
    });
}

}  // namespace platform::social
