#pragma once
// One web address in a full-screen web view under a title, with a "返回" item, a progress
// overlay while the first page loads and a 30-second limit on that wait (on the run loop's
// clock). Without a network the error shows as soon as the page comes on screen.
//
// Leaving the screen ends its timer and its web view's callbacks and takes its overlay away,
// so nothing of the page reaches the screens under it later.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/web/WebView.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <QPointer>

#include <string>

class WebsiteViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
public:
    static constexpr double kLoadTimeoutSeconds = 30;

    WebsiteViewController(std::string urlString, std::string title);
    ~WebsiteViewController() override;

    const std::string& urlString() const { return url_; }
    platform::ui::WebView* websiteView() const { return websiteView_.data(); }
    bool loadTimerArmed() const { return static_cast<bool>(loadTimerout_); }

    void back();
    void refreshWebsite();
    void websiteGoForward();
    void websiteGoback();
    void handleTimerOut();

    void webViewDidStartLoad(platform::ui::WebView&) override {}
    void webViewDidFinishLoad(platform::ui::WebView& view) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    platform::ui::View* overlayHost();
    void cancelTimer();
    void showNetworkError();

    std::string url_;
    std::string m_strTitle;
    QPointer<platform::ui::WebView> websiteView_;
    platform::TimerHandle loadTimerout_;
    bool isNeedUPdata_ = true;
    bool left_ = false;
};
