#pragma once
// What a web view asks and tells its delegate; every callback is optional.
#include <string>

namespace platform::ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Before every navigation: the view's own loads, links, forms, redirects, back and
    // forward. Refusing stops it. A URL the engine never loads (tel:, sms:, javascript:, an
    // application's own scheme) is asked about too; when the answer is yes it is handed to
    // the application to open, never to the engine.
    virtual bool shouldStartLoadWithRequest(WebView& view, const std::string& url, WebViewNavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    // `code` uses the phone's URL error numbers (WebView::kErrorTimedOut...).
    virtual void didFailLoadWithError(WebView& view, int code, const std::string& text) {}
};

}  // namespace platform::ui
