/*
 * Chooses the desktop window's scale and words the warning shown when the window does not fit.
 * largestFitting tries each scale from largest to smallest and keeps the first at which the scaled
 * screen plus the frame fits the room. overflowNotice builds its sentence from which side sticks
 * out.
 */
#include "platform/ui/WindowScale.h"

#include <cmath>

namespace platform::ui {

double WindowScale::largestFitting(QSizeF screenPoints, QSize room, QMargins frame) {
    for (const double scale : kScales) {
        // The scaled size is rounded up to whole pixels; for example, 375 points at 1.25 give
        // 468.75, so 469 plus the left and right frame.
        const double width = std::ceil(screenPoints.width() * scale) + frame.left() + frame.right();
        const double height =
            std::ceil(screenPoints.height() * scale) + frame.top() + frame.bottom();
        if (width <= room.width() && height <= room.height()) return scale;
    }
    // If no scale fits, the smallest scale is used anyway.
    return kScales.back();
}

std::string WindowScale::overflowNotice(QSize windowPixels, QSize room, QMargins frame) {
    // The frame margins are added to each side before the size is compared with the room.
    const QSize outer = windowPixels.grownBy(frame);
    const bool taller = outer.height() > room.height();
    const bool wider = outer.width() > room.width();
    if (!taller && !wider) return {};
    const auto size = [](QSize s) {
        return std::to_string(s.width()) + "x" + std::to_string(s.height());
    };
    // When both sides overflow the text says "larger"; otherwise it names the one side that
    // overflows.
    const char* how = taller && wider ? "larger" : taller ? "taller" : "wider";
    return std::string("the window, ") + size(outer) + " pixels" +
           (frame.isNull() ? "" : " with its frame") + ", is " + how + " than the " + size(room) +
           " its screen leaves free: part of it is off the screen" +
           (taller ? " (the tab bar at its bottom)" : "") +
           "; a smaller --scale, or no --tall, makes it smaller";
}

}  // namespace platform::ui
