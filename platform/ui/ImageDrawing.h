#pragma once
// Draws an image into a box: stretched to fill, or, for a stretchable image, with its caps
// kept and only the middle stretched, as buttons' backgrounds are drawn.
#include "platform/ui/Image.h"

#include <QRectF>

class QPainter;

namespace platform::ui {

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

void drawImage(QPainter& painter, const Image& image, const QRectF& box,
               ContentMode mode = ContentMode::ScaleToFill);

}  // namespace platform::ui
