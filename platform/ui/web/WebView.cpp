/*
 * Runs the view's side of a web view over a surface made by the web engine module on first use.
 * The policy decides what the engine may load, the delegate is asked before each navigation, and
 * anything the engine must not load goes through handOn to the application. The engine reports
 * back through the WebEngineClient callbacks, which update loading_, the time-out, the page's zoom
 * and the delegate's notices. The order matters: loadRequest asks the delegate itself and sets
 * ownLoadPending_ before loading, so the engine's Typed main-frame request for that address is not
 * asked about twice; loadHTMLString does the same with htmlPending_ and the data: address its HTML
 * arrives as.
 */
#include "platform/ui/web/WebView.h"

#include "platform/foundation/Logger.h"
#include "platform/ui/Application.h"
#include "platform/ui/web/WebEngineModule.h"
#include "platform/ui/web/WebEngineSurface.h"
#include "platform/ui/web/WebLoadPolicy.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <chrono>

namespace platform::ui {

namespace {

// Only these four kinds are mapped; Typed, redirects and the rest become Other, and
// FormResubmitted is never produced here.
WebViewNavigationType navigationType(WebEngineNavigation type) {
    switch (type) {
    case WebEngineNavigation::LinkClicked: return WebViewNavigationType::LinkClicked;
    case WebEngineNavigation::FormSubmitted: return WebViewNavigationType::FormSubmitted;
    case WebEngineNavigation::BackForward: return WebViewNavigationType::BackForward;
    case WebEngineNavigation::Reload: return WebViewNavigationType::Reload;
    default: return WebViewNavigationType::Other;
    }
}

// The engine's network error numbers as the phone's URL error numbers.
int phoneErrorCode(WebEngineErrorDomain domain, int code) {
    // The domain wins over the code: any certificate failure is an untrusted certificate and any
    // DNS failure a host not found, whatever the number.
    if (domain == WebEngineErrorDomain::Certificate) return WebView::kErrorServerCertificateUntrusted;
    if (domain == WebEngineErrorDomain::Dns) return WebView::kErrorCannotFindHost;
    switch (code) {
    case -3: return WebView::kErrorCancelled;                 // ABORTED
    case -7:                                                  // TIMED_OUT
    case -118: return WebView::kErrorTimedOut;                // CONNECTION_TIMED_OUT
    case -105:                                                // NAME_NOT_RESOLVED
    case -137: return WebView::kErrorCannotFindHost;          // NAME_RESOLUTION_FAILED
    case -102:                                                // CONNECTION_REFUSED
    case -104:                                                // CONNECTION_FAILED
    case -109: return WebView::kErrorCannotConnectToHost;     // ADDRESS_UNREACHABLE
    case -100:                                                // CONNECTION_CLOSED
    case -101: return WebView::kErrorNetworkConnectionLost;   // CONNECTION_RESET
    case -106: return WebView::kErrorNotConnectedToInternet;  // INTERNET_DISCONNECTED
    case -300: return WebView::kErrorBadURL;                  // INVALID_URL
    case -20:                                                 // BLOCKED_BY_CLIENT
    case -301: return WebView::kErrorUnsupportedURL;          // DISALLOWED_URL_SCHEME
    default: return WebView::kErrorUnknown;
    }
}

// Case-insensitive, so "JavaScript:" is caught as well.
bool isScriptUrl(const QUrl& url) { return url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0; }

}  // namespace

WebView::WebView(const Rect& frame) : View(frame) {}

WebView::~WebView() {
    // The pending time-out is invalidated so it cannot fire for a view being destroyed.
    cancelTimeout();
    // The engine's widget is deleted with ours, after this object stopped being a client.
    if (engine_) engine_->detach();
}

WebEngineSurface* WebView::engine() {
    // Tried once per view: after a failed attempt engine() returns null without asking the module
    // again, so the view stays empty.
    if (!engineTried_) {
        engineTried_ = true;
        engine_ = WebEngineModule::shared().createSurface(this, this);
        if (engine_) {
            // Sized to the view when made; resizeEvent keeps it in step afterwards.
            engine_->widget()->setGeometry(rect());
            engine_->widget()->show();
        }
    }
    return engine_;
}

QWidget* WebView::engineView() { return engine() ? engine_->widget() : nullptr; }

void WebView::failWithoutEngine() {
    // Told on the next turn of the loop, as a failure from the engine would be.
    QPointer<WebView> alive(this);
    // The text is copied into the task; the QPointer drops the notice if the view is deleted
    // before the task runs.
    std::string text = WebEngineModule::shared().error();
    RunLoop::main().post([alive, text] {
        if (alive) alive->delegate_.tell([&](WebViewDelegate& d) { d.didFailLoadWithError(*alive, kErrorUnknown, text); });
    });
}

void WebView::loadRequest(const std::string& address, double timeoutSeconds) {
    const QUrl url(QString::fromStdString(address));
    // tel:, sms:, javascript: and the like reach the delegate as Other and may be opened by the
    // application, never by the engine.
    if (!WebLoadPolicy::mayNavigate(url)) {
        // Not for the engine: the delegate decides, the application may open it.
        handOn(url, WebViewNavigationType::Other);
        return;
    }
    // Asked here, before the engine starts, so a refused load never begins; the engine's own
    // question about this load is then answered without asking again.
    const std::string shown = url.toString().toStdString();
    if (!delegate_.ask(true, [&](WebViewDelegate& d) {
            return d.shouldStartLoadWithRequest(*this, shown, WebViewNavigationType::Other);
        })) {
        return;
    }
    // The delegate is asked before the engine is checked, so a refused load ends silently, while
    // an agreed one without the module fails on the next turn.
    if (!engine()) return failWithoutEngine();
    // Flags are reset before load so that the Typed main-frame request load() brings finds
    // ownLoadPending_ set and is not asked about again; loading_ is already true before
    // loadStarted arrives.
    cancelTimeout();
    timedOut_ = false;
    loading_ = true;
    ownLoadPending_ = true;
    engine_->load(url);
    // Started after load; zero or a negative value sets no time-out.
    startTimeout(timeoutSeconds);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    QUrl base(QString::fromStdString(baseUrl));
    if (!baseUrl.empty() && !WebLoadPolicy::mayNavigate(base)) base = QUrl();
    const std::string shownAt = base.isEmpty() ? "about:blank" : base.toString().toStdString();
    if (!delegate_.ask(true, [&](WebViewDelegate& d) {
            return d.shouldStartLoadWithRequest(*this, shownAt, WebViewNavigationType::Other);
        })) {
        return;
    }
    if (!engine()) return failWithoutEngine();
    cancelTimeout();
    timedOut_ = false;
    // No time-out is set for HTML; pendingBase_ is what navigationRequested records for the data:
    // address this HTML arrives as.
    ownLoadPending_ = false;
    htmlPending_ = true;
    pendingBase_ = shownAt;
    engine_->setHtml(QString::fromStdString(html), base);
}

void WebView::goBack() {
    if (engine_) engine_->goBack();
}
void WebView::goForward() {
    if (engine_) engine_->goForward();
}
void WebView::reload() {
    if (engine_) engine_->reload();
}
void WebView::stopLoading() {
    if (engine_) engine_->stop();
}
// Before the engine is made these give false or an empty string, and, being const, they never make
// it.
bool WebView::canGoBack() const { return engine_ && engine_->canGoBack(); }
bool WebView::canGoForward() const { return engine_ && engine_->canGoForward(); }
std::string WebView::url() const { return engine_ ? engine_->url().toString().toStdString() : std::string(); }
std::string WebView::title() const { return engine_ ? engine_->title().toStdString() : std::string(); }

void WebView::setScalesPageToFit(bool scales) {
    scalesPageToFit_ = scales;
    // fitPage does nothing until the engine exists; turning fitting off puts the zoom back to 1.
    if (scales) {
        fitPage();
    } else if (engine_) {
        engine_->setZoomFactor(1.0);
    }
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
    // Makes the engine if needed; without the module `done` is never called.
    if (!engine()) return;
    engine_->runJavaScript(QString::fromStdString(script), [done = std::move(done)](const QString& result) {
        if (done) done(result.toStdString());
    });
}

bool WebView::navigationRequested(const QUrl& url, WebEngineNavigation type, bool isMainFrame) {
    // The HTML this view was just given arrives as a data: address; the delegate agreed to it
    // in loadHTMLString.
    if (isMainFrame && url.scheme() == QLatin1String("data")) {
        // The first main-frame data: request after loadHTMLString is taken as that HTML and
        // remembered under its full data: address with its base.
        if (htmlPending_) {
            htmlPending_ = false;
            givenPages_[url.toString()] = pendingBase_;
            return true;
        }
        // Back or forward to, or a reload of, a page this view was given as HTML: asked as
        // its base address.
        const auto given = givenPages_.find(url.toString());
        // A data: page this view was never given is refused without asking the delegate.
        if (given == givenPages_.end()) return false;
        const std::string shownAt = given.value();
        const WebViewNavigationType kind = navigationType(type);
        return delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, shownAt, kind); });
    }
    // The flag is cleared so only one Typed main-frame request skips the question, and that
    // address is still checked against the policy.
    if (ownLoadPending_ && isMainFrame && type == WebEngineNavigation::Typed) {
        ownLoadPending_ = false;
        return WebLoadPolicy::mayNavigate(url);
    }
    const WebViewNavigationType kind = navigationType(type);
    // This holds for sub-frames too: a disallowed address is handed on and the engine is always
    // told no.
    if (!WebLoadPolicy::mayNavigate(url)) {
        handOn(url, kind);
        return false;
    }
    const std::string address = url.toString().toStdString();
    return delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, address, kind); });
}

