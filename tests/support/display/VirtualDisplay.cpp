#include "tests/support/display/VirtualDisplay.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <memory>

namespace netphone::test {

namespace {

constexpr int kToolWaitMs = 20000;

// The test program's own connection to the X server, made on the first grab: Qt reads the
// window's pixels through it.
QGuiApplication* guiOn(const QString& display) {
    static std::unique_ptr<QGuiApplication> app;
    static int argc = 1;
    static char name[] = "virtual-display";
    static char* argv[] = {name, nullptr};
    if (!app && !QCoreApplication::instance()) {
        qputenv("DISPLAY", display.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("QT_SCALE_FACTOR");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(kToolWaitMs)) server_.kill();
    server_.waitForFinished(kToolWaitMs);
}

std::string VirtualDisplay::start(int width, int height) {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return std::string(tool) + " is missing; scripts/setup installs it";
    }
    // Xvfb picks a free display itself and names it on the descriptor it is given.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height), "-nolisten",
                           "tcp"});
    if (!server_.waitForStarted(kToolWaitMs)) return "Xvfb did not start";
    if (!server_.waitForReadyRead(kToolWaitMs)) return "Xvfb named no display";
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty()) return "Xvfb named no display";
    name_ = ":" + number;
    return {};
}

QProcessEnvironment VirtualDisplay::environment() const {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_SCALE_FACTOR");
    environment.remove("WAYLAND_DISPLAY");
    return environment;
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList& arguments, std::string* error) const {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(kToolWaitMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error) {
            *error = "xdotool " + arguments.join(' ').toStdString() + ": " +
                     tool.readAllStandardError().trimmed().toStdString();
        }
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<unsigned long> VirtualDisplay::waitForWindowOf(qint64 pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto found = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)})) {
            const QStringList windows = found->split('\n', Qt::SkipEmptyParts);
            for (const QString& id : windows) {
                const auto frame = geometry(id.toULong());
                if (frame && frame->width() > 100 && frame->height() > 100) return id.toULong();
            }
        }
        QThread::msleep(200);
    }
    return std::nullopt;
}

std::optional<QRect> VirtualDisplay::geometry(unsigned long window) const {
    const auto shell = xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    if (!shell) return std::nullopt;
    QRect frame;
    for (const QString& line : shell->split('\n', Qt::SkipEmptyParts)) {
        const auto parts = line.split('=');
        if (parts.size() != 2) continue;
        const int value = parts[1].toInt();
        if (parts[0] == "X") frame.moveLeft(value);
        if (parts[0] == "Y") frame.moveTop(value);
        if (parts[0] == "WIDTH") frame.setWidth(value);
        if (parts[0] == "HEIGHT") frame.setHeight(value);
    }
    return frame;
}

std::string VirtualDisplay::click(unsigned long window, QPoint at) const {
    std::string error;
    xdotool({"mousemove", "--sync", "--window", QString::number(window), QString::number(at.x()),
             QString::number(at.y()), "click", "1"},
            &error);
    return error;
}

std::string VirtualDisplay::drag(unsigned long window, QPoint from, QPoint to, int steps) const {
    const QString id = QString::number(window);
    QStringList arguments{"mousemove", "--sync", "--window", id, QString::number(from.x()), QString::number(from.y()),
                          "mousedown", "1"};
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        arguments << "sleep" << "0.02" << "mousemove" << "--window" << id << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << "sleep" << "0.05" << "mouseup" << "1";
    std::string error;
    xdotool(arguments, &error);
    return error;
}

QImage VirtualDisplay::grab(unsigned long window) {
    QGuiApplication* app = guiOn(name_);
    if (!app || !QGuiApplication::primaryScreen()) return {};
    return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window)).toImage();
}

double nonBlackShare(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty()) return 0;
    long lit = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 3 * 24) ++lit;
        }
    }
    return static_cast<double>(lit) / (static_cast<double>(inside.width()) * inside.height());
}

}  // namespace netphone::test
