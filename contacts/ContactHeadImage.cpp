/*
 * Decodes stored picture bytes and redraws them, smoothed, onto a transparent square of `side` × 2
 * pixels at the offset and factor `scaleToSizePlacement` gives; anything drawn past the square's
 * edges is clipped. The device pixel ratio of 2 makes the result measure `side` points, so a side
 * of 40 gives an 80 × 80 pixel image shown at 40 × 40.
 */
#include "contacts/ContactHeadImage.h"

#include "Common/ImageScaleGeometry.h"

#include <QPainter>

namespace {
constexpr int kScale = 2;
}

QImage decodeScaledHeadImage(const std::vector<std::uint8_t>& data, int side) {
    QImage picture;
    // An empty buffer or bytes Qt cannot decode return a null QImage, which callers read as "no
    // picture".
    if (data.empty() || !picture.loadFromData(data.data(), static_cast<int>(data.size()))) return {};
    const int pixels = side * kScale;
    const ImageScalePlacement place = scaleToSizePlacement(pixels, pixels, picture.width(), picture.height());
    QImage scaled(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        // The painter is scoped so it ends before the image is returned; a QImage must not be
        // returned while a painter is still active on it.
        QPainter painter(&scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(place.x, place.y, picture.width() * place.factor, picture.height() * place.factor),
                          picture);
    }
    scaled.setDevicePixelRatio(kScale);
    return scaled;
}
