/*
 * Keeps the running animations, each a start time, a duration, a completion and one Target per
 * view with optional from-and-to tracks for frame, alpha and transform. run() points capture_ at a
 * new animation while the change block runs so the record calls fill it, then applies the end
 * values at once or queues it and starts the frame timer. step() turns clock time into progress
 * and writes values through apply(); setting a property again takes that track out of older
 * animations and marks them interrupted.
 */
#include "platform/ui/Animator.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace platform::ui {

namespace {

constexpr auto kAnimatorFrameInterval = std::chrono::milliseconds(16);

// A t of 0 gives a and 1 gives b; lerp(10, 30, 0.25) is 15.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
            lerp(a.height(), b.height(), t)};
}

// Each matrix entry moves on its own line, so halfway between no rotation and a quarter turn is an
// eighth turn shrunk to about 0.71 of its size.
Transform lerp(const Transform& a, const Transform& b, double t) {
    return {lerp(a.a, b.a, t), lerp(a.b, b.b, t), lerp(a.c, b.c, t),
            lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
}

}  // namespace

Animator& Animator::shared() {
    static Animator animator;
    return animator;
}

void Animator::run(double seconds, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    Animation animation;
    // Rounded, not cut: 0.35 s is 0.34999... as a double and must not end a millisecond early.
    const auto toDuration = [](double s) {
        return std::chrono::round<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, s)));
    };
    animation.start = RunLoop::main().clock()->now() + toDuration(delay);
    animation.duration = toDuration(seconds);
    animation.completion = std::move(completion);

    // Saving the outer capture lets a run() nested in a change block record into its own animation
    // and hands recording back afterwards.
    Animation* outer = capture_;
    capture_ = &animation;
    if (changes) changes();
    capture_ = outer;

    // With no duration and no delay the end values go on at once and the animation never enters
    // the list; the completion is still posted, so it runs after run() returns, with true.
    if (animation.duration <= Clock::Duration::zero() && delay <= 0) {
        for (Target& target : animation.targets) apply(target, 1.0);
        if (animation.completion) {
            RunLoop::main().post([done = std::move(animation.completion)] { done(true); });
        }
        return;
    }
    // Measured after the change block ran; a delay of 0.1 and a duration of 0.35 schedule the
    // extra step 450 ms ahead.
    const auto endsIn = animation.start + animation.duration - RunLoop::main().clock()->now();
    animations_.push_back(std::move(animation));
    ensureTimer();
    // The frame timer's ticks need not meet the end; one more step exactly there shows the
    // end values and calls the completion when the duration is over, not up to a frame later.
    // A step finds the values from the clock, so a spare one (the animation was interrupted
    // or reset meanwhile) changes nothing.
    RunLoop::main().schedule(std::chrono::duration_cast<Clock::Duration>(endsIn), [this] { step(); });
}

Animator::Target& Animator::targetFor(View* view) {
    // capture_ must be set; each view has a single Target per animation, found by its raw pointer.
    for (Target& target : capture_->targets) {
        if (target.raw == view) return target;
    }
    // raw is kept besides the QPointer so forget() and stopTrack() still match the Target after
    // the view is destroyed.
    capture_->targets.push_back(Target{view, view, {}, {}, {}});
    return capture_->targets.back();
}

void Animator::recordFrame(View* view, const Rect& from, const Rect& to) {
    // stopFrame scans only queued animations, leaving the one being captured; a second frame
    // change in the same block keeps the first from, so A to B then B to C records A to C.
    stopFrame(view);
    Target& target = targetFor(view);
    target.frame = Track<Rect>{target.frame ? target.frame->from : from, to};
}

void Animator::recordAlpha(View* view, double from, double to) {
    stopAlpha(view);
    Target& target = targetFor(view);
    target.alpha = Track<double>{target.alpha ? target.alpha->from : from, to};
}

void Animator::recordTransform(View* view, const Transform& from, const Transform& to) {
    stopTransform(view);
    Target& target = targetFor(view);
    target.transform = Track<Transform>{target.transform ? target.transform->from : from, to};
}

