/*
 * Implements View: a QWidget whose pixel geometry comes from a frame in points and a transform,
 * with the background, corners and border drawn in paintEvent and the subview tree kept as Qt's
 * parent and child widgets. The frame, transform and alpha setters follow one pattern: while the
 * Animator is capturing they only record the old and new value and store the model value;
 * otherwise they stop any running animation of that property and apply the value at once. Mouse
 * events stand in for touches: a press is offered to the recognisers and to touchesBegan, and the
 * view that takes it becomes the single touch owner that later moves and releases are steered to.
 */
#include "platform/ui/View.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <sstream>

namespace platform::ui {

namespace {

// Below this alpha a view takes no touches, as on the phone.
constexpr double kTouchableAlpha = 0.01;

// Rounding the edges rather than the origin and size keeps neighbouring frames flush: x 0.4 with
// width 1.2 gives edges 0 and 2, a width of 2, where rounding the width alone would give 1.
QRect toPixelRect(const Rect& r) {
    const int x = static_cast<int>(std::lround(r.x()));
    const int y = static_cast<int>(std::lround(r.y()));
    return QRect(x, y, static_cast<int>(std::lround(r.maxX())) - x,
                 static_cast<int>(std::lround(r.maxY())) - y);
}

// The box a transformed frame covers: the transform acts around the frame's centre.
Rect transformedFrame(const Rect& frame, const Transform& t) {
    // The result is the bounding box of the transformed rectangle, centred on the moved centre: a
    // 90° rotation (a 0, b 1, c -1, d 0) of a 100×40 frame gives w 40 and h 100.
    if (t.isIdentity()) return frame;
    const double w = std::abs(t.a) * frame.width() + std::abs(t.c) * frame.height();
    const double h = std::abs(t.b) * frame.width() + std::abs(t.d) * frame.height();
    const Point c{frame.midX() + t.tx, frame.midY() + t.ty};
    return {c.x - w / 2, c.y - h / 2, w, h};
}

// deleteLater defers deletion to the event loop, so a view that removes itself while handling its
// own event is not deleted in the middle of that call.
void releaseLater(View* view) {
    if (view) view->deleteLater();
}

// The view that took the touch now down (one pointer, one touch). Qt keeps sending a touch's
// moves and its release to the widget the finger went down on, which may be a subview that
// declined it; that subview passes them on (ignores them) so they reach this view, one of its
// superviews.
QPointer<View>& touchOwner() {
    // A QPointer clears itself when its view is destroyed, so a deleted owner reads as null.
    static QPointer<View> owner;
    return owner;
}

}  // namespace

// WA_NoSystemBackground stops Qt from filling the widget before paintEvent, which draws the view's
// own background.
View::View(const Rect& frame) : QWidget(nullptr) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFrame(frame);
}

// The Animator is told to forget this view so that no running animation touches it after deletion.
View::~View() { Animator::shared().forget(this); }

void View::setFrame(const Rect& frame) {
    // The animation starts from the frame now on screen, so one begun mid-flight continues from
    // where the view is drawn.
    if (Animator::shared().capturing()) {
        Animator::shared().recordFrame(this, presentationFrame(), frame);
        frame_ = frame;
        return;
    }
    // Stopping the running frame animation keeps it from overwriting the new frame on its next
    // step.
    Animator::shared().stopFrame(this);
    frame_ = frame;
    applyGeometry(frame_, transform_);
}

void View::setCenter(Point center) {
    setFrame({center.x - frame_.width() / 2, center.y - frame_.height() / 2, frame_.width(),
              frame_.height()});
}

// Unmoved and untransformed, the exact fractional frame is returned; otherwise it is the widget's
// pixel box, which during an animation or with a transform is what is shown.
Rect View::presentationFrame() const {
    const QRect g = geometry();
    if (transform_.isIdentity() && toPixelRect(frame_) == g) return frame_;
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void View::setTransform(const Transform& transform) {
    if (Animator::shared().capturing()) {
        Animator::shared().recordTransform(this, transform_, transform);
        transform_ = transform;
        return;
    }
    Animator::shared().stopTransform(this);
    transform_ = transform;
    applyGeometry(frame_, transform_);
}

void View::applyGeometry(const Rect& frame, const Transform& transform) {
    setGeometry(toPixelRect(transformedFrame(frame, transform)));
}

// With the default tag 0, viewWithTag(0) returns this view itself.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (View* child : subviews()) {
        if (View* found = child->viewWithTag(tag)) return found;
    }
    return nullptr;
}

