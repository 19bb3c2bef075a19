#include "platform/ui/ScrollView.h"

#include "platform/ui/GestureRecognizer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// A press that moves further than this is a drag, no longer a tap (as the tap recogniser).
constexpr double kDragThreshold = 10;
// Past an edge the content follows the finger at half its speed.
constexpr double kRubberBandFactor = 0.5;
// Slower releases stop where they are (points per second).
constexpr double kFlickVelocity = 250;
// How far a flick glides: its speed times this many seconds.
constexpr double kFlickGlideSeconds = 0.4;
constexpr double kGlideDuration = 0.8;
constexpr double kSettleDuration = 0.3;
constexpr double kAnimatedScrollDuration = 0.3;
// Only the last moves before release count for the flick's speed.
constexpr auto kVelocityWindow = std::chrono::milliseconds(100);
constexpr auto kScrollViewFrameInterval = std::chrono::milliseconds(16);
constexpr auto kIndicatorLinger = std::chrono::milliseconds(300);
// One notch of the wheel (120 eighths of a degree) scrolls this far.
constexpr double kWheelStep = 40;
constexpr double kIndicatorThickness = 3.5;
constexpr double kIndicatorMargin = 2.5;
constexpr double kIndicatorMinimumLength = 9;
// Qt's widgets cannot be taller than this; content beyond it is out of reach.
constexpr double kMaximumWidgetExtent = 16777215;

// The one scroll view that follows the current drag: nested scroll views all watch the same
// mouse, the first that takes the drag keeps it.
QPointer<ScrollView>& dragOwner() {
    static QPointer<ScrollView> owner;
    return owner;
}

double easeOut(double t) { return 1 - std::pow(1 - t, 3); }

}  // namespace

// The moving view; it lets the scroll view draw under the content's subviews.
class ScrollView::ContentView : public View {
public:
    explicit ContentView(ScrollView& owner) : owner_(owner) {}

protected:
    void drawContent(QPainter& painter) override {
        const Rect visible = owner_.visibleContentRect();
        owner_.drawContentUnderlay(painter, visible);
    }

private:
    ScrollView& owner_;
};

class ScrollView::Indicator : public View {
public:
    Indicator() { setUserInteractionEnabled(false); }

protected:
    void drawContent(QPainter& painter) override {
        const QRectF box(rect());
        const double radius = std::min(box.width(), box.height()) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawRoundedRect(box, radius, radius);
    }
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    content_ = View::makeSubview<ContentView>(*this);
    vertical_ = View::makeSubview<Indicator>();
    horizontal_ = View::makeSubview<Indicator>();
    vertical_->setVisible(false);
    horizontal_->setVisible(false);
    layoutContent();
    // The drag is seen before the control under the pointer gets the move, so the scroll view
    // can take it over, as a finger's drag leaves the button it started on.
    if (qApp) qApp->installEventFilter(this);
}

ScrollView::~ScrollView() {
    if (qApp) qApp->removeEventFilter(this);
    if (motionTimer_) motionTimer_->invalidate();
    if (indicatorTimer_) indicatorTimer_->invalidate();
    if (dragOwner() == this) dragOwner() = nullptr;
}

void ScrollView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    if (!content_) return;  // still being built
    layoutContent();
    visibleRectDidChange();
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = {std::max(0.0, size.width), std::max(0.0, size.height)};
    layoutContent();
    visibleRectDidChange();
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    inset_ = inset;
    layoutContent();
    visibleRectDidChange();
}

Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

Point ScrollView::maximumContentOffset() const {
    const Point low = minimumContentOffset();
    return {std::max(low.x, contentSize_.width + inset_.right - frame().width()),
            std::max(low.y, contentSize_.height + inset_.bottom - frame().height())};
}

