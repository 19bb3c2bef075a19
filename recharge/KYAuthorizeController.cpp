/*
 * Drives the authorisation web page for the network chosen by shareType_. viewWillAppear loads the
 * start page, and shouldStartLoadWithRequest inspects each navigation for the redirect that
 * carries the outcome. A Sina code goes to the weak delegate once, guarded by codeHandled_.
 * Tencent token fields go to the TencentOAuth object built on first appearance. The spinner
 * follows the web view's start, finish and failure callbacks.
 */
#include "recharge/KYAuthorizeController.h"

#include "recharge/SocialShareSettings.h"

#include "platform/kits/social/SocialUrl.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/web/WebView.h"

using namespace platform::ui;

KYAuthorizeController::~KYAuthorizeController() = default;

std::string KYAuthorizeController::sinaCode(const std::string& url) {
    // Example: "cb?code=abc&state=x" gives "abc". With no "&" or "#" after the code, the rest of
    // the URL is taken, and a URL without "code=" gives an empty string; start skips the five
    // characters of "code=".
    const auto at = url.find("code=");
    if (at == std::string::npos) return {};
    const auto start = at + 5;
    const auto end = url.find_first_of("&#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void KYAuthorizeController::viewDidLoad() {
    webView_ = view()->makeSubview<WebView>(view()->bounds());
    webView_->setObjectName("authorize.web");
    // The delegate comes from shared_from_this, so the controller must already be owned by a
    // shared_ptr when its view loads.
    webView_->setDelegate(std::static_pointer_cast<KYAuthorizeController>(shared_from_this()));
    indicatorView_ = view()->makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    indicatorView_->setCenter(view()->bounds().center());
    indicatorView_->setHidesWhenStopped(true);
}

void KYAuthorizeController::viewWillAppear(bool) {
    if (shareType_ == 1) {
        loadRequestWithURL(authorizeURL_);
        return;
    }
    if (shareType_ != 2) return;
    const auto keys = social_share::keysFor(social_share::Network::Tencent);
    if (keys.appKey.empty()) {
        platform::social::TencentOAuth::showMissingAppKeyMessage();
        return;
    }
    // The Tencent object is built only on the first appearance that has an app key, and is kept
    // afterwards; without it tencentNavigation lets every load through.
    if (!tencentOauth_) tencentOauth_ = std::make_unique<platform::social::TencentOAuth>(keys, kTencentAuthorizeType);
    loadRequestWithURL(tencentOauth_->authorizeURL());
}

void KYAuthorizeController::loadRequestWithURL(const std::string& url) { webView_->loadRequest(url, 60); }

bool KYAuthorizeController::shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) {
    if (shareType_ == 1) return sinaNavigation(url);
    if (shareType_ == 2) return tencentNavigation(url);
    return true;
}

bool KYAuthorizeController::sinaNavigation(const std::string& url) {
    // codeHandled_ makes only the first redirect with a code count; later redirects, and pages
    // without "code=", load normally.
    if (url.find("code=") == std::string::npos || codeHandled_) return true;
    const std::string code = sinaCode(url);
    codeHandled_ = true;
    if (code == kSinaDeclined) {
        if (auto* navigation = navigationController()) navigation->popViewController(true);
    } else if (auto delegate = delegate_.lock()) {
        delegate->didReceiveAuthorizeCode(code);
    }
    return true;
}

bool KYAuthorizeController::tencentNavigation(const std::string& url) {
    if (!tencentOauth_) return true;
    if (url.find("access_token=") != std::string::npos) {
        using platform::social::valueForKey;
        const std::string token = valueForKey(url, "access_token");
        const std::string openId = valueForKey(url, "openid");
        const std::string openKey = valueForKey(url, "openkey");
        long long expiresIn = 0;
        try {
            expiresIn = std::stoll(valueForKey(url, "expires_in"));
        } catch (...) {
        }
        if (!token.empty() && !openId.empty() && !openKey.empty())
            tencentOauth_->onSuccessfulAuthorize(token, "", openId, openKey, expiresIn);
        else
            tencentOauth_->onFailureAuthorize(kTencentAuthorizeType, true, false);
        // Returning false stops the web view from loading the redirect once its fields are read. A
        // missing token, openid or openkey counts as a failed authorisation, and an unparsable
        // expires_in leaves 0.
        return false;
    }
    // This is checked after access_token, so only a redirect with a code but no token is reported
    // as refused.
    if (url.find("code=") != std::string::npos) tencentOauth_->onRefusedAuthorize(url);
    return true;
}

void KYAuthorizeController::webViewDidStartLoad(WebView&) { indicatorView_->startAnimating(); }

void KYAuthorizeController::webViewDidFinishLoad(WebView&) { indicatorView_->stopAnimating(); }

void KYAuthorizeController::didFailLoadWithError(WebView&, int code, const std::string&) {
    indicatorView_->stopAnimating();
    // A load this page stopped itself reports a cancellation; that is no failure.
    if (shareType_ == 2 && tencentOauth_ && code != WebView::kErrorCancelled)
        tencentOauth_->onFailureAuthorize(kTencentAuthorizeType, false, true);
}
