/*
 * Implements the web view's page. The constructor makes a random token for this page, installs the
 * request interceptor and the link-guard script, and the overrides then hand each navigation, each
 * tokened console report, each alert and each sub-resource fetch to the client. Confirm and prompt
 * dialogs answer no at once. After detach() the client is null, so every navigation is refused,
 * every fetch is blocked and the guard's reports are dropped.
 */
#include "platform/ui/web/engine/WebPage.h"

#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

namespace platform::ui {

namespace {

// Runs in a world of its own in every frame, before the page's scripts: a click on a
// javascript: link is stopped before the engine runs it and reported through the console,
// marked with a token the page's own scripts cannot see.
constexpr const char* kLinkGuardScript = R"JS(
(function () {
  var token = '%1';
  document.addEventListener('click', function (event) {
    for (var node = event.target; node; node = node.parentNode) {
      if (node.nodeType === 1 && node.tagName === 'A' && node.hasAttribute('href')) {
        var href = node.href;
        if (/^\s*javascript:/i.test(href)) {
          event.preventDefault();
          event.stopImmediatePropagation();
          console.log(token + href);
        }
        return;
      }
    }
  }, true);
})();
)JS";

// Maps the engine's navigation kind onto the client's own enum. Any kind not listed here reaches
// the client as Other.
WebEngineNavigation navigation(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeTyped: return WebEngineNavigation::Typed;
    case QWebEnginePage::NavigationTypeLinkClicked: return WebEngineNavigation::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebEngineNavigation::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebEngineNavigation::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebEngineNavigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return WebEngineNavigation::Redirected;
    default: return WebEngineNavigation::Other;
    }
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, WebEngineClient* client, QObject* parent)
    : QWebEnginePage(profile, parent), client_(client) {
    // Both numbers come from the system generator, so a page's scripts cannot predict the token.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Each 64-bit number is printed as 16 zero-padded hex digits, so the token is the prefix, then
    // 32 hex digits, then a colon. For example, a = 0x1f gives "000000000000001f" for its half.
    token_ = QStringLiteral("netphone-link:%1%2:").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
    // The interceptor has the page as its QObject parent, so it is deleted with the page.
    setUrlRequestInterceptor(new Interceptor(this));
    installLinkGuard();
}

void WebPage::installLinkGuard() {
    QWebEngineScript script;
    script.setName(QStringLiteral("netphone-link-guard"));
    // The %1 in the script becomes the token. The token holds only letters, digits, a hyphen and
    // colons, so it sits inside the script's quoted string unchanged.
    script.setSourceCode(QString::fromLatin1(kLinkGuardScript).arg(token_));
    // The guard runs at document creation, before any page script can add its own click handler.
    // It runs in the application world, apart from the page's scripts, and in sub-frames as well.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    scripts().insert(script);
}

// With no client the result is false, which refuses the navigation.
bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return client_ && client_->navigationRequested(url, navigation(type), isMainFrame);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                       const QString&) {
    // Console messages without the token come from the page itself and are ignored. For a tokened
    // message, mid() strips the token and leaves the link, so "<token>javascript:void(0)" is
    // reported as javascript:void(0).
    if (!message.startsWith(token_)) return;
    if (client_) client_->scriptLinkClicked(QUrl(message.mid(token_.size())));
}

void WebPage::javaScriptAlert(const QUrl&, const QString& message) {
    if (client_) client_->pageAlert(message);
}

// Answering false cancels the confirm without showing a dialog. The prompt below does the same and
// leaves `result` untouched.
bool WebPage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

bool WebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) { return false; }

// Runs for every request of the page. The request is blocked when there is no client or the client
// refuses the URL.
void WebPage::Interceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    WebEngineClient* client = page_->client();
    if (!client || !client->mayFetch(info.requestUrl())) info.block(true);
}

}  // namespace platform::ui
