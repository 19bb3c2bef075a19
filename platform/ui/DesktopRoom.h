#pragma once
// What the desktop offers the phone screen's window, asked once the application object exists
// and before any window does (the window's scale is chosen from it, see AppWindowOptions):
// the screen the window opens on (the primary one), the room on it (its available geometry:
// the screen less panels and docks) and the frame the window manager puts round a window, as
// the application's own screens tell them before a scale of ours applies. On X11 the window
// manager is asked for the frame of a window never shown (_NET_REQUEST_FRAME_EXTENTS); with no
// window manager (a bare X server draws no frame), or one that does not answer, the frame is
// none.
#include <QMargins>
#include <QSize>
#include <QString>
#include <optional>

namespace platform::ui {

struct DesktopRoom {
    QString screenName;
    QSize room;      // in the desktop's pixels
    QMargins frame;  // in the desktop's pixels

    // Whether the environment names a display the application will open its windows on.
    static bool named();
    // nullopt without an application on a display to open a window on (offscreen, minimal).
    static std::optional<DesktopRoom> measure();
};

}  // namespace platform::ui
