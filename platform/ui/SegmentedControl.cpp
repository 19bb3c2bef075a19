/*
 * Implements a segmented control whose segments, each a title or an image plus an enabled flag,
 * share the frame's width equally. Touches record the enabled segment under the finger in
 * pressed_, and tappedInside moves selected_ to it and sends ValueChanged; a momentary control
 * clears the selection right after. drawContent clips to a rounded outline, draws each segment,
 * showing the pressed one as selected while highlighted, then the dividers and border. Inserting
 * and removing segments shift selected_ so it keeps naming the same segment.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/Gradient.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageDrawing.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace platform::ui {

namespace {

// sizeThatFits gives kSegmentedControlHeight or kBarHeight by style, and the corner radius is
// capped at half the height when drawn.
constexpr double kCornerRadius = 6;
constexpr double kSegmentPadding = 10;  // each side of a segment's title or image
constexpr double kSegmentedControlHeight = 44;
constexpr double kBarHeight = 30;

const QColor kSegmentedControlTitleColor(77, 77, 77);
const QColor kSegmentedControlBorderColor(130, 130, 130);
const QColor kDividerColor(160, 160, 160);

}  // namespace

// An empty frame is sized to fit only when there is at least one segment.
SegmentedControl::SegmentedControl(const std::vector<std::string>& titles, const Rect& frame)
    : Control(frame) {
    for (const std::string& title : titles) segments_.push_back({title, {}, true});
    if (frame.isEmpty() && !segments_.empty()) sizeToFit();
}

SegmentedControl::SegmentedControl(const std::vector<Image>& images, const Rect& frame)
    : Control(frame) {
    for (const Image& image : images) segments_.push_back({{}, image, true});
    if (frame.isEmpty() && !segments_.empty()) sizeToFit();
}

// The index is clamped to 0..count, so -1 inserts first and a large index appends. A selection at
// or after the index moves right: with selection 2, inserting at 1 or at 2 makes it 3, still the
// same segment.
void SegmentedControl::insertSegment(Segment segment, int index) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, std::move(segment));
    if (selected_ >= index) ++selected_;
    update();
}

// The animated flag is ignored.
void SegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool) {
    insertSegment({title, {}, true}, index);
}

void SegmentedControl::insertSegmentWithImage(const Image& image, int index, bool) {
    insertSegment({{}, image, true}, index);
}

// Removing the selected segment clears the selection; removing one before it shifts the selection
// left by one.
void SegmentedControl::removeSegmentAtIndex(int index, bool) {
    if (!validSegment(index)) return;
    segments_.erase(segments_.begin() + index);
    if (selected_ == index) {
        selected_ = kNoSegment;
    } else if (selected_ > index) {
        --selected_;
    }
    update();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
    update();
}

// A segment shows a title or an image, so setting one clears the other.
void SegmentedControl::setTitle(const std::string& title, int segment) {
    if (!validSegment(segment)) return;
    segments_[segment].title = title;
    segments_[segment].image = {};
    update();
}

std::string SegmentedControl::titleForSegmentAtIndex(int segment) const {
    return validSegment(segment) ? segments_[segment].title : std::string();
}

void SegmentedControl::setImage(const Image& image, int segment) {
    if (!validSegment(segment)) return;
    segments_[segment].image = image;
    segments_[segment].title.clear();
    update();
}

Image SegmentedControl::imageForSegmentAtIndex(int segment) const {
    return validSegment(segment) ? segments_[segment].image : Image();
}

void SegmentedControl::setEnabled(bool enabled, int segment) {
    if (!validSegment(segment)) return;
    segments_[segment].enabled = enabled;
    update();
}

// False for any out-of-range index, so kNoSegment can be passed.
bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const {
    return validSegment(segment) && segments_[segment].enabled;
}

// An invalid index, kNoSegment included, clears the selection; no ValueChanged is sent.
void SegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = validSegment(index) ? index : kNoSegment;
    update();
}

void SegmentedControl::setMomentary(bool momentary) {
    momentary_ = momentary;
    update();
}

void SegmentedControl::setTintColor(const Color& color) {
    tint_ = color;
    update();
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style) {
    style_ = style;
    update();
}

// A 300-wide frame with 3 segments gives segment 1 the rect {100, 0, 100, height}.
Rect SegmentedControl::rectForSegmentAtIndex(int segment) const {
    if (!validSegment(segment)) return {};
    const double width = frame().width() / numberOfSegments();
    return {segment * width, 0, width, frame().height()};
}

// Points beside the control map to the end segments: with 3 segments 100 wide, x = -5 floors to -1
// and clamps to 0, and x = 350 gives 3 and clamps to 2.
int SegmentedControl::segmentAtPoint(Point point) const {
    if (segments_.empty() || frame().width() <= 0) return kNoSegment;
    const double width = frame().width() / numberOfSegments();
    return std::clamp(static_cast<int>(std::floor(point.x / width)), 0, numberOfSegments() - 1);
}

// Each segment gets the widest content plus padding, so titles 40 and 60 wide give 80 per segment
// and width 160; titles are measured in bold 13 in both styles.
Size SegmentedControl::sizeThatFits(Size) const {
    const Font font = Font::boldSystemFontOfSize(13);
    double widest = 0;
    for (const Segment& segment : segments_) {
        const double content = segment.image.isNull() ? font.measure(segment.title).width
                                                      : segment.image.size().width;
        widest = std::max(widest, content + 2 * kSegmentPadding);
    }
    return {std::ceil(widest * numberOfSegments()),
            style_ == SegmentedControlStyle::Bar ? kBarHeight : kSegmentedControlHeight};
}

// A disabled segment under the finger records no press.
bool SegmentedControl::touchesBegan(Point point) {
    const int segment = segmentAtPoint(point);
    pressed_ = isEnabledForSegmentAtIndex(segment) ? segment : kNoSegment;
    return Control::touchesBegan(point);
}

void SegmentedControl::touchesMoved(Point point) {
    // The finger may slide onto a neighbour; beside the control it stays with the last one.
    if (bounds().contains(point)) {
        const int segment = segmentAtPoint(point);
        pressed_ = isEnabledForSegmentAtIndex(segment) ? segment : kNoSegment;
        update();
    }
    Control::touchesMoved(point);
}

void SegmentedControl::touchesEnded(Point point) {
    QPointer<SegmentedControl> alive(this);
    // The base call may run actions that destroy the control; only a surviving control clears its
    // press.
    Control::touchesEnded(point);
    if (!alive) return;
    pressed_ = kNoSegment;
    update();
}

void SegmentedControl::touchesCancelled() {
    pressed_ = kNoSegment;
    Control::touchesCancelled();
}

// Tapping the selected segment again does nothing unless momentary. The selection is set before
// ValueChanged, so targets can read it; a momentary control then clears it if still alive.
void SegmentedControl::tappedInside() {
    const int tapped = pressed_;
    if (!isEnabledForSegmentAtIndex(tapped)) return;
    if (!momentary_ && tapped == selected_) return;
    selected_ = tapped;
    update();
    QPointer<SegmentedControl> alive(this);
    sendActionsForControlEvents(ValueChanged);
    if (alive && momentary_) {
        selected_ = kNoSegment;
        update();
    }
}

void SegmentedControl::drawSegment(QPainter& painter, int index, bool shownSelected) const {
    const Rect r = rectForSegmentAtIndex(index);
    const QRectF box(r.x(), r.y(), r.width(), r.height());
    if (shownSelected) {
        const QColor tint = tint_.toQColor();
        // Selected segments get a gradient from the tint lightened to 130% down to darkened by
        // 110%; the rest run from near white to light grey.
        painter.fillRect(box, verticalGradient(box, tint.lighter(130), tint.darker(110)));
    } else {
        painter.fillRect(box, verticalGradient(box, QColor(254, 254, 254), QColor(222, 222, 222)));
    }

    const Segment& segment = segments_[index];
    painter.save();
    // Disabled segments draw their content at 35% of the current opacity.
    if (!segment.enabled) painter.setOpacity(painter.opacity() * 0.35);
    if (!segment.image.isNull()) {
        const QRectF room = box.adjusted(kSegmentPadding / 2, 4, -kSegmentPadding / 2, -4);
        const Size size = segment.image.size();
        // The room is inset 5 points each side and 4 top and bottom; an image that fits is drawn
        // at its own size, a larger one scaled down keeping its aspect ratio.
        const bool fits = size.width <= room.width() && size.height <= room.height();
        drawImage(painter, segment.image, room, fits ? ContentMode::Center : ContentMode::ScaleAspectFit);
    } else if (!segment.title.empty()) {
        const QFont font = Font::boldSystemFontOfSize(style_ == SegmentedControlStyle::Bar ? 12 : 13).toQFont();
        painter.setFont(font);
        const QRectF textBox = box.adjusted(kSegmentPadding / 2, 0, -kSegmentPadding / 2, 0);
        // Titles wider than the segment minus padding are cut with an ellipsis at the end.
        const QString text = QFontMetricsF(font).elidedText(QString::fromStdString(segment.title),
                                                            Qt::ElideRight, textBox.width());
        // Titles are set in the surface: a light edge under dark text, a dark one over white.
        painter.setPen(shownSelected ? QColor(0, 0, 0, 80) : QColor(255, 255, 255, 200));
        // The edge copy sits one point above on a selected surface and one point below elsewhere.
        painter.drawText(textBox.translated(0, shownSelected ? -1 : 1), Qt::AlignCenter, text);
        painter.setPen(shownSelected ? QColor(Qt::white) : kSegmentedControlTitleColor);
        painter.drawText(textBox, Qt::AlignCenter, text);
    }
    painter.restore();
}

void SegmentedControl::drawContent(QPainter& painter) {
    if (segments_.empty()) return;
    // A disabled control draws at half opacity, on top of any per-segment dimming.
    if (!enabled()) painter.setOpacity(painter.opacity() * 0.5);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A 30-high control has an outline 29 high and radius 6; a 10-high one gets radius 4.5.
    const double radius = std::min(kCornerRadius, outline.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // While a finger is down on an enabled segment, that segment looks selected in place of the
    // real selection.
    const int shown = highlighted() && pressed_ != kNoSegment ? pressed_ : selected_;
    for (int i = 0; i < numberOfSegments(); ++i) drawSegment(painter, i, i == shown);
    painter.setPen(QPen(kDividerColor, 1));
    for (int i = 1; i < numberOfSegments(); ++i) {
        // Rounding then adding 0.5 puts each 1-point divider on a single pixel column.
        const double x = std::round(rectForSegmentAtIndex(i).x()) + 0.5;
        painter.drawLine(QPointF(x, 0), QPointF(x, frame().height()));
    }
    painter.restore();

    // The border is drawn after restore, outside the clip, so its whole stroke shows.
    painter.setPen(QPen(kSegmentedControlBorderColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// The selected segment is marked with * and image segments show as "image", for example
// [A|*B|image].
std::string SegmentedControl::describe() const {
    std::string d = View::describe() + " [";
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (i) d += "|";
        d += i == selected_ ? "*" : "";
        d += segments_[i].title.empty() ? "image" : segments_[i].title;
    }
    return d + "]";
}

}  // namespace platform::ui
