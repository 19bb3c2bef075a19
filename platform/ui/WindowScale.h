#pragma once
// The scale the phone screen's desktop window is drawn at when nobody chose one (no --scale,
// no QT_SCALE_FACTOR): the largest of 2, 1.5, 1.25 and 1 at which the whole window - the
// phone screen plus the frame the window manager puts round it - fits the room the desktop
// leaves on its screen (the available geometry: the screen less its panels and docks). A
// desktop too small even for scale 1 still gets 1: below it the phone's text is unreadable.
//
// Pictures come from the bundle at @1x and @2x only; at a scale between the two the @2x file
// is drawn (shrunk smoothly), never the @1x one magnified.
#include <QMargins>
#include <QSize>
#include <QSizeF>
#include <array>
#include <string>

namespace platform::ui {

class WindowScale {
public:
    static constexpr std::array<double, 4> kScales{2.0, 1.5, 1.25, 1.0};

    // `screenPoints` is the phone screen in points; `room` and `frame` are in the desktop's
    // own pixels.
    static double largestFitting(QSizeF screenPoints, QSize room, QMargins frame);
    // What to tell the person when the window (`windowPixels`: the phone screen at its scale)
    // with its frame does not fit the room: a scale they chose (--scale, QT_SCALE_FACTOR) is
    // kept, and a window taller than the room has its bottom, the tab bar, off the screen.
    // Empty when it fits. All sizes in the same pixels.
    static std::string overflowNotice(QSize windowPixels, QSize room, QMargins frame);
    // The bundle's picture scale for a window scale: the nearest larger of 1 and 2.
    static double pictureScale(double windowScale) { return windowScale > 1 ? 2.0 : 1.0; }
};

}  // namespace platform::ui
