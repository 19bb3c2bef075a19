#pragma once
// Gesture recognisers attached to a view: they see the view's touches before the view does.
// A tap is a press and release that stays within a few points; a long press fires once the
// finger has stayed down for the minimum duration on the main run loop's clock; from then on
// the touch is the recogniser's, and the view's own handling of it ends as cancelled.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

#include <functional>

namespace platform::ui {

class View;

class GestureRecognizer {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action) : action_(std::move(action)) {}
    virtual ~GestureRecognizer() = default;

    State state() const { return state_; }
    View* view() const { return view_; }
    Point locationInView() const { return location_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Called by the view. began() answers whether the recogniser takes part in this touch.
    virtual bool began(Point point) = 0;
    virtual void moved(Point point) {}
    virtual void ended(Point point) = 0;
    virtual void cancelled() { state_ = State::Cancelled; }

protected:
    void fire(State state);
    void setLocation(Point point) { location_ = point; }
    void setState(State state) { state_ = state; }

private:
    friend class View;
    View* view_ = nullptr;
    Action action_;
    State state_ = State::Possible;
    Point location_;
    bool enabled_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    bool began(Point point) override;
    void moved(Point point) override;
    void ended(Point point) override;

private:
    Point start_;
    bool tracking_ = false;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;
    void setMinimumPressDuration(double seconds) { minimumSeconds_ = seconds; }
    double minimumPressDuration() const { return minimumSeconds_; }

    bool began(Point point) override;
    void moved(Point point) override;
    void ended(Point point) override;
    void cancelled() override;

private:
    void stopTimer();
    double minimumSeconds_ = 0.5;
    TimerHandle timer_;
    Point start_;
};

}  // namespace platform::ui