Point ScrollView::clampedOffset(Point offset) const {
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

Rect ScrollView::visibleContentRect() const {
    return {offset_.x, offset_.y, frame().width(), frame().height()};
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (!enabled && touch_.dragging) touch_ = {};
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVertical_ = shows;
    layoutIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontal_ = shows;
    layoutIndicators();
}

bool ScrollView::showsIndicatorNow() const {
    return (vertical_ && !vertical_->hidden()) || (horizontal_ && !horizontal_->hidden());
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    stopMotion();
    if (animated) {
        startMotion(offset, kAnimatedScrollDuration, false);
    } else {
        applyOffset(offset);
    }
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    const Rect shown = visibleContentRect().inset(inset_);
    // The least move that brings the rect in; its start wins when it is larger than the
    // visible part.
    Point target = offset_;
    if (rect.maxX() > shown.maxX()) target.x += rect.maxX() - shown.maxX();
    if (rect.minX() < shown.minX() + (target.x - offset_.x)) {
        target.x = offset_.x + rect.minX() - shown.minX();
    }
    if (rect.maxY() > shown.maxY()) target.y += rect.maxY() - shown.maxY();
    if (rect.minY() < shown.minY() + (target.y - offset_.y)) {
        target.y = offset_.y + rect.minY() - shown.minY();
    }
    target = clampedOffset(target);
    if (target != offset_) setContentOffset(target, animated);
}

void ScrollView::flashScrollIndicators() {
    showIndicators();
    hideIndicatorsLater();
}

void ScrollView::applyOffset(Point offset) {
    if (offset == offset_) return;
    offset_ = offset;
    layoutContent();
    QPointer<ScrollView> alive(this);
    visibleRectDidChange();
    if (!alive) return;
    if (auto delegate = scrollDelegate()) delegate->scrollViewDidScroll(*this);
}

void ScrollView::layoutContent() {
    // The content view covers the content and at least the visible part, so touches on an
    // empty area still land in it and views placed beyond the content size still show.
    const double width =
        std::max({contentSize_.width, frame().width() + std::max(0.0, offset_.x), frame().width()});
    const double height = std::max(
        {contentSize_.height, frame().height() + std::max(0.0, offset_.y), frame().height()});
    content_->setFrame({-offset_.x, -offset_.y, std::min(width, kMaximumWidgetExtent),
                        std::min(height, kMaximumWidgetExtent)});
    layoutIndicators();
}

void ScrollView::addFixedSubview(View* view, bool behindContent) {
    View::addSubview(view);
    placeFixedSubview(view, behindContent);
}

void ScrollView::placeFixedSubview(View* view, bool behindContent) {
    if (behindContent) {
        View::sendSubviewToBack(view);
    } else {
        // Indicators stay in front of everything.
        View::bringSubviewToFront(vertical_);
        View::bringSubviewToFront(horizontal_);
    }
}

// ---- the mouse ----

bool ScrollView::touchesBegan(Point) {
    // A press on the scroll view's empty area is the scroll view's: it does not fall through
    // to what lies behind.
    return true;
}

bool ScrollView::isContentWidget(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return false;
    return widget == this || widget == content_ || content_->isAncestorOf(widget);
}

bool ScrollView::canScrollAlongX() const {
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollAlongY() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

Point ScrollView::pointFromGlobal(const QPointF& global) const {
    const QPointF local = mapFromGlobal(global);
    return {local.x(), local.y()};
}

// The filter sees every event of the application, the web engine's objects included; that
// engine is built without run-time type information, so the undefined-behaviour sanitizer
// cannot check a call on them and reports each one. Only mouse events are looked at, and only
// after their type says so.
__attribute__((no_sanitize("vptr"))) bool ScrollView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    // The window sees the mouse before the widget under it; only the widget's copy counts.
    if (!watched->isWidgetType()) return false;
    switch (type) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) onPress(watched, mouse->globalPosition());
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!touch_.down || !(mouse->buttons() & Qt::LeftButton)) return false;
            // A move the widget under the pointer left alone goes on to its parents; once is
            // enough.
            if (mouse->timestamp() == touch_.lastMoveTime &&
                mouse->globalPosition() == touch_.lastMovePoint) {
                return false;
            }
            touch_.lastMoveTime = mouse->timestamp();
            touch_.lastMovePoint = mouse->globalPosition();
            return onMove(watched, mouse->globalPosition());
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!touch_.down || mouse->button() != Qt::LeftButton) return false;
            return onRelease(mouse->globalPosition());
        }
        default:
            return false;
    }
}

