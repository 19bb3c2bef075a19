/*
 * Draws an Image into a box given in points with a QPainter. A stretchable image drawn as
 * ScaleToFill is cut into nine pieces whose corners keep their size while the edges and middle
 * stretch. Every other image goes through placed, which picks the target rectangle for the content
 * mode, and the whole pixmap is drawn there with smooth scaling.
 */
#include "platform/ui/ImageDrawing.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

void drawStretchable(QPainter& painter, const Image& image, const QRectF& box) {
    const QPixmap& pixmap = image.pixmap();
    const double s = image.scale();
    const Size size = image.size();
    // The phone's caps: left and top as given, right and bottom the rest less one point.
    const double left = image.leftCapWidth();
    const double top = image.topCapHeight();
    // An image 20 wide with a left cap of 9 gets a right cap of 20 - 9 - 1 = 10, leaving a
    // one-point middle column to stretch. With a cap of 0 the outer columns have zero width and
    // are skipped.
    const double right = left > 0 ? std::max(0.0, size.width - left - 1) : 0;
    const double bottom = top > 0 ? std::max(0.0, size.height - top - 1) : 0;
    const double xs[] = {0, left, size.width - right, size.width};
    const double ys[] = {0, top, size.height - bottom, size.height};
    // The inner edges fall on whole device pixels, so neighbouring pieces meet: at a scale such
    // as 1.5 an edge on half a pixel would leave a seam of the background between them.
    const QTransform device = painter.deviceTransform();
    // Snapping is used only when the device transform is a translation or scale with positive
    // factors; rotated or mirrored drawing is left unsnapped.
    const bool snaps = device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
    const auto snapX = [&](double x) {
        // With factor 1.5 and no offset, 9 becomes 13.5, which rounds to 14, and 14 / 1.5 gives
        // about 9.33.
        return snaps ? (std::round(x * device.m11() + device.dx()) - device.dx()) / device.m11() : x;
    };
    const auto snapY = [&](double y) {
        return snaps ? (std::round(y * device.m22() + device.dy()) - device.dy()) / device.m22() : y;
    };
    const double dx[] = {box.left(), snapX(box.left() + left), snapX(box.right() - right), box.right()};
    const double dy[] = {box.top(), snapY(box.top() + top), snapY(box.bottom() - bottom), box.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Source rectangles are in pixmap pixels: point positions times the image's scale.
            const QRectF source(xs[col] * s, ys[row] * s, (xs[col + 1] - xs[col]) * s, (ys[row + 1] - ys[row]) * s);
            const QRectF target(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // Skips zero-width caps, and target pieces that collapse or turn negative when the box
            // is smaller than the caps.
            if (source.isEmpty() || target.width() <= 0 || target.height() <= 0) continue;
            painter.drawPixmap(target, pixmap, source);
        }
    }
}

QRectF placed(const Size& size, const QRectF& box, ContentMode mode) {
    const double w = size.width, h = size.height;
    switch (mode) {
    case ContentMode::ScaleToFill: return box;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // Zero width or height never reaches here, because drawImage returns before calling placed
        // for such an image.
        const double fx = box.width() / w, fy = box.height() / h;
        // A 100 by 50 image in a 200 by 200 box gives fx 2 and fy 4: fit uses 2, drawing 200 by
        // 100 at y 50; fill uses 4, drawing 400 by 200 at x -100.
        const double f = mode == ContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        return {box.center().x() - w * f / 2, box.center().y() - h * f / 2, w * f, h * f};
    }
    // The modes from here on draw at the image's own point size, with no scaling, and may overhang
    // the box; no clipping is done here.
    case ContentMode::Center: return {box.center().x() - w / 2, box.center().y() - h / 2, w, h};
    case ContentMode::Top: return {box.center().x() - w / 2, box.top(), w, h};
    case ContentMode::Bottom: return {box.center().x() - w / 2, box.bottom() - h, w, h};
    case ContentMode::Left: return {box.left(), box.center().y() - h / 2, w, h};
    case ContentMode::Right: return {box.right() - w, box.center().y() - h / 2, w, h};
    }
    return box;
}

}  // namespace

void drawImage(QPainter& painter, const Image& image, const QRectF& box, ContentMode mode) {
    if (image.isNull() || box.isEmpty()) return;
    if ((image.leftCapWidth() > 0 || image.topCapHeight() > 0) && mode == ContentMode::ScaleToFill) {
        drawStretchable(painter, image, box);
        return;
    }
    const Size size = image.size();
    if (size.width <= 0 || size.height <= 0) return;
    // save and restore keep the smooth-scaling hint from leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source is the whole pixmap in its own pixels, while the target rectangle is in points.
    painter.drawPixmap(placed(size, box, mode), image.pixmap(), QRectF(image.pixmap().rect()));
    painter.restore();
}

}  // namespace platform::ui
