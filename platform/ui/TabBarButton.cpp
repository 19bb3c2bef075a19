/*
 * Draws one tab bar item from values copied out of a TabBarItem in setItem: a glow behind a
 * selected titled item, the image in its area, the title along the bottom and a red badge pill.
 * imageArea and badgeRect place the pieces, and currentImage uses the selected image only while
 * selected and when one is set. Later changes to the TabBarItem show only when setItem is called
 * again.
 */
#include "platform/ui/TabBarButton.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/TabBarItem.h"

#include <QPainter>
#include <QPainterPath>

namespace platform::ui {

namespace {
// The title's band; it sits 2 points above the bottom edge, and the image area leaves 3 points on
// top plus this band and those 2 below.
constexpr double kTabBarButtonTitleHeight = 14;
// Also the badge's least width, so a one-character value draws as a circle.
constexpr double kBadgeHeight = 18;
// Built on first use and shared by every button.
const Font& titleFont() {
    static const Font font = Font::boldSystemFontOfSize(10);
    return font;
}
const Font& badgeFont() {
    static const Font font = Font::boldSystemFontOfSize(12);
    return font;
}
}  // namespace

TabBarButton::TabBarButton(const Rect& frame) : Control(frame) {}

void TabBarButton::setItem(const TabBarItem& item) {
    title_ = item.title();
    image_ = item.image();
    selectedImage_ = item.selectedImage();
    badge_ = item.badgeValue();
    update();
}

const Image& TabBarButton::currentImage() const {
    return selected() && !selectedImage_.isNull() ? selectedImage_ : image_;
}

Rect TabBarButton::imageArea() const {
    const Rect b = bounds();
    // Without a title the image gets the whole bounds.
    if (title_.empty()) return b;
    // Example: a 49-high button gets an area from y = 3 that is 49 - 3 - 14 - 2 = 30 high; a
    // button under 19 high gets height 0.
    return {0, 3, b.width(), std::max(0.0, b.height() - 3 - kTabBarButtonTitleHeight - 2)};
}

Rect TabBarButton::badgeRect() const {
    if (badge_.empty()) return {};
    // At least square; a wider value gets 5 points of padding on each side.
    const double width = std::max(kBadgeHeight, badgeFont().measure(badge_).width + 10);
    const Size image = currentImage().size();
    const Rect area = imageArea();
    // The right edge of the image as drawn centred in the area, capped at the area's width because
    // a larger image is scaled down.
    const double imageRight = area.midX() + std::min(image.width, area.width()) / 2;
    // Over the image's top right corner, but inside the item.
    const double x = std::min(imageRight - width / 2 - 4, bounds().width() - width - 1);
    return {std::max(1.0, x), 1, width, kBadgeHeight};
}

std::string TabBarButton::describe() const {
    std::string text = Control::describe();
    if (!title_.empty()) text += " \"" + title_ + "\"";
    return text;
}

void TabBarButton::drawContent(QPainter& painter) {
    // Only a titled item glows, so a full-size image without a title is never covered.
    if (selected() && title_.empty() == false) {
        QPainterPath glow;
        glow.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
        painter.fillPath(glow, QColor(255, 255, 255, 36));
    }
    const Image& image = currentImage();
    if (!image.isNull()) {
        const Rect area = imageArea();
        const Size size = image.size();
        // An image that fits is drawn at its own size, centred; a larger one is scaled down
        // keeping its proportions.
        const bool fits = size.width <= area.width() && size.height <= area.height();
        drawImage(painter, image, QRectF(area.x(), area.y(), area.width(), area.height()),
                  fits ? ContentMode::Center : ContentMode::ScaleAspectFit);
    }
    if (!title_.empty()) {
        painter.setFont(titleFont().toQFont());
        painter.setPen(selected() ? QColor(Qt::white) : QColor(170, 170, 170));
        const QRectF box(0, height() - kTabBarButtonTitleHeight - 2, width(), kTabBarButtonTitleHeight);
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(title_));
    }
    if (!badge_.empty()) {
        const Rect r = badgeRect();
        const QRectF box(r.x(), r.y(), r.width(), r.height());
        QPainterPath pill;
        pill.addRoundedRect(box, r.height() / 2, r.height() / 2);
        painter.fillPath(pill, QColor(220, 30, 30));
        // This white pen draws the outline and also colours the badge text below.
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawPath(pill);
        painter.setFont(badgeFont().toQFont());
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(badge_));
    }
}

}  // namespace platform::ui
