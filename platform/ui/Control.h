#pragma once
// A control: a view with enabled, selected and highlighted states that sends actions for
// control events. A touch that goes down on it highlights it; lifting the finger inside
// sends TouchUpInside, outside TouchUpOutside.
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform::ui {

enum ControlEvent : std::uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
};
using ControlEvents = std::uint32_t;

enum ControlState : std::uint32_t {
    StateNormal = 0,
    StateHighlighted = 1u << 0,
    StateDisabled = 1u << 1,
    StateSelected = 1u << 2,
};

class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    explicit Control(const Rect& frame = {});

    // Calls `action` for each of the events; actions run in the order they were added.
    void addTarget(ControlEvents events, Action action);
    template <class T>
    void addTarget(T* target, void (T::*method)(Control&), ControlEvents events) {
        addTarget(events, [target, method](Control& c) { (target->*method)(c); });
    }
    template <class T>
    void addTarget(T* target, void (T::*method)(), ControlEvents events) {
        addTarget(events, [target, method](Control&) { (target->*method)(); });
    }
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(ControlEvents events);

    bool enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool highlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    ControlState state() const;

protected:
    bool touchesBegan(Point point) override;
    void touchesMoved(Point point) override;
    void touchesEnded(Point point) override;
    void touchesCancelled() override;
    // Called when the state changes, so subclasses redraw their per-state look.
    virtual void stateChanged() { update(); }
    // A tap that lands inside ends here, before TouchUpInside is sent (switches toggle here).
    virtual void tappedInside() {}

private:
    bool inside(Point point) const;
    std::vector<std::pair<ControlEvents, Action>> targets_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace platform::ui
