#pragma once
// The older external-payment web page: one address in a web view under a title, "返回" on the
// right and no back button, the overlay "正在打开网页" with a 20 s limit at each appearance.
// Leaving the screen ends its timer and the page's callbacks. No screen opens it.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <QPointer>

#include <string>

class AlipayWebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr std::chrono::seconds kLoadLimit{20};

    AlipayWebViewController(std::string urlString, std::string title);
    ~AlipayWebViewController() override;

    platform::ui::WebView* webView() const { return webView_.data(); }
    bool timerArmed() const { return static_cast<bool>(timer_); }
    void back();

    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void didFailLoadWithError(platform::ui::WebView& view, int code, const std::string& text) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    platform::ui::View* overlayHost();
    void stopTimer();
    void showError(const std::string& key);

    std::string url_;
    std::string title_;
    QPointer<platform::ui::WebView> webView_;
    platform::TimerHandle timer_;
};
