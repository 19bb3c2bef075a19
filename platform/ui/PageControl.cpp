/*
 * Keeps a page count with the current page clamped to it, draws the dots as a row centred in the
 * frame, and turns a lifted tap into a one-page step that is reported as ValueChanged.
 */
#include "platform/ui/PageControl.h"

#include <QPainter>

namespace platform::ui {

namespace {
constexpr double kDotDiameter = 7;
constexpr double kDotPitch = 16;  // from one dot's centre to the next
constexpr double kPageControlHeight = 36;
}  // namespace

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // With no pages the upper bound is 0, so the current page resets to 0. Going from 5 pages to 3
    // moves page 4 to 2.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    update();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    update();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    update();
}

void PageControl::setPageIndicatorTintColor(const Color& color) {
    dotColor_ = color;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& color) {
    currentDotColor_ = color;
    update();
}

Size PageControl::sizeForNumberOfPages(int pages) {
    if (pages <= 0) return {0, kPageControlHeight};
    // Five pages give 4 × 16 + 7 = 71 points wide.
    return {(pages - 1) * kDotPitch + kDotDiameter, kPageControlHeight};
}

void PageControl::touchesEnded(Point point) {
    // tappedInside reads this point, so it is stored before Control handles the lift.
    liftedAt_ = point;
    Control::touchesEnded(point);
}

void PageControl::tappedInside() {
    // The control splits at half its width, and the midpoint counts as the right half: on a
    // 100-point control, x = 50 moves forward.
    const int page = liftedAt_.x >= frame().width() / 2 ? current_ + 1 : current_ - 1;
    if (page < 0 || page >= pages_) return;
    current_ = page;
    update();
    sendActionsForControlEvents(ValueChanged);
}

void PageControl::drawContent(QPainter& painter) {
    if (pages_ == 0 || (pages_ == 1 && hidesForSinglePage_)) return;
    const double rowWidth = sizeForNumberOfPages(pages_).width;
    // Three pages on a 100-point control give a row 39 points wide, starting at 30.5.
    const double left = (frame().width() - rowWidth) / 2;
    const double top = (frame().height() - kDotDiameter) / 2;
    painter.setPen(Qt::NoPen);
    for (int page = 0; page < pages_; ++page) {
        const Color& color = page == current_ ? currentDotColor_ : dotColor_;
        painter.setBrush(color.toQColor());
        painter.drawEllipse(QRectF(left + page * kDotPitch, top, kDotDiameter, kDotDiameter));
    }
}

std::string PageControl::describe() const {
    return View::describe() + " page " + std::to_string(current_ + 1) + "/" + std::to_string(pages_);
}

}  // namespace platform::ui
