#include "platform/ui/Switch.h"

#include "platform/ui/Gradient.h"

#include "platform/ui/Font.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace platform::ui {

namespace {

constexpr auto kSlideDuration = std::chrono::milliseconds(200);
constexpr auto kSwitchFrameInterval = std::chrono::milliseconds(16);
// How far the knob's left edge travels from the off end to the on end.
constexpr double kTravel = Switch::kSize.width - Switch::kSize.height;

const QColor kOffTextColor(128, 128, 128);
const QColor kSwitchBorderColor(140, 140, 140);

QLinearGradient vertical(const QColor& top, const QColor& bottom) {
    return verticalGradient(QRectF(0, 0, 0, Switch::kSize.height), top, bottom);
}

}  // namespace

Switch::Switch(const Rect& frame) : Control({frame.origin, kSize}) {}

Switch::~Switch() { stopSliding(); }

void Switch::setFrame(const Rect& frame) { Control::setFrame({frame.origin, kSize}); }

void Switch::setOnTintColor(const Color& color) {
    onTint_ = color;
    update();
}

void Switch::setOn(bool on, bool animated) {
    on_ = on;
    const double target = on ? 1.0 : 0.0;
    if (!animated || position_ == target) {
        stopSliding();
        position_ = target;
        update();
        return;
    }
    slideFrom_ = position_;
    slideStart_ = RunLoop::main().clock()->now();
    if (!slideTimer_) {
        // The timer ends with the slide or with the switch, so `this` outlives it.
        slideTimer_ = RunLoop::main().schedule(kSwitchFrameInterval, [this] { slideStep(); }, kSwitchFrameInterval);
    }
}

void Switch::slideStep() {
    const auto elapsed = RunLoop::main().clock()->now() - slideStart_;
    const double t = std::clamp(std::chrono::duration<double>(elapsed) / kSlideDuration, 0.0, 1.0);
    const double target = on_ ? 1.0 : 0.0;
    position_ = slideFrom_ + (target - slideFrom_) * t;
    update();
    if (t >= 1) stopSliding();
}

void Switch::stopSliding() {
    if (slideTimer_) slideTimer_->invalidate();
    slideTimer_.reset();
}

void Switch::tappedInside() {
    setOn(!on_, true);
    sendActionsForControlEvents(ValueChanged);
}

void Switch::drawContent(QPainter& painter) {
    const double w = kSize.width, h = kSize.height;
    // A disabled switch fades its track; the knob stays solid so the track does not show
    // through it.
    const double opacity = painter.opacity();
    if (!enabled()) painter.setOpacity(opacity * 0.5);
    QPainterPath track;
    track.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2 - 0.5, h / 2 - 0.5);

    // The track is one strip that slides with the knob: the blue "ON" half to its left, the
    // grey "OFF" half to its right.
    const double knobX = position_ * kTravel;
    const double split = knobX + h / 2;
    painter.save();
    painter.setClipPath(track);
    const QColor tint = onTint_.toQColor();
    painter.fillRect(QRectF(0, 0, split, h), vertical(tint.darker(125), tint.lighter(115)));
    painter.fillRect(QRectF(split, 0, w - split, h), vertical(QColor(222, 222, 222), QColor(250, 250, 250)));
    // The track sits a little below the surface: a soft shadow along its top edge.
    painter.fillRect(QRectF(0, 0, w, 4), vertical(QColor(0, 0, 0, 60), QColor(0, 0, 0, 0)));

    painter.setFont(Font::boldSystemFontOfSize(16).toQFont());
    // Each label fills the part of the strip that shows when the switch rests at its end.
    const QRectF onBox(knobX - kTravel, 0, kTravel, h);
    const QRectF offBox(knobX + h, 0, kTravel, h);
    painter.setPen(QColor(0, 0, 0, 70));
    painter.drawText(onBox.translated(0, -1), Qt::AlignCenter, QStringLiteral("ON"));
    painter.setPen(Qt::white);
    painter.drawText(onBox, Qt::AlignCenter, QStringLiteral("ON"));
    painter.setPen(kOffTextColor);
    painter.drawText(offBox, Qt::AlignCenter, QStringLiteral("OFF"));
    painter.restore();

    painter.setPen(QPen(kSwitchBorderColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(track);

    painter.setOpacity(opacity);
    const QRectF knob(knobX + 0.5, 0.5, h - 1, h - 1);
    const bool pressed = highlighted();
    painter.setBrush(pressed ? vertical(QColor(215, 215, 215), QColor(190, 190, 190))
                             : vertical(QColor(255, 255, 255), QColor(228, 228, 228)));
    painter.setPen(QPen(enabled() ? QColor(150, 150, 150) : QColor(195, 195, 195), 1));
    painter.drawEllipse(knob);
}

std::string Switch::describe() const { return View::describe() + (on_ ? " on" : " off"); }

}  // namespace platform::ui