void ScrollView::onPress(QObject* receiver, const QPointF& global) {
    // Qt hands an unaccepted press on to the parents; the first sight of it counts.
    if (touch_.down || !scrollEnabled_ || !isVisible() || !isContentWidget(receiver)) return;
    if (dragOwner() && dragOwner() != this && !dragOwner()->touch_.down) dragOwner() = nullptr;
    // A touch stops the content where it is (phone lists stop under a finger).
    if (motion_) {
        const bool wasDecelerating = motion_->decelerating;
        stopMotion();
        if (wasDecelerating) hideIndicatorsLater();
    }
    touch_ = {};
    touch_.down = true;
    touch_.start = pointFromGlobal(global);
    touch_.startOffset = offset_;
}

bool ScrollView::onMove(QObject* receiver, const QPointF& global) {
    const Point point = pointFromGlobal(global);
    if (!touch_.dragging) {
        const double dx = point.x - touch_.start.x;
        const double dy = point.y - touch_.start.y;
        if (std::hypot(dx, dy) <= kDragThreshold) return false;
        if (!beginDrag(receiver, point)) {
            touch_ = {};  // not ours: the view under the pointer keeps the touch
            return false;
        }
    }
    dragTo(point);
    return true;
}

bool ScrollView::onRelease(const QPointF& global) {
    if (!touch_.dragging) {
        touch_ = {};
        return false;
    }
    endDrag(pointFromGlobal(global));
    return true;  // the release ends the drag; the control it started on saw a cancel
}

bool ScrollView::beginDrag(QObject* receiver, Point point) {
    if (dragOwner() && dragOwner() != this) return false;
    // The drag is ours when it goes mostly along an axis we scroll; a sideways swipe on a
    // list stays with the row (swipe to delete).
    const double dx = std::abs(point.x - touch_.start.x);
    const double dy = std::abs(point.y - touch_.start.y);
    const bool mostlyVertical = dy >= dx;
    const bool alongX = canScrollAlongX();
    const bool alongY = canScrollAlongY();
    if (mostlyVertical ? !alongY : !alongX) return false;
    dragOwner() = this;
    touch_.dragging = true;
    touch_.alongX = alongX;
    touch_.alongY = alongY;
    cancelTouchesFrom(receiver);
    QPointer<ScrollView> alive(this);
    if (auto delegate = scrollDelegate()) delegate->scrollViewWillBeginDragging(*this);
    if (!alive) return false;
    showIndicators();
    return true;
}

void ScrollView::cancelTouchesFrom(QObject* receiver) {
    // The view that took the press (and the ones it passed through) hear that it is over.
    for (auto* widget = qobject_cast<QWidget*>(receiver); widget && widget != this;
         widget = widget->parentWidget()) {
        auto* view = dynamic_cast<View*>(widget);
        if (!view) continue;
        QPointer<View> alive(view);
        view->touchesCancelled();
        if (!alive) return;
        for (const auto& recognizer : view->gestureRecognizers()) recognizer->cancelled();
    }
}

double ScrollView::rubberBand(double value, double low, double high) const {
    if (value < low) return bounces_ ? low - (low - value) * kRubberBandFactor : low;
    if (value > high) return bounces_ ? high + (value - high) * kRubberBandFactor : high;
    return value;
}

void ScrollView::dragTo(Point point) {
    const auto now = RunLoop::main().clock()->now();
    touch_.samples.emplace_back(now, point);
    while (touch_.samples.size() > 2 && now - touch_.samples.front().first > kVelocityWindow) {
        touch_.samples.erase(touch_.samples.begin());
    }
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    Point next = offset_;
    if (touch_.alongX) {
        next.x = rubberBand(touch_.startOffset.x - (point.x - touch_.start.x), low.x, high.x);
    }
    if (touch_.alongY) {
        next.y = rubberBand(touch_.startOffset.y - (point.y - touch_.start.y), low.y, high.y);
    }
    applyOffset(next);
}