// Alpha is kept within 0 to 1: 1.5 becomes 1.
void View::setAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (Animator::shared().capturing()) {
        // The animation starts from the presented alpha, the one drawn now.
        Animator::shared().recordAlpha(this, presentedAlpha_, alpha);
        alpha_ = alpha;
        return;
    }
    Animator::shared().stopAlpha(this);
    alpha_ = alpha;
    applyAlpha(alpha);
}

void View::applyAlpha(double alpha) {
    presentedAlpha_ = alpha;
    updateMouseTransparency();
    repaintSubtree();
}

// Alphas multiply up the chain: a view at 0.5 inside one at 0.5 is drawn at 0.25.
double View::effectiveAlpha() const {
    double a = presentedAlpha_;
    for (const View* v = superview(); v; v = v->superview()) a *= v->presentedAlpha_;
    return a;
}

void View::setUserInteractionEnabled(bool enabled) {
    userInteraction_ = enabled;
    updateMouseTransparency();
}

void View::updateMouseTransparency() {
    // Qt's hit-testing skips a transparent widget with its whole subtree, which is what the
    // phone does with a view that is non-interactive or nearly invisible.
    setAttribute(Qt::WA_TransparentForMouseEvents,
                 !userInteraction_ || presentedAlpha_ < kTouchableAlpha);
}

void View::repaintSubtree() { update(); }

void View::setBackgroundColor(const Color& color) {
    background_ = color;
    update();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    update();
}

void View::setBorder(double width, const Color& color) {
    borderWidth_ = std::max(0.0, width);
    borderColor_ = color;
    update();
}

// hidden_ keeps the view's own wish, separate from Qt's visibility, which also depends on its
// ancestors.
void View::setVisible(bool visible) {
    hidden_ = !visible;
    QWidget::setVisible(visible);
}

// Null when the parent widget is not a View, such as a host window.
View* View::superview() const { return dynamic_cast<View*>(parentWidget()); }

// Qt keeps widget children in stacking order; a child that is a window of its own is not counted
// as a subview.
std::vector<View*> View::subviews() const {
    std::vector<View*> views;
    for (QObject* child : children()) {
        if (auto* view = dynamic_cast<View*>(child); view && !view->isWindow()) views.push_back(view);
    }
    return views;
}

// raise puts the view in front of its new siblings; hidden_ is saved and put back so the move
// keeps the view's shown or hidden state.
void View::addSubview(View* view) {
    if (!view || view == this) return;
    const bool hidden = view->hidden_;
    view->setParent(this);
    view->raise();
    // Qt hides a widget that changes parent; the phone keeps it as it was.
    view->QWidget::setVisible(!hidden);
    view->hidden_ = hidden;
    view->repaintSubtree();
}

// The new view is at the end of the list, so placing it under views[index] puts it at index: for
// A, B, C, inserting D at 1 gives A, D, B, C. An index at or beyond the last slot leaves it in
// front.
void View::insertSubview(View* view, int index) {
    addSubview(view);
    auto views = subviews();
    if (index >= 0 && index < static_cast<int>(views.size()) - 1) view->stackUnder(views[index]);
}

// A sibling that is not this view's subview leaves the new view in front.
void View::insertSubviewBelow(View* view, View* sibling) {
    addSubview(view);
    if (sibling && sibling->superview() == this && sibling != view) view->stackUnder(sibling);
}

// For A, S, B, adding V gives A, S, B, V, and stacking V under B gives A, S, V, B; when S was
// frontmost, V already sits just above it.
void View::insertSubviewAbove(View* view, View* sibling) {
    addSubview(view);
    if (!sibling || sibling->superview() != this || sibling == view) return;
    // stackUnder the view that is just above the sibling, if any.
    auto views = subviews();
    for (std::size_t i = 0; i + 1 < views.size(); ++i) {
        if (views[i] == sibling && views[i + 1] != view) {
            view->stackUnder(views[i + 1]);
            return;
        }
    }
}

void View::bringSubviewToFront(View* view) {
    if (view && view->superview() == this) view->raise();
}

void View::sendSubviewToBack(View* view) {
    if (view && view->superview() == this) view->lower();
}

// Hiding before the view loses its parent keeps it from appearing as a top-level window. Even a
// view without a superview returns an owner, which deletes the view later when it is dropped.
std::unique_ptr<View, void (*)(View*)> View::removeFromSuperview() {
    if (View* parent = superview()) {
        const bool hidden = hidden_;
        QWidget::setVisible(false);
        setParent(nullptr);
        hidden_ = hidden;
        parent->update();
    }
    return {this, &releaseLater};
}

