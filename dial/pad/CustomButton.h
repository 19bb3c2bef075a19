#pragma once
// A button that reports how long it was held: a customTap every 0.2 s while the finger is
// down, then, when it lifts, a singleTap (held 0.5 s or less) or a longPress. A touch that
// is cancelled (a scroll takes it, the window goes) stops the repeat and reports nothing.
// Drawing leaves the touch state alone: a redraw after the finger lifted must not make the
// touch look held, or longPressOnce would report a press nobody makes. No screen uses this
// button; the dial pad's keys are plain buttons with long-press recognisers.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/DelegatePointer.h"

#include <optional>

class CustomButton;

class CustomButtonDelegate {
public:
    virtual ~CustomButtonDelegate() = default;
    virtual void customTap(CustomButton& button) {}
    virtual void singleTap(CustomButton& button) {}
    virtual void longPress(CustomButton& button) {}
};

class CustomButton : public platform::ui::Button {
public:
    static constexpr platform::Clock::Duration kRepeatInterval{200};
    static constexpr platform::Clock::Duration kLongPressAfter{500};

    explicit CustomButton(const platform::ui::Rect& frame = {});
    ~CustomButton() override;

    void setDelegate(platform::ui::DelegatePointer<CustomButtonDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<platform::Clock::TimePoint>& beganDate() const { return beganDate_; }
    void setBeganDate(std::optional<platform::Clock::TimePoint> date) { beganDate_ = date; }
    const std::optional<platform::Clock::TimePoint>& endDate() const { return endDate_; }
    void setEndDate(std::optional<platform::Clock::TimePoint> date) { endDate_ = date; }
    bool isTouchEnd() const { return isTouchEnd_; }
    bool repeating() const { return countTimer_ != nullptr; }

    // Sends longPress while the touch has not ended.
    void longPressOnce();

protected:
    bool touchesBegan(platform::ui::Point point) override;
    void touchesEnded(platform::ui::Point point) override;
    void touchesCancelled() override;

private:
    void stopTimer();
    void timerTick();

    platform::TimerHandle countTimer_;
    platform::ui::DelegatePointer<CustomButtonDelegate> delegate_;
    bool isTouchEnd_ = true;
    std::optional<platform::Clock::TimePoint> beganDate_;
    std::optional<platform::Clock::TimePoint> endDate_;
};
