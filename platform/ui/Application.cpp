/*
 * Keeps one process-wide Application, made on first use by shared() and destroyed by reset(). It
 * owns a black top-level widget, sized to the main screen's bounds, that every Window is parented
 * into. Windows join and leave through the private addWindow and removeWindow, which Window can
 * reach as a friend. restack keeps the windows vector in the same back-to-front order as the
 * widgets' raise order, and windowAt and grabScreen both walk that vector. URLs are opened through
 * a map keyed by lower-case scheme, and state moves post their notifications on the default
 * centre.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// A function-local static, so the instance exists only from the first shared() on and reset() can
// empty it.
std::unique_ptr<Application>& instance() {
    static std::unique_ptr<Application> app;
    return app;
}

// Gives the lower-cased text before the first colon, e.g. "TEL:123" gives "tel". It gives an empty
// string when there is no colon or the colon comes first, as in ":x".
std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

}  // namespace

Application& Application::shared() {
    auto& app = instance();
    // The constructor is private, so the object is made with new here inside a member rather than
    // through make_unique.
    if (!app) app.reset(new Application());
    return *app;
}

void Application::reset() {
    auto& app = instance();
    if (!app) return;
    // Windows remove themselves as the screen deletes them.
    std::unique_ptr<QWidget> screen = std::move(app->screen_);
    // The screen goes before the Application, so the windows destroyed as its children can still
    // reach a live instance to remove themselves.
    screen.reset();
    app.reset();
}

QWidget& Application::screenWidget() {
    // Built on the first call, with its size fixed from the bounds at that moment. Fractional
    // points are truncated.
    if (!screen_) {
        screen_ = std::make_unique<QWidget>();
        const Rect b = Screen::main().bounds();
        screen_->setFixedSize(static_cast<int>(b.width()), static_cast<int>(b.height()));
        screen_->setWindowTitle(QStringLiteral("NetPhone"));
        screen_->setAutoFillBackground(true);
        QPalette palette = screen_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        screen_->setPalette(palette);
    }
    return *screen_;
}

void Application::registerForRemoteNotificationTypes(int types) { pushTypes_ = types; }

void Application::setRemoteNotificationHandlers(DeviceTokenHandler token, RegistrationFailureHandler failure) {
    tokenHandler_ = std::move(token);
    failureHandler_ = std::move(failure);
}

void Application::deliverDeviceToken(const std::string& token) {
    // A token that arrives before registerForRemoteNotificationTypes (pushTypes_ still -1), or
    // when no handler is set, is dropped.
    if (pushTypes_ >= 0 && tokenHandler_) tokenHandler_(token);
}

void Application::failRemoteNotificationRegistration(const std::string& error) {
    if (pushTypes_ >= 0 && failureHandler_) failureHandler_(error);
}

void Application::showScreen() { screenWidget().show(); }

std::vector<Window*> Application::windows() const { return windows_; }

Window* Application::windowAt(Point point) const {
    // Walks from the front to the back and skips hidden windows, so the first hit is the frontmost
    // visible one.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        Window* window = *it;
        if (!window->hidden() && window->frame().contains(point)) return window;
    }
    return nullptr;
}

Window* Application::keyWindow() const { return key_; }

void Application::addWindow(Window* window) {
    // screenWidget() creates the screen if it does not exist yet.
    window->setParent(&screenWidget());
    windows_.push_back(window);
    restack();
}

void Application::removeWindow(Window* window) {
    // Every copy of the pointer goes. The key window is cleared too, so keyWindow() never returns
    // a removed window.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    if (key_ == window) key_ = nullptr;
}

void Application::restack() {
    // Sorts the lower level first, with ties broken by stackOrder. stable_sort leaves equal keys
    // in their present order. Raising each window in turn then leaves the last one, which has the
    // highest level, on top.
    std::stable_sort(windows_.begin(), windows_.end(), [](const Window* a, const Window* b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->stackOrder() < b->stackOrder();
    });
    for (Window* window : windows_) window->raise();
}

void Application::setKeyWindow(Window* window) { key_ = window; }

void Application::setOpenerForScheme(const std::string& scheme, UrlOpener opener) {
    openers_[scheme] = std::move(opener);
}

// Normalised the way schemeOf treats a URL, so "TEL" removes the opener stored under "tel".
void Application::removeOpenerForScheme(const std::string& scheme) { openers_.erase(schemeOf(scheme + ":")); }

bool Application::canOpenURL(const std::string& url) const {
    return openers_.count(schemeOf(url)) > 0;
}

bool Application::openURL(const std::string& url) {
    // Every URL asked for is recorded, even one no opener takes. The result is false when no
    // opener exists, when it is empty, or when it returns false.
    opened_.push_back(url);
    auto it = openers_.find(schemeOf(url));
    return it != openers_.end() && it->second && it->second(url);
}

void Application::terminate(int status) {
    // Stored before exit, so a run without a main loop still reads the status.
    terminationStatus_ = status;
    QCoreApplication::exit(status);
}

void Application::setApplicationState(State state) {
    // Moving to the same state posts nothing. For example, Active to Background posts
    // WillResignActive and then DidEnterBackground, and Inactive to Active posts only
    // DidBecomeActive.
    if (state == state_) return;
    auto& center = NotificationCenter::defaultCenter();
    const State from = state_;
    state_ = state;
    if (from == State::Active) center.post(kWillResignActive);
    if (from == State::Background) center.post(kWillEnterForeground);
    if (state == State::Background) center.post(kDidEnterBackground);
    if (state == State::Active) center.post(kDidBecomeActive);
}

void Application::finishLaunching() {
    // Launch is posted before the move to Active, so observers hear of it before DidBecomeActive.
    NotificationCenter::defaultCenter().post(kDidFinishLaunching);
    setApplicationState(State::Active);
}

QPixmap Application::grabScreen(double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    QWidget& screen = screenWidget();
    // The size is in device pixels: a 320x480 screen at scale 2 gives 640x960. The device pixel
    // ratio lets the windows still paint in points.
    QPixmap pixmap(static_cast<int>(std::lround(screen.width() * scale)),
                   static_cast<int>(std::lround(screen.height() * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    // render() paints hidden widgets too; draw the visible windows, back to front.
    for (Window* window : windows_) {
        if (window->hidden()) continue;
        window->render(&painter, window->pos(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    return pixmap;
}

}  // namespace platform::ui