// A view counts as its own descendant; a null view gives false.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->superview()) {
        if (v == view) return true;
    }
    return false;
}

void View::sizeToFit() {
    const Size size = sizeThatFits(frame_.size);
    setFrame({frame_.origin, size});
}

// The point passes through whole-pixel global coordinates, so fractions are lost: 10.6 comes back
// as a whole number.
Point View::convertPoint(Point point, const View* to) const {
    const QPoint global = mapToGlobal(QPointF(point.x, point.y)).toPoint();
    const QWidget* target = to ? static_cast<const QWidget*>(to) : window();
    const QPointF local = target->mapFromGlobal(QPointF(global));
    return {local.x(), local.y()};
}

// Only the origin is converted; the size stays as given, whatever transforms lie between.
Rect View::convertRect(const Rect& rect, const View* to) const {
    return {convertPoint(rect.origin, to), rect.size};
}

void View::addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void View::animate(double seconds, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    animate(seconds, 0, changes, std::move(completion));
}

void View::animate(double seconds, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    Animator::shared().run(seconds, delay, changes, std::move(completion));
}

std::string View::describe() const {
    std::ostringstream out;
    const char* type = typeid(*this).name();
    std::string name(type);
    // Drop the mangling's length prefixes: "N8platform2ui6ButtonE" -> "Button".
    const auto last = name.find_last_of("0123456789");
    if (last != std::string::npos) name = name.substr(last + 1);
    if (!name.empty() && name.back() == 'E') name.pop_back();
    out << name;
    if (!objectName().isEmpty()) out << " '" << objectName().toStdString() << "'";
    if (tag_) out << " tag " << tag_;
    return out.str();
}

// The path is inset by half the border width so the stroke stays inside the widget: a border 2
// wide on a view 100 wide strokes a path from 1 to 99 and covers 0 to 100. The rounded clip set
// afterwards applies only to drawContent.
void View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(effectiveAlpha());
    const QRectF box = QRectF(rect());
    if (!background_.isClear() || borderWidth_ > 0) {
        QPainterPath path;
        const QRectF inner = box.adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2,
                                          -borderWidth_ / 2);
        path.addRoundedRect(inner, cornerRadius_, cornerRadius_);
        if (!background_.isClear()) painter.fillPath(path, background_.toQColor());
        if (borderWidth_ > 0) {
            painter.setPen(QPen(borderColor_.toQColor(), borderWidth_));
            painter.drawPath(path);
        }
    }
    if (cornerRadius_ > 0 && clipsToBounds_) {
        QPainterPath clip;
        clip.addRoundedRect(box, cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    drawContent(painter);
}

void View::mousePressEvent(QMouseEvent* event) {
    // A press starts a new touch, whoever had the last one: an owner that was hidden while
    // it held a touch never saw that touch end.
    touchOwner() = nullptr;
    const Point p{event->position().x(), event->position().y()};
    bool taken = false;
    // Writing began(p) first means every recogniser is offered the press, even after an earlier
    // one took it; touchesBegan is asked as well.
    for (auto& recognizer : recognizers_) taken = recognizer->began(p) || taken;
    touchTracking_ = touchesBegan(p);
    if (taken || touchTracking_) {
        touchOwner() = this;
        event->accept();
    } else {
        event->ignore();  // the superview may take it
    }
}

void View::mouseMoveEvent(QMouseEvent* event) {
    // Ignoring the move lets Qt pass it up the parents to the view that owns the touch.
    if (touchOwner() && touchOwner() != this) {
        event->ignore();  // on to the superview that took the touch
        return;
    }
    const Point p{event->position().x(), event->position().y()};
    for (auto& recognizer : recognizers_) recognizer->moved(p);
    if (touchTracking_) touchesMoved(p);
}

void View::cancelOwnTouch() {
    if (!touchTracking_) return;
    touchTracking_ = false;
    touchesCancelled();
}

void View::mouseReleaseEvent(QMouseEvent* event) {
    if (touchOwner() && touchOwner() != this) {
        event->ignore();  // on to the superview that took the touch
        return;
    }
    // Ownership ends with the release, before touchesEnded and the recognisers run.
    touchOwner() = nullptr;
    const Point p{event->position().x(), event->position().y()};
    if (touchTracking_) {
        touchTracking_ = false;
        touchesEnded(p);
    }
    for (std::size_t i = 0; i < recognizers_.size(); ++i) recognizers_[i]->ended(p);
}

}  // namespace platform::ui
