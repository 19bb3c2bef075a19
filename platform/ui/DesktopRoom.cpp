/*
 * Measures the room a window has on the primary screen: the screen's available size and, on X11,
 * the frame the window manager would add, both in device-independent pixels. The frame comes from
 * the window-manager frame-extents request: a hidden probe window is created, the request goes to
 * the root window, and the answer property is awaited for a bounded time before the probe is
 * destroyed. named() only reads the environment, so it can run before a Qt application exists;
 * measure() needs one.
 */
#include "platform/ui/DesktopRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

namespace platform::ui {

namespace {

// Long enough for a window manager under load; a bare server never answers and is not asked.
constexpr std::chrono::milliseconds kFrameAnswerTime{500};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;

class XConnection {
public:
    // The null display name takes the display from the environment; screenNumber_ is declared
    // before connection_, so its zero is set before xcb_connect writes the default screen into it.
    XConnection() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~XConnection() { xcb_disconnect(connection_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* get() const { return connection_; }
    xcb_screen_t* screen() const {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Steps through the roots to the connection's screen; null when the setup lists fewer.
        for (int i = 0; it.rem && i < screenNumber_; ++i) xcb_screen_next(&it);
        return it.rem ? it.data : nullptr;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* connection_;
};

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    // With only_if_exists 0 the server creates the atom when needed; a failed request yields
    // XCB_ATOM_NONE.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // Asks for at most 1024 32-bit units; a missing property, another format or another type gives
    // an empty list, and the byte length is divided by 4 into values.
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 1024);
    const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// Waits for the window manager to set the property on the window, up to the time given.
bool waitForProperty(xcb_connection_t* c, xcb_atom_t name, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        while (const XReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
            // The 0x7f mask drops the bit set on events that came by SendEvent; only property
            // changes count, and the probe is the only window this connection watches for them.
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
            if (reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom == name) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c)) return false;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// The frame the window manager would put round a normal window, in device pixels; none when
// no window manager says it can tell.
QMargins askFrameExtents(const XConnection& x) {
    xcb_connection_t* c = x.get();
    xcb_screen_t* screen = x.screen();
    if (!screen) return {};
    const xcb_atom_t request = atomNamed(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atomNamed(c, "_NET_FRAME_EXTENTS");
    const auto supported = property32(c, screen->root, atomNamed(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // Without the request atom in _NET_SUPPORTED there is no probe and no wait, and the frame
    // stays zero.
    if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end()) return {};

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // The probe is never mapped; it selects property changes so the answer arrives as an event.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, events);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // The substructure masks on the root address the message to the window manager.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    QMargins frame;
    if (waitForProperty(c, extents, kFrameAnswerTime)) {
        // left, right, top, bottom
        const auto sides = property32(c, window, extents, XCB_ATOM_CARDINAL);
        if (sides.size() == 4) {
            // The property lists left, right, top, bottom while QMargins takes left, top, right,
            // bottom, hence the index order 0, 2, 1, 3.
            frame = QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                             static_cast<int>(sides[3]));
        }
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return frame;
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool onDisplay() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Rounds up, so 5 device pixels at ratio 2 count as 3.
int deviceToDesktop(int pixels, double ratio) { return static_cast<int>(std::ceil(pixels / ratio)); }

}  // namespace

bool DesktopRoom::named() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::optional<DesktopRoom> DesktopRoom::measure() {
    // Without a GUI application, or on the offscreen and minimal platforms, there is no screen to
    // measure.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !onDisplay()) return std::nullopt;
    QMargins frame;
    if (onX11()) {
        const XConnection x;
        if (x.ok()) frame = askFrameExtents(x);
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    // A nonpositive ratio counts as 1, so the division stays finite.
    const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    DesktopRoom desktop;
    desktop.screenName = screen->name();
    desktop.room = screen->availableGeometry().size();
    desktop.frame = QMargins(deviceToDesktop(frame.left(), ratio), deviceToDesktop(frame.top(), ratio),
                             deviceToDesktop(frame.right(), ratio), deviceToDesktop(frame.bottom(), ratio));
    return desktop;
}

}  // namespace platform::ui
