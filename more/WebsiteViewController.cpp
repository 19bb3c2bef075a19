/*
 * Shows one web address in a web view and guards its first load with a progress overlay and a
 * run-loop timer. viewDidLoad builds the web view and starts the load. viewWillAppear shows the
 * overlay and arms the timer, once only, because it clears isNeedUPdata_. A finished load hides
 * the overlay. A timeout, or no network on appearing, turns the overlay into an error. Being
 * popped cancels the timer, detaches the web view's callbacks and removes the overlay.
 */
#include "more/WebsiteViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"

#include <chrono>

using namespace platform::ui;

WebsiteViewController::WebsiteViewController(std::string urlString, std::string title)
    : url_(std::move(urlString)), m_strTitle(std::move(title)) {}

WebsiteViewController::~WebsiteViewController() { cancelTimer(); }

void WebsiteViewController::viewDidLoad() {
    setTitle(m_strTitle);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The item captures only a weak pointer, so the button keeps the controller alive through no
    // cycle. A tap after the controller is gone does nothing.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<WebsiteViewController>(weak.lock())) self->back();
    }));

    auto* web = view()->makeSubview<WebView>(Rect{0, 0, 320, Screen::main().isTall() ? 504.0 : 416.0});
    web->setObjectName("website.web");
    web->setBackgroundColor(Color::clearColor());
    web->setScalesPageToFit(true);
    // The controller is its own delegate through shared_from_this, so it must already be owned by
    // a std::shared_ptr when the view loads.
    web->setDelegate(std::static_pointer_cast<WebViewDelegate>(
        std::static_pointer_cast<WebsiteViewController>(shared_from_this())));
    websiteView_ = web;
    // The screen keeps its own limit; the view's own is off. An empty address never loads,
    // and the limit applies to it as to any load that never finishes.
    if (!url_.empty()) web->loadRequest(url_, 0);
    isNeedUPdata_ = true;
}

// With a navigation controller, overlays go on its view so they cover the bar too. Otherwise they
// go on the screen's own view.
View* WebsiteViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void WebsiteViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Coming back on screen clears left_, so errors can show again.
    left_ = false;
    // Only the first appearance after viewDidLoad shows the overlay and arms the timer. Later
    // appearances skip both.
    if (!isNeedUPdata_) return;
    ProgressOverlay::showInView(overlayHost(), "请稍候");
    std::weak_ptr<ViewController> weak = weak_from_this();
    loadTimerout_ = platform::RunLoop::main().schedule(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(kLoadTimeoutSeconds)),
        [weak] {
            if (auto self = std::static_pointer_cast<WebsiteViewController>(weak.lock())) self->handleTimerOut();
        });
    isNeedUPdata_ = false;
}

void WebsiteViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Only when the phone's net type reads 0 does the wait end at once with the error, instead of
    // after the timeout.
    if (CommonFunc::GetCurrentPhoneNetType() != 0) return;
    cancelTimer();
    showNetworkError();
}

void WebsiteViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    NavigationController* navigation = navigationController();
    // Still being the navigation top means another screen is going over this one. Only a pop, or
    // having no navigation controller, tears the page down.
    const bool popped = !navigation || navigation->topViewController() != this;
    if (!popped) return;
    left_ = true;
    cancelTimer();
    if (websiteView_) {
        // The delegate is cleared before stopping, so no later load callback reaches this
        // controller.
        websiteView_->setDelegate(nullptr);
        websiteView_->stopLoading();
    }
    if (navigation) ProgressOverlay::hideForView(navigation->view(), false);
}

void WebsiteViewController::cancelTimer() {
    if (loadTimerout_) loadTimerout_->invalidate();
    loadTimerout_.reset();
}

void WebsiteViewController::showNetworkError() {
    // After the screen has been popped the error is dropped, so it cannot land on the navigation
    // view that the screens underneath share.
    if (left_) return;
    View* host = overlayHost();
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(host);
    // The loading overlay is reused while it is up and created only when gone, so the error never
    // stacks a second overlay.
    if (!overlay) overlay = ProgressOverlay::showInView(host);
    overlay->showError(platform::localized("net_error"), 1);
}

void WebsiteViewController::webViewDidFinishLoad(WebView&) {
    cancelTimer();
    ProgressOverlay::hideForView(overlayHost(), true);
}

void WebsiteViewController::handleTimerOut() {
    // The timer has already fired, so its handle is only released; nothing is left to invalidate.
    loadTimerout_.reset();
    showNetworkError();
}

void WebsiteViewController::back() {
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}

void WebsiteViewController::refreshWebsite() {
    if (websiteView_) websiteView_->reload();
}

void WebsiteViewController::websiteGoForward() {
    if (websiteView_) websiteView_->goForward();
}

void WebsiteViewController::websiteGoback() {
    if (websiteView_) websiteView_->goBack();
}