Point ScrollView::releaseVelocity(Point point) const {
    const auto now = RunLoop::main().clock()->now();
    for (const auto& [time, sample] : touch_.samples) {
        if (now - time > kVelocityWindow) continue;
        const double seconds = std::chrono::duration<double>(now - time).count();
        if (seconds <= 0) return {};  // no time passed: no speed
        // The content moves against the pointer.
        return {touch_.alongX ? -(point.x - sample.x) / seconds : 0,
                touch_.alongY ? -(point.y - sample.y) / seconds : 0};
    }
    return {};
}

Point ScrollView::pageTarget(Point velocity) const {
    const auto page = [](double offset, double size, double speed) {
        if (size <= 0) return offset;
        double index = std::round(offset / size);
        if (speed > kFlickVelocity) index = std::ceil(offset / size);
        if (speed < -kFlickVelocity) index = std::floor(offset / size);
        return index * size;
    };
    return clampedOffset({page(offset_.x, frame().width(), velocity.x),
                          page(offset_.y, frame().height(), velocity.y)});
}

void ScrollView::endDrag(Point point) {
    const Point velocity = releaseVelocity(point);
    touch_ = {};
    if (dragOwner() == this) dragOwner() = nullptr;
    Point target = offset_;
    if (paging_) {
        target = pageTarget(velocity);
    } else {
        if (std::abs(velocity.x) > kFlickVelocity) target.x += velocity.x * kFlickGlideSeconds;
        if (std::abs(velocity.y) > kFlickVelocity) target.y += velocity.y * kFlickGlideSeconds;
        target = clampedOffset(target);
    }
    const bool flick = std::hypot(velocity.x, velocity.y) > kFlickVelocity;
    const bool willDecelerate = std::hypot(target.x - offset_.x, target.y - offset_.y) > 0.5;
    QPointer<ScrollView> alive(this);
    auto delegate = scrollDelegate();
    if (delegate) delegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!alive) return;
    if (!willDecelerate) {
        hideIndicatorsLater();
        return;
    }
    if (delegate) delegate->scrollViewWillBeginDecelerating(*this);
    if (!alive) return;
    startMotion(target, flick && !paging_ ? kGlideDuration : kSettleDuration, true);
}

// ---- motion on the run loop's clock ----

void ScrollView::startMotion(Point to, double seconds, bool decelerating) {
    stopMotion();
    RunLoop& loop = RunLoop::main();
    motion_ =
        Motion{offset_, to, loop.clock()->now(),
               std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)),
               decelerating};
    showIndicators();
    motionTimer_ = loop.schedule(
        kScrollViewFrameInterval, [this] { stepMotion(); }, kScrollViewFrameInterval);
}

void ScrollView::stopMotion() {
    if (motionTimer_) motionTimer_->invalidate();
    motionTimer_.reset();
    motion_.reset();
}

