/*
 * Starts an Xvfb server and drives windows on it. Each input or window lookup runs one short
 * xdotool process with the display's environment. A close request goes over its own xcb
 * connection. Pixel reads go through a QGuiApplication that the first grab creates in this
 * process. The constructor sets error_ and leaves name_ empty when a tool is missing or Xvfb names
 * no display. The destructor drops the test's Qt connection before stopping the server.
 */
#include "tests/support/display/VirtualDisplay.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace netphone::test {

namespace {

// The time allowed for Xvfb to start and to stop, and for each xdotool run.
constexpr int kToolWaitMs = 20000;

// xcb replies are allocated with malloc and freed with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Passing 0 for only_if_exists creates the atom when the server lacks it; XCB_ATOM_NONE comes back
// when there is no reply.
xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Looks each tool up on PATH.
QStringList missingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
    }
    return missing;
}

// xdotool's arguments that move the pointer to `at` (in the window's pixels when `window` names
// one) and wait until it is there. Its wait ends on a motion, and a pointer already at `at` makes
// none: it would wait out its own 15 s (two taps on one key, the wheel turned twice at one spot).
// A step to the next pixel first makes the last move a real one.
QStringList movePointerTo(const QString& window, QPoint at) {
    QStringList arguments;
    // For at = (100, 200), this produces "mousemove 101 200" followed by "mousemove --sync 100
    // 200".
    for (const QPoint step : {at + QPoint(1, 0), at}) {
        arguments << "mousemove";
        if (step == at) arguments << "--sync";
        // Without a window, the coordinates are screen pixels.
        if (!window.isEmpty()) arguments << "--window" << window;
        arguments << QString::number(step.x()) << QString::number(step.y());
    }
    return arguments;
}

}  // namespace

VirtualDisplay::VirtualDisplay(QSize size) : size_(size) {
    if (const QStringList missing = missingTools(); !missing.isEmpty()) {
        error_ = missing.join(", ") + " missing; scripts/setup installs them";
        return;
    }
    // Xvfb picks a free display itself and names it on the descriptor it is given.
    const QString screen = QString("%1x%2x24").arg(size.width()).arg(size.height());
    // -displayfd 1 makes Xvfb write its display number to its stdout, which is read below.
    // -nolisten tcp leaves it on local connections only.
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!server_.waitForStarted(kToolWaitMs) || !server_.waitForReadyRead(kToolWaitMs)) {
        error_ = "Xvfb named no display: " + QString::fromUtf8(server_.readAllStandardError());
        return;
    }
    // A first line of "99" gives the name ":99".
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty()) {
        error_ = "Xvfb named no display";
        return;
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // The test's own connection goes before the server it is connected to.
    gui_.reset();
    // Nothing to stop when Xvfb never started or has already exited.
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    // terminate asks Xvfb to quit; kill follows if it has not finished within 20 s.
    if (!server_.waitForFinished(kToolWaitMs)) server_.kill();
    server_.waitForFinished(kToolWaitMs);
}

QProcessEnvironment VirtualDisplay::environment() const {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_SCALE_FACTOR");
    environment.remove("WAYLAND_DISPLAY");
    return environment;
}

std::optional<QString> VirtualDisplay::xdotool(const QStringList& arguments, std::string* error) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start("xdotool", arguments);
    // A run that outlasts the limit is killed; its exit status then is not NormalExit, so it is
    // reported as failed below.
    if (!tool.waitForFinished(kToolWaitMs)) {
        tool.kill();
        tool.waitForFinished();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error) {
            *error = "xdotool " + arguments.join(' ').toStdString() + ": " +
                     tool.readAllStandardError().trimmed().toStdString();
        }
        return std::nullopt;
    }
    // The whole stdout; callers split it into lines.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

std::optional<VirtualDisplay::ShownWindow> VirtualDisplay::waitForWindowOf(qint64 pid,
                                                                           std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto found = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)})) {
            for (const QString& id : found->split('\n', Qt::SkipEmptyParts)) {
                const auto frame = geometry(id.toULong());
                // Windows 100 pixels or smaller on either side are skipped, such as tooltips; the
                // first larger one found wins.
                if (frame && frame->width() > 100 && frame->height() > 100) return ShownWindow{id.toULong(), *frame};
            }
        }
        // Searches again every 200 ms until the timeout passes.
        QThread::msleep(200);
    }
    return std::nullopt;
}

