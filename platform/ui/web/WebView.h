#pragma once
// A web view over Qt WebEngine: loads a page with a time-out on the main run loop's clock,
// asks its delegate before every navigation (it may refuse), tells it of the start, the end
// and the failure of each load, and goes back, forward, reloads and stops. Only http, https
// and the bundle's own files are loaded by the engine; any other address (tel:, sms:,
// javascript:, an application's scheme) is handed to the delegate, and, when it agrees, to
// the application to open (a javascript: address never), but never opened by the engine.
//
// As root the engine runs without its sandbox (QtApplicationScope turns it off).
//
// The engine itself is in the web engine module, loaded when the first view needs it; this
// side keeps what the view decides (the load policy, the delegate's questions, time-outs,
// fitting the page). Without the module the view stays empty and every load fails.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/View.h"
#include "platform/ui/web/WebEngineClient.h"
#include "platform/ui/web/WebViewDelegate.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

namespace platform::ui {

class WebEngineSurface;

class WebView : public View, private WebEngineClient {
public:
    // The phone's URL error numbers, as didFailLoadWithError gives them.
    static constexpr int kErrorUnknown = -1;
    static constexpr int kErrorCancelled = -999;
    static constexpr int kErrorBadURL = -1000;
    static constexpr int kErrorTimedOut = -1001;
    static constexpr int kErrorUnsupportedURL = -1002;
    static constexpr int kErrorCannotFindHost = -1003;
    static constexpr int kErrorCannotConnectToHost = -1004;
    static constexpr int kErrorNetworkConnectionLost = -1005;
    static constexpr int kErrorNotConnectedToInternet = -1009;
    static constexpr int kErrorServerCertificateUntrusted = -1202;
    static constexpr const char* kTimedOutText = "请求超时。";

    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    // Loads the address, without the engine's cache; when the page has not finished within
    // `timeoutSeconds` (0: no limit) the load stops and the delegate hears kErrorTimedOut.
    void loadRequest(const std::string& url, double timeoutSeconds = 60);
    // Shows the HTML as a page at `baseUrl` (empty: about:blank), for its links and images.
    void loadHTMLString(const std::string& html, const std::string& baseUrl = {});
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return loading_; }
    // The address of the page shown (or being loaded).
    std::string url() const;
    std::string title() const;

    // Zooms a page wider than the view out to the view's width once it has loaded.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales);

    // Runs a script in the page; the result comes back as text on the main loop.
    void evaluateJavaScript(const std::string& script, std::function<void(const std::string&)> done = {});

    void setDelegate(DelegatePointer<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    WebViewDelegate* delegate() const { return delegate_.get(); }

    // The engine's widget, made (and the module loaded) on first use; null without the module.
    QWidget* engineView();
    std::string describe() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The engine's side, made on first use.
    WebEngineSurface* engine();
    void failWithoutEngine();

    bool navigationRequested(const QUrl& url, WebEngineNavigation type, bool isMainFrame) override;
    void scriptLinkClicked(const QUrl& url) override;
    bool mayFetch(const QUrl& url) override;
    void loadStarted() override;
    void loadSucceeded() override;
    void loadStopped(const QString& text) override;
    void loadFailed(WebEngineErrorDomain domain, int code, const QString& text) override;
    void contentsSizeChanged() override;
    void pageAlert(const QString& message) override;
    void loadEnded(int code, const std::string& text);

    bool handOn(const QUrl& url, WebViewNavigationType type);
    void fitPage();
    void startTimeout(double seconds);
    // One log line: which site did not load and why.
    void logFailure(int code, const std::string& text) const;
    void cancelTimeout();
    void timedOut();

    WebEngineSurface* engine_ = nullptr;  // its widget is our child
    bool engineTried_ = false;
    DelegatePointer<WebViewDelegate> delegate_;
    TimerHandle timeout_;
    bool loading_ = false;
    bool timedOut_ = false;
    bool htmlPending_ = false;     // the HTML given to loadHTMLString is on its way
    bool ownLoadPending_ = false;  // loadRequest's address, already agreed to, is on its way
    std::string pendingBase_;
    // The data: addresses of the pages given as HTML, with the base address each was shown at,
    // so history can go back to them.
    QHash<QString, std::string> givenPages_;
    bool scalesPageToFit_ = false;
};

}  // namespace platform::ui
