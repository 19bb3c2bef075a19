/*
 * Draws and drives a spinner. startAnimating schedules a repeating main-loop timer whose step
 * advances leading_ by one spoke and repaints. drawContent then draws the twelve spokes with alpha
 * falling off behind the leader. The timer handle doubles as the animating flag, and visibility
 * follows it when hidesWhenStopped is set. At 1000 / 12, the integer interval is 83 ms.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <QPainter>
#include <cmath>

namespace platform::ui {

namespace {

Color colorForStyle(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View({{0, 0}, sizeForStyle(style)}), style_(style), color_(colorForStyle(style)) {
    setUserInteractionEnabled(false);
    // hidesWhenStopped_ starts true and no timer runs yet, so the view starts hidden.
    setVisible(false);  // stopped, and it hides when stopped
}

ActivityIndicatorView::~ActivityIndicatorView() {
    // The timer's callback captures this, so it must stop before the view ends.
    if (timer_) timer_->invalidate();
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    color_ = colorForStyle(style);
    const Point c = center();
    const Size size = sizeForStyle(style);
    // The centre stays fixed. Example: centre (50, 50) and WhiteLarge give a frame of (31.5, 31.5,
    // 37, 37).
    setFrame({c.x - size.width / 2, c.y - size.height / 2, size.width, size.height});
    update();
}

void ActivityIndicatorView::setColor(const Color& color) {
    color_ = color;
    update();
}

void ActivityIndicatorView::startAnimating() {
    // Calling this while already animating keeps the one timer rather than adding a second.
    if (!timer_) {
        // The timer ends with stopAnimating or with the view, so `this` outlives it.
        timer_ = RunLoop::main().schedule(kStepInterval, [this] { step(); }, kStepInterval);
    }
    if (hidesWhenStopped_) setVisible(true);
}

void ActivityIndicatorView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setVisible(false);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While animating, visibility is left as is and only the flag changes.
    if (!isAnimating()) setVisible(!hides);
}

void ActivityIndicatorView::step() {
    // This wraps from 11 back to 0.
    leading_ = (leading_ + 1) % kSpokes;
    update();
}

void ActivityIndicatorView::drawContent(QPainter& painter) {
    const double side = std::min(frame().width(), frame().height());
    // For a side of 20: inner 5, outer 9.6, thickness 1.9.
    const double inner = side * 0.25;
    const double outer = side * 0.48;
    const double thickness = side * 0.095;
    QColor color = color_.toQColor();
    const double baseAlpha = color.alphaF();
    painter.translate(frame().width() / 2, frame().height() / 2);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The leading spoke is brightest; each one behind it is a little fainter.
        const int behind = (leading_ - spoke + kSpokes) % kSpokes;
        // Example: the spoke 11 steps behind the leader gets 1 - 0.75 = 0.25 of the base alpha,
        // and the leader gets all of it.
        color.setAlphaF(static_cast<float>(baseAlpha * (1.0 - 0.75 * behind / (kSpokes - 1))));
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
        const double angle = spoke * 2 * M_PI / kSpokes;
        // With y growing downward, spoke 0 points up and spoke 3 (90 degrees) points to three
        // o'clock.
        const double dx = std::sin(angle), dy = -std::cos(angle);
        // The line stops half a thickness short of outer, so the round cap ends at the outer
        // radius.
        painter.drawLine(QPointF(dx * inner, dy * inner), QPointF(dx * (outer - thickness / 2), dy * (outer - thickness / 2)));
    }
}

std::string ActivityIndicatorView::describe() const {
    return View::describe() + (isAnimating() ? " animating" : " stopped");
}

}  // namespace platform::ui
