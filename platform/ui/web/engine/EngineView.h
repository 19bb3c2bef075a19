#pragma once
// The web engine's widget for one web view: the page, its settings and its signals, behind the
// plain surface the web view drives. Made by the module's entry point as a child of the view.
#include "platform/ui/web/WebEngineSurface.h"

#include <QWebEngineView>
#include <memory>

class QWebEngineProfile;

namespace platform::ui {

class WebPage;

class EngineView : public QWebEngineView, public WebEngineSurface {
public:
    EngineView(QWidget* parent, WebEngineClient* client);
    ~EngineView() override;

    QWidget* widget() override { return this; }
    void detach() override;

    void load(const QUrl& url) override;
    void setHtml(const QString& html, const QUrl& baseUrl) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stop() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    QUrl url() const override;
    QString title() const override;

    double contentsWidth() const override;
    double zoomFactor() const override;
    void setZoomFactor(double factor) override;

    void runJavaScript(const QString& script, std::function<void(const QString&)> done) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);

    // The page goes before its profile, and both before the engine's view: the engine wants a
    // profile to outlive its pages.
    std::shared_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<WebPage> page_;
};

}  // namespace platform::ui
