#include "tools/ui_images/ImagePainter.h"

#include "tools/ui_images/Glyphs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// At 72 dots per inch a font's point size equals its size in the image's points, so texts
// are sized in the same unit as the frames.
constexpr int kDotsPerMeterAt72Dpi = 2835;

// A glyph beside its text once the image is this many times wider than high; above it
// otherwise, as on a tab.
constexpr double kSideBySideAspect = 2.2;

QFont fittedFont(const ImageEntry& entry, QPaintDevice* device, double preferred, QSizeF room) {
    QFont font(ImagePainter::kFontFamily);
    font.setBold(entry.bold);
    double size = entry.textSize > 0 ? entry.textSize : preferred;
    // A given size is kept when it fits; any size shrinks until the text fits its room.
    for (;;) {
        font.setPointSizeF(size);
        const QRectF bounds =
            QFontMetricsF(font, device)
                .boundingRect(QRectF(QPointF(), room), Qt::AlignCenter, entry.text);
        // The line box carries the font's leading above and below the ink, hence the slack.
        if ((bounds.width() <= room.width() && bounds.height() <= room.height() * 1.15) ||
            size <= 4)
            break;
        size = std::max(4.0, size * 0.92);
    }
    return font;
}

double textWidth(const QFont& font, QPaintDevice* device, const QString& text) {
    return QFontMetricsF(font, device)
        .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, text)
        .width();
}

void drawShape(QPainter& painter, const ImageEntry& entry, const QRectF& shape) {
    const auto rounded = [&](const QRectF& rect, double radius) {
        QPainterPath path;
        const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
        path.addRoundedRect(rect, r, r);
        return path;
    };
    if (entry.fillTop.isValid()) {
        QLinearGradient gradient(shape.topLeft(), shape.bottomLeft());
        gradient.setColorAt(0, entry.fillTop);
        gradient.setColorAt(1, entry.fillBottom);
        // The fill reaches under the border's outer half, so no seam shows between them.
        painter.fillPath(rounded(shape, entry.radius), gradient);
    }
    if (entry.border.isValid() && entry.borderWidth > 0) {
        // Stroked along a line half its width inside, so the whole border stays in the image.
        const double half = entry.borderWidth / 2;
        painter.strokePath(rounded(shape.adjusted(half, half, -half, -half), entry.radius - half),
                           QPen(entry.border, entry.borderWidth));
    }
}

void drawText(QPainter& painter, const ImageEntry& entry, const QFont& font, const QRectF& area) {
    painter.setFont(font);
    painter.setPen(entry.textColor);
    if (entry.text.contains(u'\n')) {
        painter.drawText(area, Qt::AlignCenter, entry.text);
        return;
    }
    // One line is centred by its ink, not its line box: "*" and "#" sit high in their line,
    // and a key's digit should sit in the middle of the key.
    const QRectF ink = QFontMetricsF(font, painter.device()).tightBoundingRect(entry.text);
    painter.drawText(area.center() - ink.center(), entry.text);
}

void drawContent(QPainter& painter, const ImageEntry& entry, const QRectF& shape) {
    QPaintDevice* device = painter.device();
    const bool glyph = !entry.glyph.empty();
    const bool text = !entry.text.isEmpty();
    const double w = shape.width();
    const double h = shape.height();
    const QPointF centre = shape.center();
    const double padding =
        std::max(entry.border.isValid() ? entry.borderWidth : 0.0, std::min(w, h) * 0.08);
    const QRectF inner = shape.adjusted(padding, padding, -padding, -padding);

    if (glyph && !text) {
        // A bare glyph is the whole picture; on a fill it keeps a margin like an app icon's.
        const double side = std::min(w, h) * (entry.fillTop.isValid() ? 0.62 : 0.86);
        Glyphs::draw(painter, entry.glyph,
                     QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                     entry.glyphColor);
    } else if (text && !glyph) {
        drawText(painter, entry, fittedFont(entry, device, h * 0.5, inner.size()), inner);
    } else if (glyph && w >= kSideBySideAspect * h) {
        const double side = h * 0.56;
        const double gap = h * 0.16;
        const QFont font =
            fittedFont(entry, device, h * 0.36, QSizeF(inner.width() - side - gap, inner.height()));
        const double textW = textWidth(font, device, entry.text);
        const double left = centre.x() - (side + gap + textW) / 2;
        Glyphs::draw(painter, entry.glyph, QRectF(left, centre.y() - side / 2, side, side),
                     entry.glyphColor);
        drawText(painter, entry, font,
                 QRectF(left + side + gap, inner.top(), textW, inner.height()));
    } else if (glyph) {
        // The glyph over its title, as on a tab.
        const double side = h * 0.44;
        Glyphs::draw(painter, entry.glyph,
                     QRectF(centre.x() - side / 2, shape.top() + h * 0.1, side, side),
                     entry.glyphColor);
        const QRectF below(inner.left(), shape.top() + h * 0.58, inner.width(), h * 0.36);
        drawText(painter, entry, fittedFont(entry, device, h * 0.22, below.size()), below);
    }
}

}  // namespace

QImage ImagePainter::draw(const ImageEntry& entry, int scale) const {
    const QSize pixels(std::max(1, qRound(entry.size.width() * scale)),
                       std::max(1, qRound(entry.size.height() * scale)));
    QImage image(pixels,
                 entry.isJpeg() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // JPEG holds no transparency: what the look leaves open shows white.
    image.fill(entry.isJpeg() ? Qt::white : Qt::transparent);
    image.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    image.setDotsPerMeterY(kDotsPerMeterAt72Dpi);

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(pixels.width() / entry.size.width(), pixels.height() / entry.size.height());
    const QRectF shape = QRectF(QPointF(), entry.size)
                             .adjusted(entry.inset, entry.inset, -entry.inset, -entry.inset);
    drawShape(painter, entry, shape);
    drawContent(painter, entry, shape);
    return image;
}
