#include "tests/support/display/VirtualDisplay.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace netphone::test {

namespace {

constexpr int kStartMs = 20000;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

QStringList VirtualDisplay::missingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
    }
    return missing;
}

VirtualDisplay::VirtualDisplay(QSize size) : size_(size) {
    if (!missingTools().isEmpty()) {
        error_ = missingTools().join(", ") + " missing; scripts/setup installs them";
        return;
    }
    // Xvfb picks a free display itself and names it on the descriptor it is given.
    const QString screen = QString("%1x%2x24").arg(size.width()).arg(size.height());
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!server_.waitForStarted(kStartMs) || !server_.waitForReadyRead(kStartMs)) {
        error_ = "Xvfb named no display: " + QString::fromUtf8(server_.readAllStandardError());
        return;
    }
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty()) {
        error_ = "Xvfb named no display";
        return;
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(kStartMs)) server_.kill();
    server_.waitForFinished(kStartMs);
}

QProcessEnvironment VirtualDisplay::environment() const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_SCALE_FACTOR");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

bool VirtualDisplay::xdotool(const QStringList& arguments, QString* output, int ms) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(ms)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (output) *output = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool VirtualDisplay::click(QPoint at) {
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

bool VirtualDisplay::key(const QString& keys) { return xdotool({"key", keys}); }

std::optional<VirtualDisplay::ShownWindow> VirtualDisplay::waitForWindow(const QString& title, int ms) {
    QString found;
    const QString exactly = "^" + QRegularExpression::escape(title) + "$";
    if (!xdotool({"search", "--sync", "--onlyvisible", "--name", exactly}, &found, ms)) return std::nullopt;
    ShownWindow window;
    window.id = found.split('\n', Qt::SkipEmptyParts).value(0).toULong();
    QString shell;
    if (!window.id || !xdotool({"getwindowgeometry", "--shell", QString::number(window.id)}, &shell)) return std::nullopt;
    // X=.. Y=.. WIDTH=.. HEIGHT=.. lines
    const auto value = [&shell](const char* key) {
        const auto match = QRegularExpression(QString("^%1=(-?\\d+)$").arg(key), QRegularExpression::MultilineOption)
                               .match(shell);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    window.geometry = QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    return window;
}

bool VirtualDisplay::askToClose(unsigned long window) {
    const QByteArray display = name_.toUtf8();
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = atomNamed(c, "WM_PROTOCOLS");
    message.data.data32[0] = atomNamed(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const auto cookie = xcb_send_event_checked(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&message));
    const std::unique_ptr<xcb_generic_error_t, FreeDeleter> failed(xcb_request_check(c, cookie));
    return !failed;
}

}  // namespace netphone::test
