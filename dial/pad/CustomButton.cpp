/*
 * Implements the hold-reporting button. touchesBegan stamps the start time and starts a repeating
 * run-loop timer whose ticks send customTap. touchesEnded stops the timer, stamps the end time and
 * picks longPress or singleTap by how long the touch lasted. isTouchEnd_ is the flag that each
 * tick and longPressOnce check, so neither reports anything after the touch ends or is cancelled.
 */
#include "dial/pad/CustomButton.h"

#include <QPointer>

using namespace platform::ui;

CustomButton::CustomButton(const Rect& frame) : Button(frame) {}

CustomButton::~CustomButton() {
    stopTimer();
    delegate_ = nullptr;
}

bool CustomButton::touchesBegan(Point point) {
    const bool taken = Button::touchesBegan(point);
    beganDate_ = platform::Clock::shared()->now();
    isTouchEnd_ = false;
    if (!countTimer_) {
        // The timer holds a QPointer, so a tick that fires after the button is gone does nothing.
        QPointer<CustomButton> self = this;
        countTimer_ = platform::RunLoop::main().schedule(
            kRepeatInterval, [self] { if (self) self->timerTick(); }, kRepeatInterval);
    }
    return taken;
}

void CustomButton::timerTick() {
    if (isTouchEnd_) return;
    delegate_.tell([this](CustomButtonDelegate& d) { d.customTap(*this); });
}

void CustomButton::touchesEnded(Point point) {
    Button::touchesEnded(point);
    stopTimer();
    isTouchEnd_ = true;
    endDate_ = platform::Clock::shared()->now();
    // Without a began stamp the touch counts as a single tap. A hold of exactly 500 ms is also a
    // tap, because the test is strict.
    const bool held = beganDate_ && *endDate_ - *beganDate_ > kLongPressAfter;
    if (held) {
        delegate_.tell([this](CustomButtonDelegate& d) { d.longPress(*this); });
    } else {
        delegate_.tell([this](CustomButtonDelegate& d) { d.singleTap(*this); });
    }
}

void CustomButton::touchesCancelled() {
    Button::touchesCancelled();
    // The touch never ended, so it is neither a tap nor a long press.
    stopTimer();
    isTouchEnd_ = true;
}

void CustomButton::longPressOnce() {
    if (!isTouchEnd_) delegate_.tell([this](CustomButtonDelegate& d) { d.longPress(*this); });
}

void CustomButton::stopTimer() {
    if (countTimer_) countTimer_->invalidate();
    countTimer_.reset();
}
