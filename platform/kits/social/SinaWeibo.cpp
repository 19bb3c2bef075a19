/*
 * Runs the microblog log-in and posting as form-encoded POSTs. logIn either reports an unexpired
 * stored token or asks the delegate to show the authorisation page. The code from that page is
 * exchanged for a token kept through SocialToken, and postStatus sends with that token. Each
 * public call is recorded in calls_ first, and the delegate is locked and checked on each use.
 */
#include "platform/kits/social/SinaWeibo.h"

#include "platform/foundation/Value.h"
#include "platform/kits/social/SocialToken.h"
#include "platform/kits/social/SocialUrl.h"
#include "platform/net/HttpClient.h"

namespace platform::social {
namespace {

// Every request here is a POST whose body is formBody's percent-encoded pairs, kept in the given
// order.
HttpRequest formPost(const std::string& url, const Params& params) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody(params);
    return request;
}

}  // namespace

SinaWeibo::SinaWeibo(SocialKeys keys, std::weak_ptr<SinaWeiboDelegate> delegate)
    : keys_(std::move(keys)), delegate_(std::move(delegate)) {}

SinaWeibo::~SinaWeibo() = default;

bool SinaWeibo::isLoggedIn() const { return SocialToken(kTokenName).isValid(); }

std::string SinaWeibo::authorizeURL() const {
    return keys_.address + "/oauth2/authorize?" +
           formBody({{"client_id", keys_.appKey}, {"redirect_uri", keys_.redirectURI}, {"display", "mobile"}});
}

void SinaWeibo::logIn() {
    calls_.push_back("logIn");
    auto delegate = delegate_.lock();
    // With no live delegate nothing more happens, though the call is already recorded.
    if (!delegate) return;
    if (isLoggedIn()) {
        // userExclusive_ only chooses which callback reports an already valid token.
        if (userExclusive_) delegate->sinaweiboAlreadyLoggedIn(*this);
        else delegate->sinaweiboDidLogIn(*this);
        return;
    }
    delegate->sinaweiboWantsAuthorizePage(*this, authorizeURL());
}

void SinaWeibo::logOut() {
    calls_.push_back("logOut");
    SocialToken(kTokenName).clear();
    if (auto delegate = delegate_.lock()) delegate->sinaweiboDidLogOut(*this);
}

void SinaWeibo::didReceiveAuthorizeCode(const std::string& code) {
    calls_.push_back("authorizeCode");
    // Assigning task_ replaces any earlier request handle this object held.
    task_ = HttpClient::shared().send(
        formPost(keys_.address + "/oauth2/access_token", {{"client_id", keys_.appKey},
                                                          {"client_secret", keys_.appSecret},
                                                          {"grant_type", "authorization_code"},
                                                          {"code", code},
                                                          {"redirect_uri", keys_.redirectURI}}),
        [this](HttpResult result) {
            auto delegate = delegate_.lock();
            const auto answer = result.ok() ? Value::fromJson(result.response->body) : std::nullopt;
            // A transport failure, a non-JSON body or a dictionary without access_token all end as
            // an empty token.
            const std::string token = answer && answer->isDictionary() ? (*answer)["access_token"].asText() : "";
            if (token.empty()) {
                // "no token" means the exchange answered without a token; otherwise the
                // transport's message is passed on.
                if (delegate) delegate->sinaweiboLogInDidFail(*this, result.ok() ? "no token" : result.error.message);
                return;
            }
            // The token is stored even when the delegate is gone. expires_in falls back to 86400
            // seconds.
            SocialToken(kTokenName).store(token, (*answer)["expires_in"].asInt(86400));
            if (delegate) delegate->sinaweiboDidLogIn(*this);
        });
}

void SinaWeibo::postStatus(const std::string& text) {
    calls_.push_back("post");
    const auto token = SocialToken(kTokenName).validToken();
    // Without a valid token, no request is sent.
    if (!token) {
        if (auto delegate = delegate_.lock()) delegate->sinaweiboNotAuthorized(*this);
        return;
    }
    task_ = HttpClient::shared().send(
        formPost(keys_.address + "/2/statuses/update.json", {{"access_token", *token}, {"status", text}}),
        [this](HttpResult result) {
            auto delegate = delegate_.lock();
            // If the delegate is gone, the answer is dropped, including the token clearing below.
            if (!delegate) return;
            const auto answer = result.ok() ? Value::fromJson(result.response->body) : std::nullopt;
            const bool posted = result.ok() && result.response->status == 200 && answer && answer->isDictionary() &&
                                !answer->contains("error_code");
            if (posted) {
                delegate->sinaweiboDidPost(*this);
                return;
            }
            // error_code is read only from a dictionary answer; otherwise the code is 0.
            const int code = answer && answer->isDictionary() ? static_cast<int>((*answer)["error_code"].asInt()) : 0;
            // An expired or revoked token: the next Send logs in again.
            if (code == 21327 || code == 21332) SocialToken(kTokenName).clear();
            delegate->sinaweiboPostDidFail(*this, code);
        });
}

}  // namespace platform::social
