/*
 * Declares the browser screen and the one-method delegate it asks to dismiss it. The screen holds
 * the delegate only weakly, so whoever presents the screen must keep the delegate alive.
 */
#pragma once
// A small in-application browser: the page with back, forward and reload below it and "返回",
// which asks the delegate to dismiss it. Only http and https load.
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <memory>
#include <string>

namespace platform::ui {
class ActivityIndicatorView;
class WebView;
}  // namespace platform::ui

class WebViewController;

// Implemented by the presenter: back() passes the screen itself to dismissViewController, and the
// delegate does the removing.
class WebViewControllerDelegate {
public:
    virtual ~WebViewControllerDelegate() = default;
    virtual void dismissViewController(WebViewController& controller) = 0;
};

class WebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    // This timeout is passed with every request, including the first load from viewDidLoad.
    static constexpr double kTimeoutSeconds = 60;

    // initWithTitle:
    explicit WebViewController(const std::string& title);

    const std::string& url() const { return url_; }
    // Only viewDidLoad reads this value, so changing it later loads nothing until
    // loadRequestWithURL is called.
    void setUrl(std::string url) { url_ = std::move(url); }
    // Held weakly.
    void setDelegate(std::weak_ptr<WebViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    platform::ui::WebView* webView() const { return webView_; }
    platform::ui::ActivityIndicatorView* indicatorView() const { return indicatorView_; }

    void loadRequestWithURL(const std::string& url);
    void back();
    void websiteGoback();
    void websiteGoForward();
    void refreshWebsite();

    void viewDidLoad() override;
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void didFailLoadWithError(platform::ui::WebView& view, int code, const std::string& text) override;

private:
    std::string url_;
    std::weak_ptr<WebViewControllerDelegate> delegate_;
    // Null until viewDidLoad creates the view.
    platform::ui::WebView* webView_ = nullptr;
    platform::ui::ActivityIndicatorView* indicatorView_ = nullptr;
};
