#pragma once
// An on/off switch with the phone's look: a 79x27 rounded track, blue with "ON" on the left
// when on, light grey with "OFF" on the right when off, and a white knob that slides between
// them on the main run loop's clock. A tap toggles it and sends ValueChanged once. Its size is
// fixed: a frame given to it only places it.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"

namespace platform::ui {

class Switch : public Control {
public:
    static constexpr Size kSize{79, 27};

    explicit Switch(const Rect& frame = {});
    ~Switch() override;

    bool isOn() const { return on_; }
    // Sends nothing, as on the phone: only a person's tap sends ValueChanged. Animated, the
    // knob slides; the value is the new one at once.
    void setOn(bool on, bool animated = false);

    Color onTintColor() const { return onTint_; }
    void setOnTintColor(const Color& color);

    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size) const override { return kSize; }
    // Where the knob is drawn now: 0 at the off end, 1 at the on end, between while it slides.
    double knobPosition() const { return position_; }
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    void tappedInside() override;

private:
    void slideStep();
    void stopSliding();

    bool on_ = false;
    double position_ = 0;
    double slideFrom_ = 0;
    Clock::TimePoint slideStart_;
    TimerHandle slideTimer_;
    Color onTint_ = Color::rgb(0, 127, 234);
};

}  // namespace platform::ui
