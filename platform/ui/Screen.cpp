/*
 * Holds the one Screen and bounds the room given to pictures inside a text.
 */
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

namespace {

double boundedSide(double side, double largest) {
    // NaN, infinities, zero and negatives all become 0.
    if (!std::isfinite(side) || side <= 0) return 0;
    return std::min(side, largest);
}

}  // namespace

Size Screen::boundedPictureRoom(Size room, double width) const {
    const double widest = width > 0 ? width : bounds().width();
    // On a 480-point screen the height is capped at 1920 points.
    return {boundedSide(room.width, widest), boundedSide(room.height, kPictureScreens * bounds().height())};
}

}  // namespace platform::ui