void ScrollView::stepMotion() {
    if (!motion_) return;
    const std::chrono::duration<double> elapsed = RunLoop::main().clock()->now() - motion_->start;
    const std::chrono::duration<double> duration = motion_->duration;
    const double t = duration.count() <= 0 ? 1.0 : std::min(1.0, elapsed / duration);
    const double k = easeOut(t);
    const Motion motion = *motion_;
    QPointer<ScrollView> alive(this);
    applyOffset({motion.from.x + (motion.to.x - motion.from.x) * k,
                 motion.from.y + (motion.to.y - motion.from.y) * k});
    if (!alive || t < 1.0 || !motion_) return;
    stopMotion();
    hideIndicatorsLater();
    if (auto delegate = scrollDelegate()) {
        if (motion.decelerating) {
            delegate->scrollViewDidEndDecelerating(*this);
        } else {
            delegate->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

// ---- indicators ----

void ScrollView::showIndicators() {
    if (indicatorTimer_) indicatorTimer_->invalidate();
    indicatorTimer_.reset();
    indicatorsShown_ = true;
    layoutIndicators();
}

void ScrollView::hideIndicatorsLater() {
    if (indicatorTimer_) indicatorTimer_->invalidate();
    indicatorTimer_ = RunLoop::main().schedule(kIndicatorLinger, [this] {
        indicatorsShown_ = false;
        layoutIndicators();
    });
}

void ScrollView::layoutIndicators() {
    if (!vertical_ || !horizontal_) return;
    const double width = frame().width();
    const double height = frame().height();
    const Point low = minimumContentOffset();
    const Point high = maximumContentOffset();
    const bool showV = indicatorsShown_ && showsVertical_ && high.y > low.y;
    const bool showH = indicatorsShown_ && showsHorizontal_ && high.x > low.x;
    // Along one axis: the bar's length is the visible share of the content, shortened by how
    // far the content is pulled past an edge; its place follows the offset.
    const auto bar = [](double visible, double track, double offset, double lowOffset,
                        double highOffset) -> std::pair<double, double> {
        const double total = visible + (highOffset - lowOffset);
        double length = track * visible / total;
        const double over = offset < lowOffset    ? lowOffset - offset
                            : offset > highOffset ? offset - highOffset
                                                  : 0;
        length = std::max(kIndicatorMinimumLength, length - over);
        const double progress =
            std::clamp((offset - lowOffset) / (highOffset - lowOffset), 0.0, 1.0);
        return {(track - length) * progress, length};
    };
    if (showV) {
        const double track = height - 2 * kIndicatorMargin - (showH ? kIndicatorThickness : 0);
        const auto [start, length] = bar(height, track, offset_.y, low.y, high.y);
        vertical_->setFrame({width - kIndicatorMargin - kIndicatorThickness,
                             kIndicatorMargin + start, kIndicatorThickness, length});
    }
    if (showH) {
        const double track = width - 2 * kIndicatorMargin - (showV ? kIndicatorThickness : 0);
        const auto [start, length] = bar(width, track, offset_.x, low.x, high.x);
        horizontal_->setFrame({kIndicatorMargin + start,
                               height - kIndicatorMargin - kIndicatorThickness, length,
                               kIndicatorThickness});
    }
    if (vertical_->hidden() == showV) vertical_->setVisible(showV);
    if (horizontal_->hidden() == showH) horizontal_->setVisible(showH);
}

// ---- the wheel and the arrow keys ----

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (!scrollEnabled_ || touch_.dragging) {
        event->ignore();
        return;
    }
    Point delta;
    if (!event->pixelDelta().isNull()) {
        delta = {-double(event->pixelDelta().x()), -double(event->pixelDelta().y())};
    } else {
        delta = {-event->angleDelta().x() / 120.0 * kWheelStep,
                 -event->angleDelta().y() / 120.0 * kWheelStep};
    }
    // Only a vertical wheel on a view that scrolls sideways moves it sideways.
    if (delta.x == 0 && !canScrollAlongY() && canScrollAlongX()) std::swap(delta.x, delta.y);
    // At the end: an outer scroll view may move instead.
    event->setAccepted(scrollStep(delta));
}

void ScrollView::keyPressEvent(QKeyEvent* event) {
    Point delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = {-kWheelStep, 0}; break;
    case Qt::Key_Right: delta = {kWheelStep, 0}; break;
    case Qt::Key_Up: delta = {0, -kWheelStep}; break;
    case Qt::Key_Down: delta = {0, kWheelStep}; break;
    default: View::keyPressEvent(event); return;
    }
    event->setAccepted(scrollEnabled_ && !touch_.dragging && scrollStep(delta));
}

bool ScrollView::scrollStep(Point delta) {
    if (paging_) return turnPage(delta);
    const Point target = clampedOffset({offset_.x + delta.x, offset_.y + delta.y});
    if (target == offset_) return false;
    stopMotion();
    showIndicators();
    applyOffset(target);
    hideIndicatorsLater();
    return true;
}

// The page settles as after a flick, so a delegate that follows the page hears
// didEndDecelerating. Turns that come while a page settles belong to it: a touchpad sends one
// swipe as many small turns.
bool ScrollView::turnPage(Point direction) {
    if (motion_ && motion_->decelerating) return true;
    const auto page = [](double from, double step, double size) {
        if (step == 0 || size <= 0) return from;
        return (std::round(from / size) + (step > 0 ? 1 : -1)) * size;
    };
    const Point target = clampedOffset({page(offset_.x, direction.x, frame().width()),
                                        page(offset_.y, direction.y, frame().height())});
    if (target == offset_) return false;
    startMotion(target, kSettleDuration, true);
    return true;
}

}  // namespace platform::ui
