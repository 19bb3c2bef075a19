#pragma once
// The page in which the user authorises the program with a microblog: Sina's page at the
// kit's address (the code in the redirect goes to the delegate, a decline pops the page), or
// Tencent's web authorisation fed into the Tencent kit's authorisation object.
#include "platform/kits/social/TencentOAuth.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <memory>
#include <string>

namespace platform::ui {
class ActivityIndicatorView;
class WebView;
}  // namespace platform::ui

class KYAuthorizeDelegate {
public:
    virtual ~KYAuthorizeDelegate() = default;
    virtual void didReceiveAuthorizeCode(const std::string& code) = 0;
};

class KYAuthorizeController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr const char* kSinaDeclined = "21330";
    static constexpr int kTencentAuthorizeType = 3;

    KYAuthorizeController() = default;
    ~KYAuthorizeController() override;

    int shareType() const { return shareType_; }
    void setShareType(int type) { shareType_ = type; }
    const std::string& authorizeURL() const { return authorizeURL_; }
    void setAuthorizeURL(std::string url) { authorizeURL_ = std::move(url); }
    // Held weakly.
    void setDelegate(std::weak_ptr<KYAuthorizeDelegate> delegate) { delegate_ = std::move(delegate); }
    platform::ui::WebView* webView() const { return webView_; }
    platform::ui::ActivityIndicatorView* indicatorView() const { return indicatorView_; }
    platform::social::TencentOAuth* tencentOauth() const { return tencentOauth_.get(); }

    void loadRequestWithURL(const std::string& url);

    // The code of a Sina redirect: after the first "code=", up to "&" or "#".
    static std::string sinaCode(const std::string& url);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldStartLoadWithRequest(platform::ui::WebView& view, const std::string& url,
                                    platform::ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void didFailLoadWithError(platform::ui::WebView& view, int code, const std::string& text) override;

private:
    bool sinaNavigation(const std::string& url);
    bool tencentNavigation(const std::string& url);

    int shareType_ = 0;
    std::string authorizeURL_;
    std::weak_ptr<KYAuthorizeDelegate> delegate_;
    platform::ui::WebView* webView_ = nullptr;
    platform::ui::ActivityIndicatorView* indicatorView_ = nullptr;
    std::unique_ptr<platform::social::TencentOAuth> tencentOauth_;
    bool codeHandled_ = false;
};
