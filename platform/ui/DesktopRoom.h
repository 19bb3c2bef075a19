#pragma once
// What the desktop offers the phone screen's window, asked before the application object
// exists (Qt's scale factor must be chosen before that): the screen the window opens on (the
// primary one), the room on it (its available geometry: the screen less panels and docks)
// and the frame the window manager puts round a window. A short-lived application object
// reads the screens exactly as the program's own will. On X11 the window manager is asked
// for the frame of a window never shown (_NET_REQUEST_FRAME_EXTENTS); with no window manager
// (a bare X server draws no frame), or one that does not answer, the frame is none.
#include <QMargins>
#include <QSize>
#include <QString>
#include <optional>

namespace platform::ui {

struct DesktopRoom {
    QString screenName;
    QSize room;      // in the desktop's pixels
    QMargins frame;  // in the desktop's pixels

    // nullopt when there is no display to open a window on (the program then runs offscreen).
    static std::optional<DesktopRoom> measure();
};

}  // namespace platform::ui
