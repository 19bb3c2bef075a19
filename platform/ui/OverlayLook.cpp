/*
 * Draws the chrome of the overlay boxes with QPainter instead of image files. lookOf maps a button
 * kind and its pressed state to colours and a corner radius. drawButtonImage paints that look into
 * a small pixmap at the screen's scale, and buttonImage makes the pixmap stretchable so
 * makeOverlayButton can set it as a button's normal and highlighted background. drawAlertBox and
 * drawSheetBackground paint whole box backgrounds into the caller's painter and restore its state
 * afterwards.
 */
#include "platform/ui/OverlayLook.h"

#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace platform::ui {

namespace {

// Background images are this size in points; their caps keep the corners when stretched.
constexpr double kImageWidth = 24;
constexpr double kImageHeight = 44;
constexpr int kCap = 11;

struct Look {
    QColor top;
    QColor bottom;
    QColor rim;
    QColor title;
    QColor titleShadow;
    double radius;
};

Look lookOf(OverlayButtonKind kind, bool pressed) {
    // The pressed look ignores the kind except for the radius. The comparison relies on the enum's
    // order, so every kind declared from SheetOther on gets 7 and the alert kinds get 6.
    if (pressed) {
        // Every button of the boxes lights up blue while held.
        return {QColor(90, 150, 240), QColor(30, 80, 200), QColor(10, 30, 90, 200), Qt::white,
                QColor(0, 0, 0, 130), kind >= OverlayButtonKind::SheetOther ? 7.0 : 6.0};
    }
    switch (kind) {
    case OverlayButtonKind::AlertOther:
        return {QColor(255, 255, 255, 110), QColor(255, 255, 255, 35), QColor(0, 0, 0, 150),
                Qt::white, QColor(0, 0, 0, 130), 6};
    case OverlayButtonKind::AlertCancel:
        return {QColor(255, 255, 255, 60), QColor(255, 255, 255, 12), QColor(0, 0, 0, 170),
                Qt::white, QColor(0, 0, 0, 130), 6};
    case OverlayButtonKind::SheetOther:
        return {QColor(255, 255, 255), QColor(214, 218, 226), QColor(60, 66, 80), QColor(30, 30, 30),
                QColor(255, 255, 255, 180), 7};
    case OverlayButtonKind::SheetDestructive:
        return {QColor(234, 92, 86), QColor(182, 20, 20), QColor(90, 10, 10), Qt::white,
                QColor(0, 0, 0, 110), 7};
    case OverlayButtonKind::SheetCancel:
        return {QColor(110, 116, 128), QColor(48, 52, 62), QColor(20, 22, 28), Qt::white,
                QColor(0, 0, 0, 130), 7};
    }
    // Reached only for a value outside the enum's named kinds, which falls back to the normal
    // AlertOther look.
    return lookOf(OverlayButtonKind::AlertOther, false);
}

QPixmap drawButtonImage(const Look& look) {
    const double scale = Screen::main().scale();
    // The pixmap is sized in device pixels and then given the scale as its pixel ratio, so the
    // painting below works in points. At scale 2 it is 48 by 88 pixels; the cast truncates, so at
    // scale 1.5 it is 36 by 66.
    QPixmap pixmap(static_cast<int>(kImageWidth * scale), static_cast<int>(kImageHeight * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so the 1-point rim, which is stroked centred on the path, falls wholly
    // inside the pixmap instead of being half clipped.
    const QRectF box = QRectF(0, 0, kImageWidth, kImageHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, look.radius, look.radius);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, look.top);
    fill.setColorAt(1, look.bottom);
    painter.fillPath(path, fill);
    // The glass edge: a gloss over the upper half, sharper than the body's gradient.
    QPainterPath gloss;
    // One point inside the body and cut at half its height, so on the 44-point image the gloss
    // covers roughly the top 20 points. Its radius shrinks by the same point so it follows the
    // corners.
    gloss.addRoundedRect(box.adjusted(1, 1, -1, -box.height() / 2), look.radius - 1, look.radius - 1);
    painter.fillPath(gloss, QColor(255, 255, 255, 38));
    painter.setPen(QPen(look.rim, 1));
    painter.drawPath(path);
    return pixmap;
}

// Drawn for each button: a few small pixmaps per box, and nothing that outlives the Qt
// application, as a process-wide cache would.
Image buttonImage(OverlayButtonKind kind, bool pressed) {
    return Image::fromPixmap(drawButtonImage(lookOf(kind, pressed))).stretchableImage(kCap, kCap * 2);
}

}  // namespace

Button* makeOverlayButton(View* parent, OverlayButtonKind kind, const std::string& title,
                          const Rect& frame) {
    auto* button = parent->makeSubview<Button>(frame);
    const Look normal = lookOf(kind, false);
    const Look pressed = lookOf(kind, true);
    button->setTitle(title);
    button->setTitleFont(Font::boldSystemFontOfSize(kind >= OverlayButtonKind::SheetOther ? 19 : 17));
    button->setTitleColor(Color::fromQColor(normal.title));
    button->setTitleColor(Color::fromQColor(pressed.title), StateHighlighted);
    button->setTitleShadowColor(Color::fromQColor(normal.titleShadow));
    button->setBackgroundImage(buttonImage(kind, false));
    button->setBackgroundImage(buttonImage(kind, true), StateHighlighted);
    button->setContentEdgeInsets({0, 8, 0, 8});
    return button;
}

void drawAlertBox(QPainter& painter, const QRectF& area) {
    constexpr double kRadius = 10;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one point because the 2-point rim is stroked centred on the path and would
    // otherwise spill outside the area.
    const QRectF box = area.adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(44, 62, 116, 245));
    fill.setColorAt(1, QColor(8, 20, 62, 245));
    painter.fillPath(path, fill);
    // The gloss: a wide flat ellipse over the top whose light fades out downwards, so it has
    // no hard lower edge.
    constexpr double kGlossDepth = 40;
    QPainterPath gloss;
    // Half again as wide as the box and centred on its top edge, so its curve is shallow and it
    // reaches 40 points down. For a 280-point box it spans from 70 points left of the box to 70
    // points right of it.
    gloss.addEllipse(QRectF(box.left() - box.width() * 0.25, box.top() - kGlossDepth, box.width() * 1.5, kGlossDepth * 2));
    QPainterPath inside;
    // Clipping to a rounded rect two points inside keeps the gloss off the rim and out of the
    // corners.
    inside.addRoundedRect(box.adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    // Alpha runs from 90 at the top through 28 at 24 points down, reaching nothing at 40 points,
    // where the ellipse ends.
    QLinearGradient shine(box.topLeft(), box.topLeft() + QPointF(0, kGlossDepth));
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(0.6, QColor(255, 255, 255, 28));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(gloss.intersected(inside), shine);
    painter.setPen(QPen(QColor(235, 240, 250, 230), 2));
    painter.drawPath(path);
    painter.restore();
}

void drawSheetBackground(QPainter& painter, const QRectF& box, bool black) {
    painter.save();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    if (black) {
        fill.setColorAt(0, QColor(40, 40, 40, 240));
        fill.setColorAt(1, QColor(0, 0, 0, 240));
    } else {
        fill.setColorAt(0, QColor(122, 134, 158, 248));
        // The lighter top band lasts only the first 4 percent of the height, 8 points on a
        // 200-point sheet, before the long fade to the bottom.
        fill.setColorAt(0.04, QColor(94, 106, 132, 248));
        fill.setColorAt(1, QColor(48, 58, 84, 250));
    }
    painter.fillRect(box, fill);
    // Two 1-point lines across the top edge: a dark one, then a faint white one just below it.
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), QColor(20, 24, 36));
    painter.fillRect(QRectF(box.left(), box.top() + 1, box.width(), 1), QColor(255, 255, 255, 70));
    painter.restore();
}

}  // namespace platform::ui
