#pragma once
// The engine's side of a web view, made by the web engine module: the widget that draws the
// page and the page's controls. The widget is a child of the parent it was made for and goes
// with it; detach() is called first, after which the engine tells its client nothing.
#include "platform/ui/web/WebEngineClient.h"

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace platform::ui {

class WebEngineSurface {
public:
    // Raised whenever this interface changes, so a stale module is refused instead of called.
    static constexpr int kInterfaceVersion = 1;
    // The module's entry point, by this name, of type CreateFunction.
    static constexpr const char* kCreateSymbol = "netphone_create_web_engine_surface";
    using CreateFunction = WebEngineSurface* (*)(int interfaceVersion, QWidget* parent, WebEngineClient* client);

    virtual QWidget* widget() = 0;
    virtual void detach() = 0;

    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;

    virtual double contentsWidth() const = 0;
    virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;

    // The result comes back as text on the main thread; not at all once the widget is gone.
    virtual void runJavaScript(const QString& script, std::function<void(const QString&)> done) = 0;

protected:
    // Owned by its widget's parent, never deleted through this interface.
    ~WebEngineSurface() = default;
};

}  // namespace platform::ui
