#include "platform/ui/AppearanceTransition.h"

namespace platform::ui {

AppearanceTransition::AppearanceTransition(Appearance holder, ViewController* from, ViewController* to,
                                           bool animated)
    : from_(from == to ? nullptr : from),
      to_(from == to ? nullptr : to),
      animated_(animated && holder == Appearance::Appeared),
      holder_(holder) {}

void AppearanceTransition::keepAlive(std::shared_ptr<ViewController> controller) {
    if (controller) keep_.push_back(std::move(controller));
}

void AppearanceTransition::begin() {
    // A will-call may finish this transition (the holder changes again); what is left then
    // belongs to the change that finished it.
    switch (holder_) {
    case Appearance::Appeared:
        if (from_) {
            endFrom_ = true;
            from_->beginAppearance(false, animated_);
        }
        if (to_ && !finished_) {
            endTo_ = true;
            to_->beginAppearance(true, animated_);
        }
        break;
    case Appearance::Appearing:
        if (from_) from_->completeAppearance(false, false);
        // The holder's own did-call completes the new one.
        if (to_ && !finished_) to_->beginAppearance(true, false);
        break;
    case Appearance::Disappearing:
    case Appearance::Disappeared:
        if (from_) from_->completeAppearance(false, false);
        break;
    }
}

void AppearanceTransition::run(const std::function<void()>& slide) {
    if (finished_) return;
    if (!animated_) {
        finish();
        return;
    }
    // The completion also comes (unfinished) when a later change cut the slide short; by then
    // finish() has run and it does nothing.
    View::animate(kDuration, slide, [weak = weak_from_this()](bool) {
        if (auto self = weak.lock()) self->finish();
    });
}

void AppearanceTransition::finish() {
    if (finished_) return;
    finished_ = true;
    // The holder may drop its reference in detach_; this one lasts until the end.
    std::shared_ptr<AppearanceTransition> self = weak_from_this().lock();
    if (detach_) detach_();
    if (finalState_) finalState_();
    if (endFrom_) from_->endAppearance(animated_);
    if (endTo_) to_->endAppearance(animated_);
    if (cleanup_) cleanup_();
    keep_.clear();
}

}  // namespace platform::ui
