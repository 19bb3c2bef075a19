/*
 * Shows the network's authorisation page in a web view and checks each navigation against the
 * redirect address. A redirect carrying a token or an error ends the screen and reports to the
 * shared Renren client; any other address loads normally.
 */
#include "platform/kits/social/RenrenAuthorizeViewController.h"

#include "platform/kits/social/Renren.h"
#include "platform/kits/social/SocialUrl.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/web/WebView.h"

namespace platform::social {

using namespace platform::ui;

RenrenAuthorizeViewController::RenrenAuthorizeViewController(std::string authorizeURL, std::string redirectURI)
    : authorizeURL_(std::move(authorizeURL)), redirectURI_(std::move(redirectURI)) {
    setTitle(kTitle);
}

void RenrenAuthorizeViewController::viewDidLoad() {
    webView_ = view()->makeSubview<WebView>(view()->bounds());
    webView_->setObjectName("renren.web");
    // The controller must already be owned by a shared_ptr, because shared_from_this hands the
    // controller itself to the web view as its delegate.
    webView_->setDelegate(std::static_pointer_cast<RenrenAuthorizeViewController>(shared_from_this()));
    webView_->loadRequest(authorizeURL_, 60);
}

bool RenrenAuthorizeViewController::shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) {
    // rfind at position 0 is a prefix test. Once done_ is set, every later navigation passes
    // untouched.
    if (done_ || redirectURI_.empty() || url.rfind(redirectURI_, 0) != 0) return true;
    const std::string token = valueForKey(url, "access_token");
    if (!token.empty()) {
        long long expiresIn = 0;
        try {
            // A missing or non-numeric expires_in makes stoll throw and leaves 0. For example,
            // "cb#access_token=abc&expires_in=3600" gives "abc" and 3600.
            expiresIn = std::stoll(valueForKey(url, "expires_in"));
        } catch (...) {
        }
        // finish runs before the client hears, so the screen is already popped when delegates
        // react.
        finish();
        Renren::shared().authorizationSucceeded(token, expiresIn);
        return false;
    }
    const std::string error = valueForKey(url, "error");
    if (!error.empty()) {
        int code = 0;
        try {
            code = std::stoi(valueForKey(url, "error_code"));
        } catch (...) {
        }
        // error_code falls back to 0. The description falls back to the error value itself.
        const std::string description = valueForKey(url, "error_description");
        finish();
        Renren::shared().authorizationFailed(code, description.empty() ? error : description);
        return false;
    }
    return true;
}

void RenrenAuthorizeViewController::finish() {
    done_ = true;
    if (webView_) webView_->stopLoading();
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace platform::social
