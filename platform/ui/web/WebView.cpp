#include "platform/ui/web/WebView.h"

#include "platform/ui/Application.h"
#include "platform/ui/web/WebLoadPolicy.h"
#include "platform/ui/web/WebPage.h"

#include <QApplication>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <chrono>

namespace platform::ui {

namespace {

// One profile for every web view of the process: in memory only and without an HTTP cache,
// so pages always come fresh and nothing of them lands on the disk.
QWebEngineProfile* sharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
    }
    return profile;
}

WebViewNavigationType navigationType(int type) {
    switch (static_cast<QWebEnginePage::NavigationType>(type)) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebViewNavigationType::Reload;
    default: return WebViewNavigationType::Other;
    }
}

// The engine's network error numbers as the phone's URL error numbers.
int phoneErrorCode(const QWebEngineLoadingInfo& info) {
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) return WebView::kErrorServerCertificateUntrusted;
    if (info.errorDomain() == QWebEngineLoadingInfo::DnsErrorDomain) return WebView::kErrorCannotFindHost;
    switch (info.errorCode()) {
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

bool isScriptUrl(const QUrl& url) { return url.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) == 0; }

}  // namespace

WebView::WebView(const Rect& frame) : View(frame) {
    engine_ = new QWebEngineView(this);
    page_ = new WebPage(sharedProfile(), engine_);
    engine_->setPage(page_);
    page_->setNavigationHandler([this](const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame) {
        return navigationRequested(url, type, mainFrame);
    });
    page_->setScriptLinkHandler([this](const QUrl& url) { scriptLinkClicked(url); });
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    QObject::connect(page_, &QWebEnginePage::loadingChanged, engine_,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    // A page's width is known only once it has been laid out, which may be after it loaded.
    QObject::connect(page_, &QWebEnginePage::contentsSizeChanged, engine_, [this](const QSizeF&) { fitPage(); });
    engine_->setGeometry(rect());
}

WebView::~WebView() { cancelTimeout(); }

void WebView::loadRequest(const std::string& address, double timeoutSeconds) {
    const QUrl url(QString::fromStdString(address));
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
    cancelTimeout();
    timedOut_ = false;
    loading_ = true;
    ownLoadPending_ = true;
    page_->load(url);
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
    cancelTimeout();
    timedOut_ = false;
    ownLoadPending_ = false;
    htmlPending_ = true;
    pendingBase_ = shownAt;
    page_->setHtml(QString::fromStdString(html), base);
}

void WebView::goBack() { page_->triggerAction(QWebEnginePage::Back); }
void WebView::goForward() { page_->triggerAction(QWebEnginePage::Forward); }
void WebView::reload() { page_->triggerAction(QWebEnginePage::Reload); }
void WebView::stopLoading() { page_->triggerAction(QWebEnginePage::Stop); }
bool WebView::canGoBack() const { return page_->history()->canGoBack(); }
bool WebView::canGoForward() const { return page_->history()->canGoForward(); }
std::string WebView::url() const { return page_->url().toString().toStdString(); }
std::string WebView::title() const { return page_->title().toStdString(); }

void WebView::setScalesPageToFit(bool scales) {
    scalesPageToFit_ = scales;
    if (scales) {
        fitPage();
    } else {
        page_->setZoomFactor(1.0);
    }
}

void WebView::evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done) {
    QPointer<QWebEngineView> alive(engine_);
    page_->runJavaScript(QString::fromStdString(script), [alive, done = std::move(done)](const QVariant& result) {
        if (alive && done) done(result.toString().toStdString());
    });
}

bool WebView::navigationRequested(const QUrl& url, int type, bool isMainFrame) {
    // The HTML this view was just given arrives as a data: address; the delegate agreed to it
    // in loadHTMLString.
    if (isMainFrame && url.scheme() == QLatin1String("data")) {
        if (htmlPending_) {
            htmlPending_ = false;
            givenPages_[url.toString()] = pendingBase_;
            return true;
        }
        // Back or forward to, or a reload of, a page this view was given as HTML: asked as
        // its base address.
        const auto given = givenPages_.find(url.toString());
        if (given == givenPages_.end()) return false;
        const std::string shownAt = given.value();
        const WebViewNavigationType kind = navigationType(type);
        return delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, shownAt, kind); });
    }
    if (ownLoadPending_ && isMainFrame && type == QWebEnginePage::NavigationTypeTyped) {
        ownLoadPending_ = false;
        return WebLoadPolicy::mayNavigate(url);
    }
    const WebViewNavigationType kind = navigationType(type);
    if (!WebLoadPolicy::mayNavigate(url)) {
        handOn(url, kind);
        return false;
    }
    const std::string address = url.toString().toStdString();
    return delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, address, kind); });
}

void WebView::scriptLinkClicked(const QUrl& url) { handOn(url, WebViewNavigationType::LinkClicked); }

bool WebView::handOn(const QUrl& url, WebViewNavigationType type) {
    const std::string address = url.toString().toStdString();
    const bool allowed =
        delegate_.ask(true, [&](WebViewDelegate& d) { return d.shouldStartLoadWithRequest(*this, address, type); });
    // A script address would run in whatever opened it: it is never handed on.
    if (!allowed || isScriptUrl(url) || !url.isValid()) return false;
    return Application::shared().openURL(address);
}

void WebView::loadingChanged(const QWebEngineLoadingInfo& info) {
    QPointer<WebView> alive(this);
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        loading_ = true;
        timedOut_ = false;
        delegate_.tell([&](WebViewDelegate& d) { d.webViewDidStartLoad(*this); });
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        loading_ = false;
        cancelTimeout();
        fitPage();
        delegate_.tell([&](WebViewDelegate& d) { d.webViewDidFinishLoad(*this); });
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        loading_ = false;
        cancelTimeout();
        // A time-out was reported when it happened; the stop it caused is not news.
        if (timedOut_) return;
        const bool stopped = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
        const int code = stopped ? kErrorCancelled : phoneErrorCode(info);
        const std::string text = info.errorString().toStdString();
        delegate_.tell([&](WebViewDelegate& d) { d.didFailLoadWithError(*this, code, text); });
        return;
    }
    }
}

void WebView::fitPage() {
    if (!scalesPageToFit_) return;
    const double contentWidth = page_->contentsSize().width() / page_->zoomFactor();
    if (contentWidth <= width() || contentWidth <= 0) {
        page_->setZoomFactor(1.0);
        return;
    }
    // The engine zooms between a quarter and five times.
    page_->setZoomFactor(std::clamp(width() / contentWidth, 0.25, 1.0));
}

void WebView::startTimeout(double seconds) {
    if (seconds <= 0) return;
    QPointer<WebView> alive(this);
    timeout_ = RunLoop::main().schedule(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), [alive] {
        if (alive) alive->timedOut();
    });
}

void WebView::cancelTimeout() {
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
}

void WebView::timedOut() {
    timeout_.reset();
    if (!loading_) return;
    timedOut_ = true;
    page_->triggerAction(QWebEnginePage::Stop);
    loading_ = false;
    delegate_.tell([&](WebViewDelegate& d) { d.didFailLoadWithError(*this, kErrorTimedOut, kTimedOutText); });
}

void WebView::resizeEvent(QResizeEvent*) {
    engine_->setGeometry(rect());
    fitPage();
}

std::string WebView::describe() const { return View::describe() + " " + url(); }

}  // namespace platform::ui
