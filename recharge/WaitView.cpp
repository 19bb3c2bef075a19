/*
 * Shows a centred toast: a full-screen transparent view holds a dark rounded box with a white bold
 * label on top. The constructor sizes the label first, then builds the box around it and moves the
 * label inside. Each call to showWithTimeInInterval raises the view, unhides it and schedules its
 * own hide. The destructor cancels every scheduled hide, because the timers call back into this
 * view.
 */
#include "recharge/WaitView.h"

#include "platform/ui/Label.h"

#include <chrono>

using namespace platform::ui;

namespace {
constexpr double kWaitViewLabelWidth = 180;
constexpr double kLabelHeight = 40;
constexpr double kBoxMargin = 30;
}  // namespace

WaitView::WaitView(const std::string& text) : View(Rect{0, -94, 320, 460}) {
    setBackgroundColor(Color::clearColor());
    label_ = makeSubview<Label>(Rect{0, 0, kWaitViewLabelWidth, kLabelHeight}, text);
    label_->setTag(kTagLabel);
    label_->setBackgroundColor(Color::clearColor());
    label_->setTextColor(Color::whiteColor());
    label_->setFont(Font::boldSystemFontOfSize(14));
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    const Size textSize = label_->font().measure(text);
    // Text narrower than 180 points shrinks the label to its natural size. Wider text keeps the
    // 180×40 frame and wraps.
    if (textSize.width < kWaitViewLabelWidth) label_->sizeToFit();

    const Size labelSize = label_->frame().size;
    // A 100×17 label, for example, gives a 130×47 box at (95, 206.5). The label then goes to (110,
    // 221.5), 15 points in on each side.
    const Size boxSize{labelSize.width + kBoxMargin, labelSize.height + kBoxMargin};
    auto* box = makeSubview<View>(Rect{(320 - boxSize.width) / 2, (460 - boxSize.height) / 2, boxSize.width, boxSize.height});
    box->setTag(kTagBox);
    box->setBackgroundColor(Color::rgb(0, 0, 0, 0.7));
    box->setCornerRadius(7);
    // The box is added after the label, so it has to be sent back, or it would cover the text.
    sendSubviewToBack(box);
    label_->setFrame(Rect{box->frame().origin.x + kBoxMargin / 2, box->frame().origin.y + kBoxMargin / 2, labelSize.width,
                          labelSize.height});
}

WaitView::~WaitView() {
    for (const auto& timer : hideTimers_) timer->invalidate();
}

void WaitView::showWithTimeInInterval(double seconds) {
    if (superview()) superview()->bringSubviewToFront(this);
    setHidden(false);
    hideTimers_.push_back(platform::RunLoop::main().schedule(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)),
        [this] { hideWaitView(); }));
}

void WaitView::hideWaitView() { setHidden(true); }
