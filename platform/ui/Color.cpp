/*
 * Converts between the screens' colours and QColor, clamping each component into its range on the
 * way out.
 */
#include "platform/ui/Color.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Color Color::white(double level, double a) {
    // A level of 0.5 gives lround(127.5), which is 128.
    const int v = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 255));
    return {v, v, v, a};
}

QColor Color::toQColor() const {
    QColor c(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

Color Color::fromQColor(const QColor& c) { return {c.red(), c.green(), c.blue(), c.alphaF()}; }

}  // namespace platform::ui
