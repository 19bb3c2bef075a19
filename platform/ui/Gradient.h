#pragma once
// The top-to-bottom gradient the 2012 look draws controls with.
#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace platform::ui {

inline QLinearGradient verticalGradient(const QRectF& box, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

}  // namespace platform::ui
