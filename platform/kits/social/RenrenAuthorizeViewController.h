#pragma once
// The Renren kit's authorisation screen: the network's page in a web view; the redirect back
// carries the token (logged in) or an error (log-in failed), and the screen pops itself.
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <string>

namespace platform::ui {
class WebView;
}

namespace platform::social {

class RenrenAuthorizeViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr const char* kTitle = "人人网授权";

    RenrenAuthorizeViewController(std::string authorizeURL, std::string redirectURI);

    platform::ui::WebView* webView() const { return webView_; }

    void viewDidLoad() override;
    bool shouldStartLoadWithRequest(platform::ui::WebView& view, const std::string& url,
                                    platform::ui::WebViewNavigationType type) override;

private:
    void finish();

    std::string authorizeURL_;
    std::string redirectURI_;
    platform::ui::WebView* webView_ = nullptr;
    bool done_ = false;
};

}  // namespace platform::social
