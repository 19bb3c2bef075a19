#pragma once
// The web view's page: every navigation the engine is about to make (the view's own loads,
// links, forms, redirects, history) comes to acceptNavigationRequest and is decided by the
// web view; javascript: links, which the engine would run inside the page without
// navigating, are caught in the page by a script of our own and reported here instead; a
// request interceptor keeps sub-resources to the schemes the engine may load. Script dialogs
// do not block: an alert is logged, a confirm or a prompt answers no.
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace platform::ui {

class WebPage : public QWebEnginePage {
public:
    // Asked for each navigation: url, type, main frame; true lets the engine go on.
    using NavigationHandler = std::function<bool(const QUrl&, NavigationType, bool)>;
    // A javascript: link a person clicked (it has not run).
    using ScriptLinkHandler = std::function<void(const QUrl&)>;

    WebPage(QWebEngineProfile* profile, QObject* parent);

    void setNavigationHandler(NavigationHandler handler) { onNavigation_ = std::move(handler); }
    void setScriptLinkHandler(ScriptLinkHandler handler) { onScriptLink_ = std::move(handler); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    // Keeps sub-resources of the page to http, https, data:, blob: and the bundle's files.
    class Interceptor : public QWebEngineUrlRequestInterceptor {
    public:
        using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
        void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    };

    void installLinkGuard();

    QString token_;  // marks our script's reports among the page's console messages
    Interceptor* interceptor_ = nullptr;
    NavigationHandler onNavigation_;
    ScriptLinkHandler onScriptLink_;
};

}  // namespace platform::ui
