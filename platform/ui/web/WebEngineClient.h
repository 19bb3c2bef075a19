#pragma once
// What the web engine module asks and tells the web view that hosts it. Both sides include
// this header; it uses only Qt's and the standard library's types, since the module links none
// of our own libraries (it would carry its own copies of their shared objects).
#include <QString>
#include <QUrl>

namespace platform::ui {

// The engine's navigation kinds, as the module reports them.
enum class WebEngineNavigation { Typed, LinkClicked, FormSubmitted, BackForward, Reload, Redirected, Other };

// The engine's error domains that change what a failure means to the view.
enum class WebEngineErrorDomain { Other, Certificate, Dns };

class WebEngineClient {
public:
    virtual ~WebEngineClient() = default;
    // Before every navigation; true lets the engine go on.
    virtual bool navigationRequested(const QUrl& url, WebEngineNavigation type, bool isMainFrame) = 0;
    // A javascript: link a person clicked in the page (it has not run).
    virtual void scriptLinkClicked(const QUrl& url) = 0;
    // Whether a page may load this sub-resource (image, script, style, frame, request).
    virtual bool mayFetch(const QUrl& url) = 0;
    virtual void loadStarted() = 0;
    virtual void loadSucceeded() = 0;
    virtual void loadStopped(const QString& text) = 0;
    // `code` is the engine's network error number in `domain`.
    virtual void loadFailed(WebEngineErrorDomain domain, int code, const QString& text) = 0;
    // The page's laid-out size changed (a page's width may be known only after it loaded).
    virtual void contentsSizeChanged() = 0;
    virtual void pageAlert(const QString& message) = 0;
};

}  // namespace platform::ui
