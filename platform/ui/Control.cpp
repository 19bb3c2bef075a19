/*
 * Follows one touch at a time through tracking_: touchesBegan starts it on an enabled control,
 * moves turn the highlight on and off against slop-widened bounds, and ending or cancelling clears
 * the highlight before the matching events go out. Selected and highlighted call stateChanged only
 * when their value changes.
 */
#include "platform/ui/Control.h"

namespace platform::ui {

namespace {
// A finger may slide this far outside a control and still lift "inside" it.
constexpr double kTouchSlop = 70;
}  // namespace

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(ControlEvents events, Action action) {
    if (action) targets_.emplace_back(events, std::move(action));
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    // A copy: an action may add targets, or end the screen that owns this control.
    const auto targets = targets_;
    // If an action destroys this control, the loop stops before the next one; the copied list
    // stays valid either way.
    QPointer<Control> alive(this);
    for (const auto& [mask, action] : targets) {
        if (!alive) return;
        if (mask & events) action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateChanged();
}

ControlState Control::state() const {
    // Highlighted and selected together give 1 | 4 = 5.
    std::uint32_t s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled()) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return static_cast<ControlState>(s);
}

bool Control::inside(Point point) const {
    // For a 100×44 control this accepts x in [-70, 170) and y in [-70, 114).
    return point.x >= -kTouchSlop && point.y >= -kTouchSlop &&
           point.x < frame().width() + kTouchSlop && point.y < frame().height() + kTouchSlop;
}

bool Control::touchesBegan(Point) {
    if (!enabled()) return true;  // a disabled control swallows the touch
    // Stays false on a disabled control, so its later moves and end are ignored.
    tracking_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(TouchDown);
    return true;
}

void Control::touchesMoved(Point point) {
    if (!tracking_) return;
    const bool in = inside(point);
    if (in != highlighted_) {
        setHighlighted(in);
        sendActionsForControlEvents(in ? TouchDragEnter : TouchDragExit);
    }
    // Enter and exit go out only when the finger changes side; inside or outside goes out on every
    // move.
    sendActionsForControlEvents(in ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(Point point) {
    if (!tracking_) return;
    // Cleared before any action runs, so handlers see the control no longer highlighted.
    tracking_ = false;
    setHighlighted(false);
    QPointer<Control> alive(this);
    if (inside(point)) {
        tappedInside();
        // The guard skips the event when tappedInside destroyed the control.
        if (alive) sendActionsForControlEvents(TouchUpInside);
    } else {
        sendActionsForControlEvents(TouchUpOutside);
    }
}

void Control::touchesCancelled() {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

}  // namespace platform::ui
