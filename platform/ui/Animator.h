#pragma once
// Runs the views' animations: while View::animate runs its change block, the views' setters
// record from-and-to values here instead of applying them; a repeating timer on the main run
// loop then steps the drawn values from the loop's clock, so a test that moves a manual clock
// sees the same values a person would at that time.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

#include <QPointer>
#include <chrono>
#include <functional>
#include <list>
#include <optional>

namespace platform::ui {

class View;

class Animator {
public:
    static Animator& shared();

    void run(double seconds, double delay, const std::function<void()>& changes,
             std::function<void(bool)> completion);
    bool capturing() const { return capture_ != nullptr; }
    bool running() const { return !animations_.empty(); }

    void recordFrame(View* view, const Rect& from, const Rect& to);
    void recordAlpha(View* view, double from, double to);
    void recordTransform(View* view, const Transform& from, const Transform& to);
    // A value set outside an animation ends that property's running animation.
    void stopFrame(View* view);
    void stopAlpha(View* view);
    void stopTransform(View* view);
    void forget(View* view);

    // Ends every animation at once (completions are not called); for tests between cases.
    void reset();

private:
    template <class T>
    struct Track {
        T from;
        T to;
    };
    struct Target {
        QPointer<View> view;
        View* raw = nullptr;
        std::optional<Track<Rect>> frame;
        std::optional<Track<double>> alpha;
        std::optional<Track<Transform>> transform;
        bool empty() const { return !frame && !alpha && !transform; }
    };
    struct Animation {
        Clock::TimePoint start;
        Clock::Duration duration;
        std::list<Target> targets;
        std::function<void(bool)> completion;
        bool interrupted = false;
    };

    Target& targetFor(View* view);
    void step();
    void apply(Target& target, double progress);
    void ensureTimer();
    template <class Member>
    void stopTrack(View* view, Member member);
    void finishEmptyAnimations();

    Animation* capture_ = nullptr;
    std::list<Animation> animations_;
    TimerHandle timer_;
    RunLoop* timerLoop_ = nullptr;
};

}  // namespace platform::ui
