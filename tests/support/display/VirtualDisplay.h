#pragma once
// A virtual X server (Xvfb) of a given size for tests that run a program in a real window and
// drive it as a person or a window manager would: clicks, drags and keys go through the X server
// (xdotool, which sends them with the XTest extension), a window is found with its place on the
// screen, a window manager's close is sent (WM_DELETE_WINDOW), and a window's pixels are read
// back from the X server. Xvfb runs no window manager: windows get no frame there.
//
//   VirtualDisplay display({1024, 768});
//   ASSERT_TRUE(display.error().isEmpty());
//   process.setProcessEnvironment(display.environment());   // DISPLAY, QT_QPA_PLATFORM=xcb
//   auto window = display.waitForWindowOf(process.processId(), 60s);
//   display.click(window->id, {100, 200});
//   QImage pixels = display.grab(window->id);
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace netphone::test {

class VirtualDisplay {
public:
    struct ShownWindow {
        unsigned long id = 0;
        QRect geometry;  // on the screen, in its pixels
    };

    // Starts Xvfb at that size on a display it picks itself; error() says when it could not.
    explicit VirtualDisplay(QSize size = {1280, 1024});
    ~VirtualDisplay();  // stops the X server
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty once the server runs, else why not (a missing tool names scripts/setup).
    const QString& error() const { return error_; }
    // ":N"
    const QString& name() const { return name_; }
    QSize size() const { return size_; }
    // The caller's environment with this display, the xcb platform, no Wayland and no scale
    // factor of the caller's.
    QProcessEnvironment environment() const;

    // The first shown window of the process larger than a tooltip, once it has one.
    std::optional<ShownWindow> waitForWindowOf(qint64 pid, std::chrono::milliseconds timeout);
    // The window's place on the screen and its size, in pixels.
    std::optional<QRect> geometry(unsigned long window);

    // Input through the X server. Each returns why it failed, or empty.
    std::string click(QPoint onScreen);
    std::string click(unsigned long window, QPoint at);  // at window pixels
    std::string drag(unsigned long window, QPoint from, QPoint to, int steps = 12);
    // The mouse wheel turned over a point of the window, notches down (negative: up).
    std::string wheel(unsigned long window, QPoint at, int notchesDown);
    // Keys pressed where the keyboard's focus is, as xdotool names them ("ctrl+q").
    std::string key(const QString& keys);
    // Asks the window to close as a window manager's close button does.
    bool askToClose(unsigned long window);

    // The window's pixels as the X server holds them (a null image when they cannot be read).
    QImage grab(unsigned long window);

private:
    // xdotool's output, or nullopt with why in `error`.
    std::optional<QString> xdotool(const QStringList& arguments, std::string* error = nullptr);

    QProcess server_;
    std::unique_ptr<QGuiApplication> gui_;
    QSize size_;
    QString name_;
    QString error_;
};

// The share of pixels of `image` inside `area` that are not (nearly) black.
double nonBlackShare(const QImage& image, const QRect& area);

}  // namespace netphone::test
