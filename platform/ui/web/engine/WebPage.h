#pragma once
// The web view's page: every navigation the engine is about to make (the view's own loads,
// links, forms, redirects, history) comes to acceptNavigationRequest and is decided by the
// client; javascript: links, which the engine would run inside the page without navigating,
// are caught in the page by a script of our own and reported to the client instead; a request
// interceptor asks the client about every sub-resource. Script dialogs do not block: an alert
// goes to the client, a confirm or a prompt answers no. Without a client (the view is going)
// nothing is loaded.
#include "platform/ui/web/WebEngineClient.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace platform::ui {

class WebPage : public QWebEnginePage {
public:
    WebPage(QWebEngineProfile* profile, WebEngineClient* client, QObject* parent = nullptr);

    WebEngineClient* client() const { return client_; }
    void detach() { client_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    // Asks the page's client about each sub-resource.
    class Interceptor : public QWebEngineUrlRequestInterceptor {
    public:
        explicit Interceptor(WebPage* page) : QWebEngineUrlRequestInterceptor(page), page_(page) {}
        void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    private:
        WebPage* page_;
    };

    void installLinkGuard();

    QString token_;  // marks our script's reports among the page's console messages
    WebEngineClient* client_;
};

}  // namespace platform::ui