void WebView::scriptLinkClicked(const QUrl& url) { handOn(url, WebViewNavigationType::LinkClicked); }

bool WebView::mayFetch(const QUrl& url) { return WebLoadPolicy::mayFetch(url); }

// True only when the delegate agreed and the application opened the address; a javascript: address
// is still asked about, so the delegate sees it, but never opened.
bool WebView::handOn(const QUrl& url, WebViewNavigationType type) {
    const std::string address = url.toString().toStdString();
    const bool allowed =
        delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, address, type); });
    // A script address would run in whatever opened it: it is never handed on.
    if (!allowed || isScriptUrl(url) || !url.isValid()) return false;
    return Application::shared().openURL(address);
}

void WebView::loadStarted() {
    loading_ = true;
    // Each load the engine starts, a clicked link included, clears an earlier time-out and is told
    // to the delegate.
    timedOut_ = false;
    delegate_.tell([&](WebViewDelegate& d) { d.webViewDidStartLoad(*this); });
}

void WebView::loadSucceeded() {
    loading_ = false;
    // The zoom is fitted before the delegate hears of the finish.
    cancelTimeout();
    fitPage();
    delegate_.tell([&](WebViewDelegate& d) { d.webViewDidFinishLoad(*this); });
}

void WebView::loadStopped(const QString& text) { loadEnded(kErrorCancelled, text.toStdString()); }

