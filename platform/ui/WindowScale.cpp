#include "platform/ui/WindowScale.h"

#include <cmath>

namespace platform::ui {

double WindowScale::largestFitting(QSizeF screenPoints, QSize room, QMargins frame) {
    for (const double scale : kScales) {
        const double width = std::ceil(screenPoints.width() * scale) + frame.left() + frame.right();
        const double height = std::ceil(screenPoints.height() * scale) + frame.top() + frame.bottom();
        if (width <= room.width() && height <= room.height()) return scale;
    }
    return kScales.back();
}

}  // namespace platform::ui