template <class Member>
void Animator::stopTrack(View* view, Member member) {
    bool changed = false;
    for (Animation& animation : animations_) {
        for (Target& target : animation.targets) {
            if (target.raw == view && (target.*member)) {
                (target.*member).reset();
                animation.interrupted = true;
                changed = true;
            }
        }
    }
    if (changed) finishEmptyAnimations();
}

void Animator::stopFrame(View* view) { stopTrack(view, &Target::frame); }
void Animator::stopAlpha(View* view) { stopTrack(view, &Target::alpha); }
void Animator::stopTransform(View* view) { stopTrack(view, &Target::transform); }

// Nothing is marked interrupted, so an animation left with no targets still runs to its end and
// reports finished.
void Animator::forget(View* view) {
    for (Animation& animation : animations_) {
        animation.targets.remove_if([view](const Target& t) { return t.raw == view; });
    }
    if (capture_) capture_->targets.remove_if([view](const Target& t) { return t.raw == view; });
}

void Animator::finishEmptyAnimations() {
    // An animation whose every value was taken over by a newer one ends unfinished.
    std::list<Animation> ended;
    for (auto it = animations_.begin(); it != animations_.end();) {
        const bool empty = std::all_of(it->targets.begin(), it->targets.end(),
                                       [](const Target& t) { return t.empty(); });
        // An animation that recorded nothing from the start is not interrupted and ends on its
        // time instead.
        if (empty && it->interrupted) {
            ended.splice(ended.end(), animations_, it++);
        } else {
            ++it;
        }
    }
    for (Animation& animation : ended) {
        if (animation.completion) {
            // Posted, so a completion never runs inside the setter that took its values over.
            RunLoop::main().post([done = std::move(animation.completion)] { done(false); });
        }
    }
}

void Animator::apply(Target& target, double progress) {
    View* view = target.view.data();
    if (!view) return;
    // A missing frame or transform track takes the view's current value, since applyGeometry sets
    // both together.
    const Rect frame = target.frame ? lerp(target.frame->from, target.frame->to, progress) : view->frame_;
    const Transform transform = target.transform
                                    ? lerp(target.transform->from, target.transform->to, progress)
                                    : view->transform_;
    if (target.frame || target.transform) view->applyGeometry(frame, transform);
    if (target.alpha) view->applyAlpha(lerp(target.alpha->from, target.alpha->to, progress));
}

void Animator::ensureTimer() {
    RunLoop& loop = RunLoop::main();
    // A timer invalidated, or made on another loop object, is replaced by a new repeating one.
    if (timer_ && timer_->isValid() && timerLoop_ == &loop) return;
    timerLoop_ = &loop;
    timer_ = loop.schedule(kAnimatorFrameInterval, [this] { step(); }, kAnimatorFrameInterval);
}

void Animator::step() {
    const auto now = RunLoop::main().clock()->now();
    std::list<Animation> finished;
    for (auto it = animations_.begin(); it != animations_.end();) {
        Animation& animation = *it;
        if (now < animation.start) {
            ++it;
            continue;
        }
        // A duration of 350 ms with 175 ms since start gives 0.5; a zero duration, as with a delay
        // alone, goes straight to 1.
        const double progress =
            animation.duration.count() <= 0
                ? 1.0
                : std::min(1.0, double((now - animation.start).count()) /
                                    double(std::chrono::duration_cast<Clock::TimePoint::duration>(animation.duration).count()));
        for (Target& target : animation.targets) apply(target, progress);
        if (progress >= 1.0) {
            finished.splice(finished.end(), animations_, it++);
        } else {
            ++it;
        }
    }
    // Stopped before the completions; one that starts a new animation restarts the timer through
    // run().
    if (animations_.empty() && timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // Completions last: they may start new animations. An animation that lost one of its
    // values to a newer animation ran to its end only in part, and says so.
    for (Animation& animation : finished) {
        if (animation.completion) animation.completion(!animation.interrupted);
    }
}

void Animator::reset() {
    // Completions are dropped uncalled; clearing timerLoop_ makes the next ensureTimer build a new
    // timer.
    animations_.clear();
    if (timer_) timer_->invalidate();
    timer_.reset();
    timerLoop_ = nullptr;
}

}  // namespace platform::ui