void WebView::loadFailed(WebEngineErrorDomain domain, int code, const QString& text) {
    loadEnded(phoneErrorCode(domain, code), text.toStdString());
}

void WebView::loadEnded(int code, const std::string& text) {
    loading_ = false;
    cancelTimeout();
    // A time-out was reported when it happened; the stop it caused is not news.
    if (timedOut_) return;
    logFailure(code, text);
    delegate_.tell([&](WebViewDelegate& d) { d.didFailLoadWithError(*this, code, text); });
}

void WebView::contentsSizeChanged() { fitPage(); }

void WebView::pageAlert(const QString& message) {
    // Cut to 200 characters.
    Logger::shared().info("web", "page alert: " + message.left(200).toStdString());
}

void WebView::fitPage() {
    if (!scalesPageToFit_ || !engine_) return;
    // Divided by the current zoom to get the width at zoom 1: 600 at zoom 0.5 is 1200; a 400-wide
    // view then gets 400/1200, about 0.33. A page no wider than the view, or with no width yet,
    // gets zoom 1.
    const double contentWidth = engine_->contentsWidth() / engine_->zoomFactor();
    if (contentWidth <= width() || contentWidth <= 0) {
        engine_->setZoomFactor(1.0);
        return;
    }
    // The engine zooms between a quarter and five times.
    engine_->setZoomFactor(std::clamp(width() / contentWidth, 0.25, 1.0));
}

void WebView::startTimeout(double seconds) {
    if (seconds <= 0) return;
    QPointer<WebView> alive(this);
    // Truncated to whole milliseconds: 60 seconds is 60000, 0.0005 seconds is 0. The handle is
    // kept so cancelTimeout can invalidate it.
    timeout_ = RunLoop::main().schedule(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [alive] {
        if (alive) alive->timedOut();
    });
}

void WebView::logFailure(int code, const std::string& text) const {
    // The site only: a page's path and query may carry an account's credentials.
    const QUrl url = engine_ ? engine_->url() : QUrl();
    const std::string site = url.isValid() ? url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                          QUrl::RemoveUserInfo)
                                                 .toString()
                                                 .toStdString()
                                           : std::string("(no address)");
    Logger::shared().warning("web", "page of " + site + " not loaded (" + std::to_string(code) + "): " + text);
}

void WebView::cancelTimeout() {
    // Reset even after the timer has fired, so no stale handle is kept.
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
}

void WebView::timedOut() {
    timeout_.reset();
    // A timer firing after the load ended, or with no engine, does nothing.
    if (!loading_ || !engine_) return;
    // Set before stop() so the stop's loadStopped is not reported a second time.
    timedOut_ = true;
    engine_->stop();
    loading_ = false;
    logFailure(kErrorTimedOut, kTimedOutText);
    delegate_.tell([&](WebViewDelegate& d) { d.didFailLoadWithError(*this, kErrorTimedOut, kTimedOutText); });
}

void WebView::resizeEvent(QResizeEvent*) {
    // Keeps the engine's widget over the whole view and refits the page to the new width.
    if (engine_) engine_->widget()->setGeometry(rect());
    fitPage();
}

// Without an engine the address part is empty.
std::string WebView::describe() const { return View::describe() + " " + url(); }

}  // namespace platform::ui
