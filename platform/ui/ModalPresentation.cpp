/*
 * Presents a controller modally over its host's window and dismisses it again, linking the host's
 * presented_ and the controller's presenting_ and animating through an AppearanceTransition.
 * present adds the presented view to the window and moves it from below the window to its resting
 * frame; dismiss collects every controller presented in turn, takes all but the topmost out at
 * once and slides the topmost down. Both first finish any transition running on the host. The
 * transition is kept in host->modalTransition_, and its detach handler clears that slot only while
 * it still holds that same transition.
 */
#include "platform/ui/ModalPresentation.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppearanceTransition.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <vector>

namespace platform::ui {

namespace {

constexpr const char* kModalPresentationLogTag = "Presentation";
using Appearance = ViewController::Appearance;

// A controller that is appearing counts as shown: what it presents from its viewWillAppear
// takes its place at once and hears its did-call after the slide.
Appearance holderState(const ViewController& shown) {
    const Appearance a = shown.appearance();
    // Appearing maps to Appeared; every other state, Disappearing included, maps to Disappeared.
    return a == Appearance::Appeared || a == Appearance::Appearing ? Appearance::Appeared : Appearance::Disappeared;
}

// Where the presented view rests: the application frame, in the window's coordinates.
Rect restingFrame(const Window& window) {
    // The application frame is in screen coordinates, so subtracting the window's origin gives it
    // in the window's: a window at (0, 20) with an application frame at y 20 gives a resting y of
    // 0.
    const Rect app = Screen::main().applicationFrame();
    return app.offset(-window.frame().x(), -window.frame().y());
}

Rect belowFrame(const Window& window, const Rect& resting) {
    // The offset puts the frame's top exactly on the window's bottom edge: window height 480,
    // resting y 20, offset 460, new y 480.
    return resting.offset(0, window.frame().height() - resting.y());
}

}  // namespace

Window* ModalPresentation::windowFor(ViewController& host) {
    // Walks up from the host's view to the first Window; an unloaded view or a view outside any
    // window falls back to the key window, which may be null.
    if (host.isViewLoaded()) {
        for (View* v = host.view(); v; v = v->superview()) {
            if (auto* window = dynamic_cast<Window*>(v)) return window;
        }
    }
    return Application::shared().keyWindow();
}

void ModalPresentation::present(ViewController& presenter, std::shared_ptr<ViewController> controller, bool animated,
                                std::function<void()> completion) {
    ViewController* host = presenter.presentationHost();
    // Finishing first means presented_ and the view tree reflect a settled state before the checks
    // below read them.
    host->finishRunningTransition();
    if (!controller) {
        Logger::shared().error(kModalPresentationLogTag, "present without a controller ignored");
        return;
    }
    if (host->presented_) {
        Logger::shared().warning(kModalPresentationLogTag, "present while a presented controller is showing ignored");
        return;
    }
    // Rejects a controller held in a container, one that is already presenting, or the host
    // itself.
    if (controller->parentViewController() || controller->presenting_ || controller.get() == host) {
        Logger::shared().error(kModalPresentationLogTag, "present of a controller that is already shown ignored");
        return;
    }
    Window* window = windowFor(*host);
    if (!window) {
        Logger::shared().error(kModalPresentationLogTag, "present with no window to show it in ignored");
        return;
    }
    // Both links are set before anything moves, so a dismiss asked of either side finds this pair.
    host->presented_ = controller;
    controller->presenting_ = host;

    const Rect resting = restingFrame(*window);
    auto change = std::make_shared<AppearanceTransition>(holderState(*host), host, controller.get(), animated);
    change->keepAlive(controller);
    host->modalTransition_ = change;
    // The detach check keeps an older transition from clearing a newer one stored after it.
    change->setDetach([host, raw = change.get()] {
        if (host->modalTransition_.get() == raw) host->modalTransition_.reset();
    });

    QPointer<View> view = controller->view();
    window->addSubview(view);
    // Without animation the view starts at rest; the final state and the animation both end at the
    // resting frame, and the QPointer checks skip a view destroyed meanwhile.
    view->setFrame(change->animated() ? belowFrame(*window, resting) : resting);
    change->setFinalState([view, resting] {
        if (view) view->setFrame(resting);
    });
    change->setCleanup(std::move(completion));
    change->begin();
    change->run([view, resting] {
        if (view) view->setFrame(resting);
    });
}

void ModalPresentation::dismiss(ViewController& asked, bool animated, std::function<void()> completion) {
    ViewController* host = asked.presentationHost();
    // Asked of the presented controller (or a child of it): its presenter dismisses it.
    if (!host->presented_ && host->presenting_) host = host->presenting_;
    host->finishRunningTransition();
    if (!host->presented_) {
        if (completion) completion();
        return;
    }
    std::shared_ptr<ViewController> presented = host->presented_;
    // Everything the presented one presented in turn goes with it; only the topmost slides.
    std::vector<std::shared_ptr<ViewController>> chain{presented};
    while (chain.back()->presented_) chain.push_back(chain.back()->presented_);
    ViewController* top = chain.back().get();
    top->finishRunningTransition();

    QPointer<View> topView = top->isViewLoaded() ? top->view() : nullptr;
    // The slide needs the top view to sit directly in a Window; otherwise the change is not
    // animated and below stays an empty rect.
    Window* window = topView ? dynamic_cast<Window*>(topView->parentWidget()) : nullptr;
    auto change = std::make_shared<AppearanceTransition>(holderState(*top), top, host, animated && window);
    for (const auto& c : chain) change->keepAlive(c);
    host->modalTransition_ = change;
    change->setDetach([host, raw = change.get()] {
        if (host->modalTransition_.get() == raw) host->modalTransition_.reset();
    });

    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (chain[i]->isViewLoaded() && chain[i]->view()->superview()) (void)chain[i]->view()->removeFromSuperview().release();
    }
    // The final state removes the top view and clears every link of the chain and the host's
    // presented_.
    change->setFinalState([topView, chain, host] {
        if (topView && topView->superview()) (void)topView->removeFromSuperview().release();
        // Unlinked before the did-calls: by then nothing is presented.
        for (const auto& c : chain) {
            c->presenting_ = nullptr;
            c->presented_.reset();
        }
        host->presented_.reset();
    });
    change->setCleanup([chain, done = std::move(completion)] {
        // Released on the run loop: the presented controller may have dismissed itself.
        RunLoop::main().post([keep = chain] {});
        if (done) done();
    });
    change->begin();
    const Rect below = window ? belowFrame(*window, topView->frame()) : Rect{};
    change->run([topView, below] {
        if (topView) topView->setFrame(below);
    });
}

}  // namespace platform::ui