std::optional<QRect> VirtualDisplay::geometry(unsigned long window) {
    // X=.. Y=.. WIDTH=.. HEIGHT=.. lines
    const auto shell = xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    if (!shell) return std::nullopt;
    QRect frame;
    for (const QString& line : shell->split('\n', Qt::SkipEmptyParts)) {
        // A line such as "WIDTH=640" sets the width to 640; a line without exactly one '=' is
        // skipped.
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

std::string VirtualDisplay::click(QPoint onScreen) {
    std::string error;
    // The move arguments come back as a list, and "click 1" (the left button) is appended to them.
    xdotool(movePointerTo({}, onScreen) << "click" << "1", &error);
    return error;
}

std::string VirtualDisplay::click(unsigned long window, QPoint at) {
    std::string error;
    xdotool(movePointerTo(QString::number(window), at) << "click" << "1", &error);
    return error;
}

std::string VirtualDisplay::wheel(unsigned long window, QPoint at, int notchesDown) {
    // Buttons 4 and 5 are the wheel's notches up and down.
    const QString button = notchesDown >= 0 ? "5" : "4";
    std::string error;
    xdotool(movePointerTo(QString::number(window), at)
                << "click" << "--repeat" << QString::number(std::abs(notchesDown)) << "--delay" << "50" << button,
            &error);
    return error;
}

std::string VirtualDisplay::drag(unsigned long window, QPoint from, QPoint to, int steps) {
    const QString id = QString::number(window);
    // The whole drag is one xdotool run, so the button stays held through the sleeps between
    // moves.
    QStringList arguments = movePointerTo(id, from) << "mousedown" << "1";
    for (int step = 1; step <= steps; ++step) {
        // Dragging from (250, 200) to (50, 200) in 12 steps, step 6 lands on 250 + (-200 × 6) / 12
        // = 150; the last step lands exactly on `to`.
        const QPoint at = from + (to - from) * step / steps;
        arguments << "sleep" << "0.05" << "mousemove" << "--window" << id << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << "sleep" << "0.05" << "mouseup" << "1";
    std::string error;
    xdotool(arguments, &error);
    return error;
}

std::string VirtualDisplay::key(const QString& keys) {
    std::string error;
    xdotool({"key", keys}, &error);
    return error;
}

bool VirtualDisplay::askToClose(unsigned long window) {
    const QByteArray display = name_.toUtf8();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // xcb_disconnect runs on every return, including when the connection failed.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atomNamed(c, "WM_PROTOCOLS");
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW is the close request a window
    // manager sends.
    message.data.data32[0] = atomNamed(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask sends the event to the client that created the window.
    const auto cookie = xcb_send_event_checked(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&message));
    // The checked request waits for the server's answer; true means the server took the event, not
    // that the window closed.
    const std::unique_ptr<xcb_generic_error_t, FreeDeleter> failed(xcb_request_check(c, cookie));
    return !failed;
}

QImage VirtualDisplay::grab(unsigned long window) {
    // The test program's own connection to the X server, made on the first grab: Qt reads the
    // window's pixels through it.
    if (!gui_ && !QCoreApplication::instance()) {
        // DISPLAY is set in this process's own environment so the new QGuiApplication connects to
        // this server.
        qputenv("DISPLAY", name_.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("QT_SCALE_FACTOR");
        // Static because a QGuiApplication needs argc and argv to stay valid for as long as it
        // exists.
        static int argc = 1;
        static char name[] = "virtual-display";
        static char* argv[] = {name, nullptr};
        gui_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen()) return {};
    return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window)).toImage();
}

double nonBlackShare(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    // An area outside the image counts as 0.
    if (inside.isEmpty()) return 0;
    long lit = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A pixel is lit when its channels sum to more than 72: (30, 20, 25) sums to 75 and
            // counts, (24, 24, 24) sums to 72 and does not.
            if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 3 * 24) ++lit;
        }
    }
    // 50 lit pixels in a 10 × 10 area give 0.5.
    return static_cast<double>(lit) / (static_cast<double>(inside.width()) * inside.height());
}

}  // namespace netphone::test
