/*
 * Builds a controller's view on first use, finds its containers and presenters by walking the
 * parent chain, and hands presenting and dismissing to ModalPresentation. Appearance runs in two
 * phases: beginAppearance moves appearance_ to Appearing or Disappearing and sends the will-hook,
 * and endAppearance settles it at Appeared or Disappeared and sends the did-hook. Each phase then
 * reaches appearanceChildren, so a container always hears a call before the children whose views
 * it shows. A container or window calls beginAppearance first and endAppearance after;
 * completeAppearance runs both, and each skips itself when the state already matches.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/AppearanceTransition.h"
#include "platform/ui/ModalPresentation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace platform::ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // What this one presented goes with it; it must not point back at a dead presenter.
    if (presented_) presented_->presenting_ = nullptr;
    if (navigationItem_) navigationItem_->setChangeHandler({});
    if (tabBarItem_) tabBarItem_->setChangeHandler({});
}

View* ViewController::view() {
    // loadView may ask for the view it is building; it gets what is there so far.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // An overridden loadView that sets no view still leaves a plain view the size of the
        // application frame.
        if (!view_) setView(new View(Screen::main().applicationFrame()));
        loadingView_ = false;
        // viewDidLoad runs after the guard is cleared, so a view() call inside it returns the
        // finished view.
        viewDidLoad();
    }
    return view_.get();
}

void ViewController::setView(View* view) { view_.reset(view); }

void ViewController::loadView() { setView(new View(Screen::main().applicationFrame())); }

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    // The navigation item gets the same title, and this call creates that item if it does not
    // exist yet.
    navigationItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_unique<NavigationItem>();
    return *navigationItem_;
}

TabBarItem& ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_unique<TabBarItem>();
    return *tabBarItem_;
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller asking this gets an enclosing
    // stack, not itself.
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
    }
    return nullptr;
}

ViewController* ViewController::presentingViewController() const {
    // The search starts at this controller, so a child of a presented controller reports the
    // controller that presented its ancestor.
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presenting_) return c->presenting_;
    }
    return nullptr;
}

ViewController* ViewController::presentedViewController() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presented_) return c->presented_.get();
    }
    return nullptr;
}

ViewController* ViewController::presentationHost() {
    ViewController* host = this;
    while (host->parent_) host = host->parent_;
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    ModalPresentation::present(*this, std::move(controller), animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ModalPresentation::dismiss(*this, animated, std::move(completion));
}

void ViewController::finishRunningTransition() {
    // The shared_ptr copy keeps the transition alive while finish() runs, even if finish() clears
    // modalTransition_.
    if (auto transition = modalTransition_) transition->finish();
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    // A call in the direction already under way is dropped; for example, beginAppearance(true)
    // while Appeared does nothing, but while Disappearing it turns the controller back toward
    // appearing.
    const bool already = appearing
                             ? appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared
                             : appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared;
    if (already) return;
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    if (appearing) view();  // a view is loaded before it appears
    // The state is set before the hook, so a hook that starts the opposite change is seen by the
    // check below.
    appearance_ = target;
    appearing ? viewWillAppear(animated) : viewWillDisappear(animated);
    // A hook that changed the course (presented something from viewWillAppear) has told the
    // children already.
    if (appearance_ != target) return;
    for (const auto& child : appearanceChildren()) child->beginAppearance(appearing, animated);
}

void ViewController::endAppearance(bool animated) {
    // Without a preceding beginAppearance nothing happens; a settled controller stays as it is.
    if (appearance_ != Appearance::Appearing && appearance_ != Appearance::Disappearing) return;
    const bool appearing = appearance_ == Appearance::Appearing;
    const Appearance target = appearing ? Appearance::Appeared : Appearance::Disappeared;
    appearance_ = target;
    appearing ? viewDidAppear(animated) : viewDidDisappear(animated);
    if (appearance_ != target) return;
    // A child that changed while the container was on its way gets whichever call it lacks.
    for (const auto& child : appearanceChildren()) child->completeAppearance(appearing, animated);
}

void ViewController::completeAppearance(bool appearing, bool animated) {
    // Settled in the same direction, both calls return at once; from Disappearing,
    // completeAppearance(true) gives Appearing and then Appeared.
    beginAppearance(appearing, animated);
    endAppearance(animated);
}

}  // namespace platform::ui
