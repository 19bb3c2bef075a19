/*
 * Draws a button whose title, title colour, shadow colour, image and background are kept in maps
 * keyed by control state. Each setter stores a value and calls update() to repaint. Reads resolve
 * a state through lookup, which falls back to Normal. drawContent paints in a fixed order: the
 * rounded body for RoundedRect, the background stretched over the bounds, the image, the title
 * with an optional shadow, and a glow while highlighted. imageRect and titleRect place the image
 * and title as one pair by the horizontal alignment.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ImageDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace platform::ui {

namespace {
// Used only by RoundedRect buttons: the normal title colour, and the body fill while highlighted.
const Color kSystemTitleColor = Color::rgb(50, 79, 133);
const Color kSystemHighlightColor = Color::rgb(4, 127, 240);
// SourceAtop tints only the pixels already painted. The fill size is divided by the device pixel
// ratio so that it covers the whole pixmap in logical units. The name and cap sizes are kept so
// stretching still works.
Image darkened(const Image& image) {
    QPixmap tinted = image.pixmap();
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(tinted.size()) / tinted.devicePixelRatio()), QColor(0, 0, 0, 90));
    painter.end();
    return Image::fromPixmap(tinted, image.name()).stretchableImage(image.leftCapWidth(), image.topCapHeight());
}

}  // namespace

// A RoundedRect button's title turns white while pressed, on the blue fill. Every type gets a
// translucent grey title when disabled.
Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    if (type_ == ButtonType::RoundedRect) {
        titleColors_[StateNormal] = kSystemTitleColor;
        titleColors_[StateHighlighted] = Color::whiteColor();
    } else {
        titleColors_[StateNormal] = Color::whiteColor();
    }
    titleColors_[StateDisabled] = Color::rgb(128, 128, 128, 0.8);
}

// superview must not be null; the button is made through its makeSubview.
Button* Button::buttonWithType(ButtonType type, View* superview, const Rect& frame) {
    return superview->makeSubview<Button>(frame, type);
}

// The exact state is tried first, then Selected for Selected|Highlighted, then Normal, then the
// fallback. For example, with titles set only for Normal and Selected, Selected|Highlighted gets
// the Selected title and Highlighted gets the Normal one.
template <class T>
T Button::lookup(const std::map<ControlState, T>& values, ControlState state, T fallback) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    // Selected and highlighted together fall back to selected, then to highlighted.
    if (state == (StateSelected | StateHighlighted)) {
        if (auto it = values.find(StateSelected); it != values.end()) return it->second;
    }
    if (auto it = values.find(StateNormal); it != values.end()) return it->second;
    return fallback;
}

void Button::setTitle(const std::string& title, ControlState state) {
    titles_[state] = title;
    update();
}

void Button::setTitleColor(const Color& color, ControlState state) {
    titleColors_[state] = color;
    update();
}

void Button::setTitleShadowColor(const Color& color, ControlState state) {
    shadowColors_[state] = color;
    update();
}

void Button::setImage(const Image& image, ControlState state) {
    images_[state] = image;
    update();
}

void Button::setBackgroundImage(const Image& image, ControlState state) {
    backgrounds_[state] = image;
    update();
}

std::string Button::titleForState(ControlState state) const { return lookup(titles_, state, std::string()); }
Image Button::imageForState(ControlState state) const { return lookup(images_, state, Image()); }
Image Button::backgroundImageForState(ControlState state) const { return lookup(backgrounds_, state, Image()); }
Color Button::titleColorForState(ControlState state) const {
    return lookup(titleColors_, state, Color::whiteColor());
}

void Button::setTitleFont(const Font& font) {
    font_ = font;
    update();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    update();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    update();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    update();
}

void Button::setContentHorizontalAlignment(ContentHorizontalAlignment alignment) {
    horizontal_ = alignment;
    update();
}

void Button::setTitleLineBreakMode(LineBreakMode mode) {
    lineBreak_ = mode;
    update();
}

// For area x 10 to 110 and content 40 wide, centred gives 60 − 20 = 40.
double Button::contentStart(const Rect& area, double contentWidth) const {
    switch (horizontal_) {
    case ContentHorizontalAlignment::Left: return area.minX();
    case ContentHorizontalAlignment::Right: return area.maxX() - contentWidth;
    default: return area.midX() - contentWidth / 2;
    }
}

// Image and title sit side by side, placed as a pair; each pair member is laid out in the
// content area less its own insets, so an inset moves it (by half, when centred) rather than
// cutting it.
Rect Button::imageRect() const {
    const Image image = currentImage();
    if (image.isNull()) return {};
    const Rect area = bounds().inset(contentInsets_).inset(imageInsets_);
    const Size size = image.size();
    const std::string title = currentTitle();
    const double titleWidth = title.empty() ? 0 : font_.measure(title).width;
    const double x = contentStart(area, size.width + titleWidth);
    return {x, area.midY() - size.height / 2, size.width, size.height};
}

// The title is shrunk to the width the image leaves, never below 0. For example, in an area 100
// wide with a 30 image and a title measuring 90, the title gets 70. Centred, the pair starts at
// midX − 50, with the title right after the image.
Rect Button::titleRect() const {
    const std::string title = currentTitle();
    if (title.empty()) return {};
    const Rect area = bounds().inset(contentInsets_).inset(titleInsets_);
    const Image image = currentImage();
    const double imageWidth = image.isNull() ? 0 : image.size().width;
    const double titleWidth = std::min(font_.measure(title).width, std::max(0.0, area.width() - imageWidth));
    const double height = font_.lineHeight();
    const double x = contentStart(area, imageWidth + titleWidth) + imageWidth;
    return {x, area.midY() - height / 2, titleWidth, height};
}

// Ignores the offered size. Only the content insets count; title and image insets do not. The
// result is never smaller than the background image.
Size Button::sizeThatFits(Size) const {
    const std::string title = currentTitle();
    const Size image = currentImage().size();
    const Size text = title.empty() ? Size{} : font_.measure(title);
    const Size background = currentBackgroundImage().size();
    Size fit{image.width + text.width + contentInsets_.left + contentInsets_.right,
             std::max(image.height, text.height) + contentInsets_.top + contentInsets_.bottom};
    fit.width = std::max(fit.width, background.width);
    fit.height = std::max(fit.height, background.height);
    return fit;
}

// The half-point inset keeps the 1-point outline inside the bounds. The corner radius is 9.
void Button::drawRoundedRect(QPainter& painter) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(path, highlighted() ? kSystemHighlightColor.toQColor() : QColor(Qt::white));
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.drawPath(path);
}

void Button::drawContent(QPainter& painter) {
    const ControlState s = state();
    if (type_ == ButtonType::RoundedRect) drawRoundedRect(painter);
    // The background is drawn over the rounded body, so an opaque background hides it.
    drawImage(painter, backgroundImageForState(s), QRectF(rect()));

    const Image image = imageForState(s);
    if (!image.isNull()) {
        const Rect r = imageRect();
        painter.save();
        // save and restore keep the halved opacity to the image alone.
        if (!enabled()) painter.setOpacity(painter.opacity() * 0.5);
        // Without an image of its own for the pressed state, the pressed image is darkened:
        // its own pixels only, so transparent parts stay transparent.
        const bool darken = highlighted() && adjustsImageWhenHighlighted_ && !images_.count(StateHighlighted);
        drawImage(painter, darken ? darkened(image) : image, QRectF(r.x(), r.y(), r.width(), r.height()));
        painter.restore();
    }

    const std::string title = titleForState(s);
    if (!title.empty()) {
        const Rect r = titleRect();
        const QRectF box(r.x(), r.y(), r.width(), r.height());
        const QFont font = font_.toQFont();
        painter.setFont(font);
        // Half a point of slack keeps a title measured at exactly the box width from being elided.
        const QString text = QFontMetricsF(font).elidedText(QString::fromStdString(title),
                                                            toElideMode(lineBreak_), box.width() + 0.5);
        // Only the Normal shadow colour is used, whatever the state, and only when it is not
        // clear. The shadow is drawn one point above the title.
        if (auto it = shadowColors_.find(StateNormal); it != shadowColors_.end() && !it->second.isClear()) {
            painter.setPen(it->second.toQColor());
            painter.drawText(box.translated(0, -1), Qt::AlignCenter, text);
        }
        painter.setPen(titleColorForState(s).toQColor());
        painter.drawText(box, Qt::AlignCenter, text);
    }

    if (highlighted() && showsTouchWhenHighlighted_) {
        // The white glow is centred on the button, 20 points in radius, and fades to transparent.
        QRadialGradient glow(QRectF(rect()).center(), 20);
        glow.setColorAt(0, QColor(255, 255, 255, 200));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(rect(), glow);
    }
}

// Adds the Normal-state title in quotes when there is one.
std::string Button::describe() const {
    std::string d = View::describe();
    const std::string title = titleForState(StateNormal);
    if (!title.empty()) d += " \"" + title + "\"";
    return d;
}

}  // namespace platform::ui
