#include "platform/ui/web/engine/EngineView.h"

#include "platform/ui/web/engine/WebPage.h"

#include <QApplication>
#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace platform::ui {

namespace {

// One profile for every web view open in the process: in memory only and without an HTTP
// cache, so pages always come fresh and nothing of them lands on the disk. It goes with the
// last view that holds it, and with it what the engine keeps for its pages (their network
// context, storage and renderer processes); the next page starts a new one. Its deletion
// waits for the next turn of the loop, so the engine may finish what the pages' going left
// it to do; the application takes one still waiting, or one whose views outlive it.
std::shared_ptr<QWebEngineProfile> sharedProfile() {
    static std::weak_ptr<QWebEngineProfile> current;
    if (auto profile = current.lock()) return profile;
    auto* made = new QWebEngineProfile(qApp);
    made->setHttpCacheType(QWebEngineProfile::NoCache);
    std::shared_ptr<QWebEngineProfile> profile(made, [alive = QPointer<QWebEngineProfile>(made)](QWebEngineProfile*) {
        if (alive) alive->deleteLater();
    });
    current = profile;
    return profile;
}

WebEngineErrorDomain errorDomain(QWebEngineLoadingInfo::ErrorDomain domain) {
    switch (domain) {
    case QWebEngineLoadingInfo::CertificateErrorDomain: return WebEngineErrorDomain::Certificate;
    case QWebEngineLoadingInfo::DnsErrorDomain: return WebEngineErrorDomain::Dns;
    default: return WebEngineErrorDomain::Other;
    }
}

}  // namespace

EngineView::EngineView(QWidget* parent, WebEngineClient* client)
    : QWebEngineView(parent), profile_(sharedProfile()), page_(std::make_unique<WebPage>(profile_.get(), client)) {
    setPage(page_.get());
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // A page that failed stays empty, as the phone's web view leaves it: the screen says
    // what went wrong in its own words, not the engine in its own page.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    QObject::connect(page_.get(), &QWebEnginePage::loadingChanged, this,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    QObject::connect(page_.get(), &QWebEnginePage::contentsSizeChanged, this, [this](const QSizeF&) {
        if (WebEngineClient* client = page_->client()) client->contentsSizeChanged();
    });
}

EngineView::~EngineView() = default;

void EngineView::detach() { page_->detach(); }

void EngineView::load(const QUrl& url) { page_->load(url); }
void EngineView::setHtml(const QString& html, const QUrl& baseUrl) { page_->setHtml(html, baseUrl); }
void EngineView::goBack() { page_->triggerAction(QWebEnginePage::Back); }
void EngineView::goForward() { page_->triggerAction(QWebEnginePage::Forward); }
void EngineView::reload() { page_->triggerAction(QWebEnginePage::Reload); }
void EngineView::stop() { page_->triggerAction(QWebEnginePage::Stop); }
bool EngineView::canGoBack() const { return page_->history()->canGoBack(); }
bool EngineView::canGoForward() const { return page_->history()->canGoForward(); }
QUrl EngineView::url() const { return page_->url(); }
QString EngineView::title() const { return page_->title(); }

double EngineView::contentsWidth() const { return page_->contentsSize().width(); }
double EngineView::zoomFactor() const { return page_->zoomFactor(); }
void EngineView::setZoomFactor(double factor) { page_->setZoomFactor(factor); }

void EngineView::runJavaScript(const QString& script, std::function<void(const QString&)> done) {
    QPointer<EngineView> alive(this);
    page_->runJavaScript(script, [alive, done = std::move(done)](const QVariant& result) {
        if (alive && done) done(result.toString());
    });
}

void EngineView::loadingChanged(const QWebEngineLoadingInfo& info) {
    WebEngineClient* client = page_->client();
    if (!client) return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus: client->loadStarted(); return;
    case QWebEngineLoadingInfo::LoadSucceededStatus: client->loadSucceeded(); return;
    case QWebEngineLoadingInfo::LoadStoppedStatus: client->loadStopped(info.errorString()); return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        client->loadFailed(errorDomain(info.errorDomain()), info.errorCode(), info.errorString());
        return;
    }
}

}  // namespace platform::ui
