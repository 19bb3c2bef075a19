#pragma once
// One change of what a container (or a window, for presentations) shows: an old controller
// goes, a new one comes. It sends the appearance calls in the toolkit's order
//   old->viewWillDisappear, new->viewWillAppear, [slide], old->viewDidDisappear, new->viewDidAppear
// as far as the holder's own state allows (see begin()), runs the slide with View::animate
// and finishes once: after the slide, or at once when the holder must change again first.
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class AppearanceTransition : public std::enable_shared_from_this<AppearanceTransition> {
public:
    static constexpr double kDuration = 0.3;
    using Appearance = ViewController::Appearance;

    // `holder` is the appearance state of what shows the two controllers: when it has
    // appeared, both hear will- and did-calls; while it is appearing, the old one disappears
    // at once and the new one hears its will-call now and its did-call with the holder's;
    // while it is away, the old one is settled as gone and the new one hears nothing yet.
    // Either controller may be null. Animation only runs when the holder has appeared.
    AppearanceTransition(Appearance holder, ViewController* from, ViewController* to, bool animated);
    AppearanceTransition(const AppearanceTransition&) = delete;
    AppearanceTransition& operator=(const AppearanceTransition&) = delete;

    bool animated() const { return animated_; }
    bool finished() const { return finished_; }

    // Kept alive until the transition has finished (popped controllers, the presented one).
    void keepAlive(std::shared_ptr<ViewController> controller);
    // Called first when the transition finishes, so its holder forgets it.
    void setDetach(std::function<void()> detach) { detach_ = std::move(detach); }
    // Puts every view where it ends; it also cuts a running slide short.
    void setFinalState(std::function<void()> finalState) { finalState_ = std::move(finalState); }
    // Runs after the did-calls (releases, completions).
    void setCleanup(std::function<void()> cleanup) { cleanup_ = std::move(cleanup); }

    // Sends the will-calls.
    void begin();
    // Animated: runs `slide` inside View::animate and finishes after it. Otherwise finishes now.
    void run(const std::function<void()>& slide);
    // Final state, did-calls, cleanup; later calls do nothing.
    void finish();

private:
    ViewController* from_;
    ViewController* to_;
    bool animated_;
    bool endFrom_ = false;
    bool endTo_ = false;
    Appearance holder_;
    bool finished_ = false;
    std::vector<std::shared_ptr<ViewController>> keep_;
    std::function<void()> detach_;
    std::function<void()> finalState_;
    std::function<void()> cleanup_;
};

}  // namespace platform::ui
