#pragma once
// A virtual X server (Xvfb) of a given size for the tests that open real windows, and what a
// person or a window manager does to them through it: the pointer and the keys (xdotool), a
// window found by its title with its place on the screen, and the window manager's close
// (WM_DELETE_WINDOW, sent as a window manager sends it). Xvfb runs no window manager: windows
// get no frame there.
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace netphone::test {

class VirtualDisplay {
public:
    struct ShownWindow {
        unsigned long id = 0;
        QRect geometry;  // on the screen, in its pixels
    };

    explicit VirtualDisplay(QSize size = {1280, 1024});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The tools missing from this machine (scripts/setup installs them); empty when none is.
    static QStringList missingTools();

    // Empty once the server runs, else why it does not.
    const QString& error() const { return error_; }
    // ":N"
    const QString& name() const { return name_; }
    QSize size() const { return size_; }
    // This environment with the display, Qt on X11 and no scale of the user's.
    QProcessEnvironment environment() const;

    // A left click at the point, once the pointer is there.
    bool click(QPoint at);
    // Keys pressed where the keyboard's focus is, as xdotool names them ("ctrl+q").
    bool key(const QString& keys);
    // The first shown window with exactly that title, once there is one (up to `ms`).
    std::optional<ShownWindow> waitForWindow(const QString& title, int ms);
    // Asks the window to close as a window manager's close button does.
    bool askToClose(unsigned long window);

private:
    bool xdotool(const QStringList& arguments, QString* output = nullptr, int ms = 20000);

    QProcess server_;
    QSize size_;
    QString name_;
    QString error_;
};

}  // namespace netphone::test
