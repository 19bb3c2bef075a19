/*
 * Draws the progress bar: a rounded track of at most kBarHeight points centred in the frame, a
 * gradient fill from the left sized by progress, and a one-point outline on top. Setters store
 * their value and call update to ask for a repaint.
 */
#include "platform/ui/ProgressView.h"

#include "platform/ui/Gradient.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace platform::ui {

namespace {

const QColor kDefaultFill(38, 122, 229);
const QColor kDefaultTrack(246, 246, 246);
const QColor kBarTrack(170, 178, 189);

}  // namespace

ProgressView::ProgressView(const Rect& frame, ProgressViewStyle style) : View(frame), style_(style) {
    setUserInteractionEnabled(false);
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    style_ = style;
    update();
}

void ProgressView::setProgress(double progress) {
    // NaN would pass through clamp unchanged, so it is mapped to 0 first; 1.7 becomes 1 and -0.2
    // becomes 0.
    progress_ = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    update();
}

void ProgressView::setProgressTintColor(const Color& color) {
    progressTint_ = color;
    update();
}

void ProgressView::setTrackTintColor(const Color& color) {
    trackTint_ = color;
    update();
}

void ProgressView::drawContent(QPainter& painter) {
    const double height = std::min(kBarHeight, frame().height());
    // Inset half a point so the one-point outline falls on whole pixels; in a 100x20 frame the
    // track is 99 by 8 at y = 6.
    const QRectF track(0.5, (frame().height() - height) / 2 + 0.5, frame().width() - 1, height - 1);
    if (track.width() <= 0 || track.height() <= 0) return;
    const double radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);

    const bool bar = style_ == ProgressViewStyle::Bar;
    // A clear tint counts as unset, so the style's own colour is used.
    const QColor trackColor = !trackTint_.isClear() ? trackTint_.toQColor() : bar ? kBarTrack : kDefaultTrack;
    painter.fillPath(trackPath, verticalGradient(track, trackColor.darker(112), trackColor.lighter(104)));

    // The fill is never narrower than its own round ends, so a little progress still shows.
    if (progress_ > 0) {
        // At 5% of a 99-point track the fill would be 4.95 points, so it is widened to the track's
        // 8-point height.
        const double width = std::max(track.height(), track.width() * progress_);
        const QRectF filled(track.x(), track.y(), width, track.height());
        QPainterPath fillPath;
        fillPath.addRoundedRect(filled, radius, radius);
        const QColor fill = !progressTint_.isClear() ? progressTint_.toQColor() : kDefaultFill;
        painter.fillPath(fillPath, verticalGradient(filled, fill.lighter(135), fill.darker(108)));
    }

    // The outline is drawn last, over both track and fill.
    painter.setPen(QPen(bar ? QColor(90, 98, 110) : QColor(140, 140, 140), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trackPath);
}

std::string ProgressView::describe() const {
    // Rounded to a whole percent: 0.456 prints as 46%.
    return View::describe() + " " + std::to_string(static_cast<int>(std::lround(progress_ * 100))) + "%";
}

}  // namespace platform::ui
