#pragma once
// The application: its screen (one widget that holds every window; the real window on the
// desktop, or offscreen), the windows and the key window, the icon's badge number, the
// idle-timer flag, opening URLs by scheme, and the application's state with its
// notifications.
#include "platform/ui/Geometry.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Window;

class Application {
public:
    enum class State { Active, Inactive, Background };

    // Notification names posted on the default centre.
    static constexpr const char* kDidFinishLaunching = "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* kDidBecomeActive = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActive = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackground = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForeground = "UIApplicationWillEnterForegroundNotification";

    static Application& shared();
    // Closes every window and starts afresh (tests between cases).
    static void reset();

    // The widget the windows live in: the screen, sized to Screen::main().bounds().
    QWidget& screenWidget();
    // Shows the screen as a desktop window (the app does; headless runs and tests need not).
    void showScreen();

    // Visible and hidden windows, back to front.
    std::vector<Window*> windows() const;
    // The frontmost visible window that contains the point (screen coordinates).
    Window* windowAt(Point point) const;
    Window* keyWindow() const;

    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int badge) { badge_ = badge; }
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    // The proximity sensor darkens the screen near the ear (on during a call).
    bool proximityMonitoringEnabled() const { return proximityMonitoring_; }
    void setProximityMonitoringEnabled(bool enabled) { proximityMonitoring_ = enabled; }

    // URL schemes that something on this machine opens (the app registers the ones it
    // hands on: "http", "https" to the desktop, its own scheme...). openURL records every URL
    // asked for and calls the scheme's opener; false when no opener takes the scheme or the
    // opener could not open it.
    using UrlOpener = std::function<bool(const std::string& url)>;
    void setOpenerForScheme(const std::string& scheme, UrlOpener opener);
    void removeOpenerForScheme(const std::string& scheme);
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // A device places calls when something opens telephone addresses.
    bool canPlaceCalls() const { return canOpenURL("tel:"); }

    // Push registration: the types asked for are kept; the push service's answer (a device
    // token or a failure text) reaches the handlers when the service side delivers it
    // (deliverDeviceToken / failRemoteNotificationRegistration, called by whatever plays
    // that service: a test, a tool).
    using DeviceTokenHandler = std::function<void(const std::string& token)>;
    using RegistrationFailureHandler = std::function<void(const std::string& error)>;
    void registerForRemoteNotificationTypes(int types);
    // -1 until registration was asked for.
    int registeredRemoteNotificationTypes() const { return pushTypes_; }
    void setRemoteNotificationHandlers(DeviceTokenHandler token, RegistrationFailureHandler failure);
    void deliverDeviceToken(const std::string& token);
    void failRemoteNotificationRegistration(const std::string& error);

    // The status bar's style (0 default, 1 black translucent, 2 black opaque).
    int statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int style) { statusBarStyle_ = style; }

    // Ends the program with that status the normal way: the main loop returns and main()
    // takes the delegate down (soft phone stopped, settings written). The status asked for is
    // kept, so a run without a main loop (a test) sees it too.
    void terminate(int status);
    std::optional<int> terminationStatus() const { return terminationStatus_; }

    State applicationState() const { return state_; }
    // Moves the state and posts the notifications a move gives, in the phone's order.
    void setApplicationState(State state);
    void finishLaunching();

    // The whole screen as drawn now, at the given scale (0: the screen's scale).
    QPixmap grabScreen(double scale = 0);

private:
    friend class Window;
    Application() = default;
    void addWindow(Window* window);
    void removeWindow(Window* window);
    void restack();
    void setKeyWindow(Window* window);
    unsigned long nextOrder() { return ++order_; }

    std::unique_ptr<QWidget> screen_;
    std::optional<int> terminationStatus_;
    std::vector<Window*> windows_;
    Window* key_ = nullptr;
    unsigned long order_ = 0;
    int badge_ = 0;
    bool idleTimerDisabled_ = false;
    bool proximityMonitoring_ = false;
    std::map<std::string, UrlOpener> openers_;
    std::vector<std::string> opened_;
    State state_ = State::Inactive;
    int pushTypes_ = -1;
    DeviceTokenHandler tokenHandler_;
    RegistrationFailureHandler failureHandler_;
    int statusBarStyle_ = 0;
};

}  // namespace platform::ui
