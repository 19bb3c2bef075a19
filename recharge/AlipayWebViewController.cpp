/*
 * Shows one web page under a load watchdog. Each appearance raises the overlay and arms a one-shot
 * timer. A finished load stops the timer and hides the overlay. The timer firing, a failed load,
 * or a net type of 0 on appearing each show an error on that overlay. When the screen leaves the
 * navigation stack it stops the timer, detaches itself from the web view and stops loading; the
 * destructor stops the timer again.
 */
#include "recharge/AlipayWebViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"

using namespace platform::ui;

AlipayWebViewController::AlipayWebViewController(std::string urlString, std::string title)
    : url_(std::move(urlString)), title_(std::move(title)) {}

AlipayWebViewController::~AlipayWebViewController() { stopTimer(); }

void AlipayWebViewController::viewDidLoad() {
    auto* web = view()->makeSubview<WebView>(Rect{0, 0, 320, 416});
    web->setObjectName("alipay.web");
    web->setBackgroundColor(Color::clearColor());
    web->setScalesPageToFit(true);
    web->setDelegate(std::static_pointer_cast<WebViewDelegate>(
        std::static_pointer_cast<AlipayWebViewController>(shared_from_this())));
    webView_ = web;
    // An empty address loads nothing, but the overlay and the timer still run when the screen
    // appears.
    if (!url_.empty()) web->loadRequest(url_, 0);

    setTitle(title_);
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<AlipayWebViewController>(weak.lock())) self->back();
    }));
    // No way back but "返回".
    navigationItem().setHidesBackButton(true);
}

View* AlipayWebViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void AlipayWebViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    ProgressOverlay::showInView(overlayHost(), "正在打开网页");
    // Stops any earlier timer first, so a second appearance never leaves two armed.
    stopTimer();
    std::weak_ptr<ViewController> weak = weak_from_this();
    timer_ = platform::RunLoop::main().schedule(kLoadLimit, [weak] {
        if (auto self = std::static_pointer_cast<AlipayWebViewController>(weak.lock())) {
            // Cleared before showError, so timerArmed reads false once the limit has passed.
            self->timer_.reset();
            self->showError("callback_over_time");
        }
    });
}

void AlipayWebViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Any net type other than 0 leaves the timer running.
    if (CommonFunc::GetCurrentPhoneNetType() != 0) return;
    stopTimer();
    showError("net_error");
}

void AlipayWebViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    NavigationController* navigation = navigationController();
    // While the screen is still the top of the navigation stack, nothing is torn down.
    if (navigation && navigation->topViewController() == this) return;
    // Left: nothing of the page reaches the screens under it.
    stopTimer();
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
    if (navigation) ProgressOverlay::hideForView(navigation->view(), false);
}

void AlipayWebViewController::stopTimer() {
    // Invalidate stops a scheduled callback; the reset then makes timerArmed false.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void AlipayWebViewController::showError(const std::string& key) {
    View* host = overlayHost();
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(host);
    // Reuses the overlay already on the host, or raises a new one when the load overlay is gone,
    // so the error always has a place to show.
    if (!overlay) overlay = ProgressOverlay::showInView(host);
    overlay->showError(platform::Bundle::main().localizedStringForKey(key), 1);
}

void AlipayWebViewController::webViewDidFinishLoad(WebView&) {
    stopTimer();
    ProgressOverlay::hideForView(overlayHost(), true);
}

void AlipayWebViewController::didFailLoadWithError(WebView&, int, const std::string&) { showError("net_error"); }

void AlipayWebViewController::back() {
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}
