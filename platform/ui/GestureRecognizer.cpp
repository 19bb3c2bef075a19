/*
 * Runs the tap and long-press recognisers through the began, moved, ended and cancelled calls of
 * one touch. Each recogniser keeps the point where the touch began and checks later points against
 * it with movedTooFar. setState changes the state without telling anyone, while fire sets the
 * state and then calls the action. The long press starts a timer on the main run loop in began and
 * stops it on every way the touch can end.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <QPointer>

#include <chrono>
#include <cmath>

namespace platform::ui {

namespace {
// A finger that moves further than this is no longer tapping or long-pressing.
constexpr double kAllowableMovement = 10;

// Straight-line distance, strictly greater than the limit: a move of (6, 8) is exactly 10 and
// still counts as staying put.
bool movedTooFar(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) > kAllowableMovement; }
}  // namespace

void GestureRecognizer::fire(State state) {
    // The state is set before the action runs, so the action reads the new state.
    state_ = state;
    if (action_) action_(*this);
}

bool TapGestureRecognizer::began(Point point) {
    if (!enabled()) return false;
    start_ = point;
    tracking_ = true;
    setState(State::Possible);
    return true;
}

void TapGestureRecognizer::moved(Point point) {
    if (tracking_ && movedTooFar(start_, point)) {
        tracking_ = false;
        setState(State::Failed);
    }
}

void TapGestureRecognizer::ended(Point point) {
    // A touch that already failed by moving, or that began refused, ends here with nothing done.
    if (!tracking_) return;
    tracking_ = false;
    if (movedTooFar(start_, point)) {
        setState(State::Failed);
        return;
    }
    setLocation(point);
    fire(State::Recognized);
}

LongPressGestureRecognizer::~LongPressGestureRecognizer() { stopTimer(); }

bool LongPressGestureRecognizer::began(Point point) {
    if (!enabled()) return false;
    // A second began stops the earlier timer first, so a stale timer cannot fire for the new
    // touch.
    stopTimer();
    start_ = point;
    setLocation(point);
    setState(State::Possible);
    // The default 0.5 seconds gives 500 ms; fractions of a millisecond are cut off.
    const auto delay = std::chrono::milliseconds(static_cast<long long>(minimumSeconds_ * 1000));
    timer_ = RunLoop::main().schedule(delay, [this] {
        // The action may take the view (and this recogniser) away.
        QPointer<View> owner = view();
        fire(State::Began);
        // The touch is cancelled only if the view still exists after the action has run.
        if (owner) owner->cancelOwnTouch();
    });
    return true;
}

void LongPressGestureRecognizer::moved(Point point) {
    // Once the finger strays while the timer is pending, the timer is stopped and the state
    // becomes Failed, so the press can no longer fire.
    if (state() == State::Possible && movedTooFar(start_, point)) {
        stopTimer();
        setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setLocation(point);
        fire(State::Changed);
    }
}

void LongPressGestureRecognizer::ended(Point point) {
    stopTimer();
    if (state() == State::Began || state() == State::Changed) {
        setLocation(point);
        fire(State::Ended);
    } else {
        // A release before the timer fired, or after a failure, never calls the action.
        setState(State::Failed);
    }
}

void LongPressGestureRecognizer::cancelled() {
    stopTimer();
    if (state() == State::Began || state() == State::Changed) {
        // Only a press that has already begun tells its action about the cancellation; otherwise
        // the state changes without a call.
        fire(State::Cancelled);
    } else {
        setState(State::Cancelled);
    }
}

void LongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

}  // namespace platform::ui
