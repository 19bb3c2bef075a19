/*
 * Builds the browser screen in viewDidLoad: a web view over the upper 368 points, a loading
 * indicator centred on it, a 48-point toolbar beneath with three buttons, and a "返回" bar item. It
 * then loads url_, so the address must be set before the view loads. The web view reports load
 * progress back to this controller, which only starts and stops the indicator in response.
 */
#include "recharge/WebViewController.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/web/WebView.h"

using namespace platform::ui;

namespace {

// The toolbar's items: a fixed space of 40, back, 65, forward (the Play symbol), 65, reload.
constexpr double kToolbarY = 368;
constexpr double kToolbarHeight = 48;
constexpr double kItemWidth = 30;
constexpr double kFirstSpace = 40;
constexpr double kSpace = 65;

Button* toolbarButton(View& toolbar, double x, const std::string& name) {
    // Buttons are 30 points square and centred vertically, (48 - 30) / 2 = 9 points from the
    // toolbar's top.
    auto* button = toolbar.makeSubview<Button>(Rect{x, (kToolbarHeight - kItemWidth) / 2, kItemWidth, kItemWidth});
    button->setObjectName(name);
    button->setTitleColor(Color::whiteColor());
    button->setTitleFont(Font::boldSystemFontOfSize(20));
    return button;
}

}  // namespace

WebViewController::WebViewController(const std::string& title) { setTitle(title); }

void WebViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<WebViewController>(shared_from_this());
    webView_ = view()->makeSubview<WebView>(Rect{0, 0, 320, kToolbarY});
    webView_->setObjectName("browser.web");
    webView_->setDelegate(self);
    webView_->setScalesPageToFit(true);
    indicatorView_ = view()->makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    indicatorView_->setCenter(webView_->frame().center());
    // The indicator hides itself when stopped, so the finish and failure callbacks only need to
    // stop it.
    indicatorView_->setHidesWhenStopped(true);
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain, [this] { back(); }));
    // The tint is set only when the screen is already in a navigation stack at load time.
    if (auto* navigation = navigationController()) navigation->setTintColor(Color::white(58 / 255.0));

    auto* toolbar = view()->makeSubview<View>(Rect{0, kToolbarY, 320, kToolbarHeight});
    toolbar->setObjectName("browser.toolbar");
    toolbar->setBackgroundColor(Color::white(58 / 255.0));
    double x = kFirstSpace;
    Button* goBack = toolbarButton(*toolbar, x, "browser.back");
    goBack->setImage(Image::named("goBackImg.png"));
    goBack->addTarget(TouchUpInside, [this](Control&) { websiteGoback(); });
    // Each step adds the button's width and the gap, placing back at 40, forward at 40 + 30 + 65 =
    // 135 and reload at 230.
    x += kItemWidth + kSpace;
    Button* forward = toolbarButton(*toolbar, x, "browser.forward");
    forward->setTitle("▶");
    forward->addTarget(TouchUpInside, [this](Control&) { websiteGoForward(); });
    x += kItemWidth + kSpace;
    Button* reload = toolbarButton(*toolbar, x, "browser.reload");
    reload->setTitle("↻");
    reload->addTarget(TouchUpInside, [this](Control&) { refreshWebsite(); });

    // This loads url_ as it was set before the view loaded; an empty url_ is passed on unchanged.
    loadRequestWithURL(url_);
}

void WebViewController::loadRequestWithURL(const std::string& url) { webView_->loadRequest(url, kTimeoutSeconds); }

void WebViewController::back() {
    // With no delegate alive, "返回" does nothing and the screen stays.
    if (auto delegate = delegate_.lock()) delegate->dismissViewController(*this);
}

void WebViewController::websiteGoback() { webView_->goBack(); }
void WebViewController::websiteGoForward() { webView_->goForward(); }
void WebViewController::refreshWebsite() { webView_->reload(); }

void WebViewController::webViewDidStartLoad(WebView&) {
    // The indicator is unhidden explicitly because the previous stop hid it.
    indicatorView_->setHidden(false);
    indicatorView_->startAnimating();
}

void WebViewController::webViewDidFinishLoad(WebView&) { indicatorView_->stopAnimating(); }

void WebViewController::didFailLoadWithError(WebView&, int, const std::string&) { indicatorView_->stopAnimating(); }
