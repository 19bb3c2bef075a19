#pragma once
// A virtual X server (Xvfb) for tests that run a program in a real window and drive it as a
// person would: clicks, drags and keys go through the X server (xdotool, which sends them
// with the XTest extension), and a window's pixels are read back from the X server.
//
//   VirtualDisplay display;
//   ASSERT_EQ(display.start(), "");
//   process.setProcessEnvironment(display.environment());   // DISPLAY, QT_QPA_PLATFORM=xcb
//   auto window = display.waitForWindowOf(process.processId());
//   display.click(*window, {100, 200});
//   QImage pixels = display.grab(*window);
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

namespace netphone::test {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();  // stops the X server
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb on a display it picks itself; empty on success, else why not (a missing
    // tool names the package scripts/setup installs).
    std::string start(int width = 1280, int height = 1024);
    QString name() const { return name_; }
    // The caller's environment with this display, the xcb platform, no Wayland and no scale
    // factor of the caller's.
    QProcessEnvironment environment() const;

    // The first mapped window of the process, once it has one (nullopt when none came in time).
    std::optional<unsigned long> waitForWindowOf(qint64 pid, std::chrono::milliseconds timeout);
    // The window's place on the screen and its size, in pixels.
    std::optional<QRect> geometry(unsigned long window) const;

    // Input at window pixels, through the X server. Each returns why it failed, or empty.
    std::string click(unsigned long window, QPoint at) const;
    std::string drag(unsigned long window, QPoint from, QPoint to, int steps = 12) const;

    // Runs xdotool with these arguments on this display; its output, or nullopt (with why).
    std::optional<QString> xdotool(const QStringList& arguments, std::string* error = nullptr) const;

    // The window's pixels as the X server holds them (a null image when they cannot be read).
    QImage grab(unsigned long window);

private:
    QProcess server_;
    QString name_;
};

// The share of pixels of `image` inside `area` that are not (nearly) black.
double nonBlackShare(const QImage& image, const QRect& area);

}  // namespace netphone::test
