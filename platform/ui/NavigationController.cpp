/*
 * Keeps a stack of controllers and shows the top one's view in a container, below a NavigationBar.
 * Push, pop, pop-to and replacement each finish any running transition, change stack_ and parents
 * at once, then call transition, which refreshes the bar, tells the tab bar and runs an
 * AppearanceTransition that slides the views sideways. Changes asked while that transition's begin
 * runs are queued in deferred_ and replayed in order afterwards. The bar can be fetched and styled
 * before the view loads; loadView takes that bar over.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppearanceTransition.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

#include <algorithm>

namespace platform::ui {

namespace {

constexpr const char* kNavigationLogTag = "Navigation";
constexpr const char* kBackTitle = "返回";

std::string backTitleFor(ViewController& below) {
    // The item's back title comes first, then the item's title, the controller's title, and last
    // the fixed default.
    const NavigationItem& item = below.navigationItem();
    if (!item.backTitle().empty()) return item.backTitle();
    if (!item.title().empty()) return item.title();
    if (!below.title().empty()) return below.title();
    return kBackTitle;
}

}  // namespace

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        // The root is parented here at once, so its parentViewController is this before any view
        // loads.
        root->setParentViewController(this);
        stack_.push_back(std::move(root));
    }
}

NavigationController::~NavigationController() {
    // A running slide ends now, so the controllers it moves hear their did-calls and forget us.
    if (auto running = running_) running->finish();
    if (container_) container_->setLayoutHandler({});
    if (bar_) bar_->setBackAction({});
    if (auto watched = watched_.lock()) watched->navigationItem().setChangeHandler({});
    for (const auto& controller : stack_) {
        if (controller->parentViewController() == this) controller->setParentViewController(nullptr);
    }
}

void NavigationController::loadView() {
    auto* container = new ContainerView(Screen::main().applicationFrame());
    container->setObjectName(QStringLiteral("navigation"));
    container_ = container;
    setView(container);
    const Rect barFrame{0, 0, container->frame().width(), NavigationBar::kHeight};
    // A bar made by navigationBar() before loading is adopted, keeping whatever was set on it.
    if (barBeforeView_) {
        bar_ = barBeforeView_.release();
        bar_->setFrame(barFrame);
        container->addSubview(bar_);
    } else {
        bar_ = container->makeSubview<NavigationBar>(barFrame);
    }
    bar_->setVisible(!barHidden_);
    bar_->setBackAction([this] { popViewController(true); });
    container->setLayoutHandler([this] { layout(); });
    // The top view goes below the bar so the bar draws over it.
    if (ViewController* top = topViewController()) container->insertSubviewBelow(top->view(), bar_);
    showTopItem();
    layout();
}

NavigationBar* NavigationController::navigationBar() {
    if (isViewLoaded()) return bar_;
    // Before loading, a bar is made lazily and held until loadView adopts it.
    if (!barBeforeView_) barBeforeView_ = std::make_unique<NavigationBar>();
    return barBeforeView_.get();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    // Without a bar only the flag changes; loadView applies it.
    if (!bar_) return;
    // Not animated, or not on screen: the bar and content jump to their places.
    if (!animated || appearance() != Appearance::Appeared) {
        bar_->setVisible(!hidden);
        layout();
        return;
    }
    // The bar slides up out of the view (or down into it) while the content follows.
    bar_->setVisible(true);
    View::animate(AppearanceTransition::kDuration, [this] { layout(); },
                  [bar = QPointer<NavigationBar>(bar_)](bool) {
                      // The latest layout says where the bar rests: above the view means hidden.
                      if (bar) bar->setVisible(bar->frame().y() >= 0);
                  });
}

void NavigationController::setTintColor(const Color& tint) { navigationBar()->setTintColor(tint); }

ViewController* NavigationController::visibleViewController() const {
    // A presented controller is what shows, ahead of the stack's top.
    if (ViewController* presented = presentedViewController()) return presented;
    return topViewController();
}

bool NavigationController::wantsBottomBarHidden() const {
    const ViewController* top = topViewController();
    return top && top->hidesBottomBarWhenPushed();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    // Only the top controller follows this controller's appearance.
    if (stack_.empty()) return {};
    return {stack_.back()};
}

void NavigationController::finishRunningTransition() {
    if (auto running = running_) running->finish();
    ViewController::finishRunningTransition();
}

Rect NavigationController::contentFrame() const {
    if (!container_) return {};
    const Rect bounds = container_->bounds();
    const double top = barHidden_ ? 0 : NavigationBar::kHeight;
    // Example: bounds 320 × 460 give (0, 44, 320, 416) with the bar, the full bounds without it.
    return {0, top, bounds.width(), std::max(0.0, bounds.height() - top)};
}

void NavigationController::layout() {
    if (!container_) return;
    // A hidden bar sits at y -44, just above the view; the top view is resized only while it is
    // directly in the container.
    if (bar_) bar_->setFrame({0, barHidden_ ? -NavigationBar::kHeight : 0, container_->frame().width(), NavigationBar::kHeight});
    ViewController* top = topViewController();
    if (top && top->isViewLoaded() && top->view()->superview() == container_) top->view()->setFrame(contentFrame());
}

void NavigationController::showTopItem() {
    ViewController* top = topViewController();
    auto watched = watched_.lock();
    // The change handler moves from the old top to the new one; watched_ is weak so a popped
    // controller is not kept alive by it.
    if (watched && watched.get() != top) watched->navigationItem().setChangeHandler({});
    watched_ = stack_.empty() ? std::weak_ptr<ViewController>() : std::weak_ptr<ViewController>(stack_.back());
    if (top) top->navigationItem().setChangeHandler([this] { showTopItem(); });
    if (!bar_) return;
    std::optional<std::string> back;
    // The back title is the controller just below the top's.
    if (stack_.size() > 1) back = backTitleFor(*stack_[stack_.size() - 2]);
    bar_->showItem(top ? &top->navigationItem() : nullptr, back);
}

void NavigationController::tellTabBar() {
    if (TabBarController* tab = tabBarController()) tab->updateTabBarVisibility();
}

bool NavigationController::deferIfSettingUp(std::function<void()> change) {
    if (!settingUp_) return false;
    deferred_.push_back(std::move(change));
    return true;
}

void NavigationController::runDeferred() {
    // Changes run in the order asked; one that itself transitions drains what was queued during
    // its own setup.
    while (!settingUp_ && !deferred_.empty()) {
        auto change = std::move(deferred_.front());
        deferred_.pop_front();
        change();
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) {
        Logger::shared().error(kNavigationLogTag, "push without a controller ignored");
        return;
    }
    // The captured shared_ptr keeps the controller until the queued push runs.
    if (deferIfSettingUp([this, controller, animated] { pushViewController(controller, animated); })) return;
    finishRunningTransition();
    // Rejects a controller with any parent, this controller, or one already stacked.
    if (controller->parentViewController() || controller.get() == this ||
        std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        Logger::shared().error(kNavigationLogTag, "push of a controller that already has a container ignored");
        return;
    }
    std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
    controller->setParentViewController(this);
    stack_.push_back(std::move(controller));
    transition(std::move(from), Direction::Push, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (deferIfSettingUp([this, animated] { popViewController(animated); })) return nullptr;
    finishRunningTransition();
    // The root is never popped; nullptr also comes back when the pop was queued.
    if (stack_.size() < 2) return nullptr;
    std::shared_ptr<ViewController> popped = stack_.back();
    stack_.pop_back();
    // The popped controller is passed as removed so it is unparented in the final state and kept
    // until cleanup.
    transition(popped, Direction::Pop, animated, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller,
                                                                                       bool animated) {
    if (deferIfSettingUp([this, controller, animated] { popToViewController(controller, animated); })) return {};
    finishRunningTransition();
    const auto it = std::find_if(stack_.begin(), stack_.end(), [controller](const auto& c) { return c.get() == controller; });
    if (it == stack_.end()) {
        Logger::shared().error(kNavigationLogTag, "pop to a controller that is not in the stack ignored");
        return {};
    }
    // Everything above the target, bottom up; empty when the target is already on top.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    if (removed.empty()) return {};
    std::shared_ptr<ViewController> from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(std::move(from), Direction::Pop, animated, removed);
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    if (deferIfSettingUp([this, controllers, animated] { setViewControllers(controllers, animated); })) return;
    finishRunningTransition();
    std::vector<std::shared_ptr<ViewController>> next;
    for (auto& controller : controllers) {
        // A controller parented here already is kept; one parented elsewhere is left out.
        const bool taken = controller && controller->parentViewController() && controller->parentViewController() != this;
        if (!controller || taken || controller.get() == this || std::find(next.begin(), next.end(), controller) != next.end()) {
            Logger::shared().error(kNavigationLogTag, "setViewControllers: a missing, repeated or contained controller left out");
            continue;
        }
        next.push_back(std::move(controller));
    }
    std::vector<std::shared_ptr<ViewController>> removed;
    for (const auto& old : stack_) {
        if (std::find(next.begin(), next.end(), old) == next.end()) removed.push_back(old);
    }
    std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
    // Pop when the new top was already stacked, else Push: [A, B, C] to [A, B] pops, [A] to [A, D]
    // pushes.
    const bool wasInStack = !next.empty() && std::find(stack_.begin(), stack_.end(), next.back()) != stack_.end();
    for (const auto& controller : next) controller->setParentViewController(this);
    stack_ = std::move(next);
    transition(std::move(from), wasInStack ? Direction::Pop : Direction::Push, animated, std::move(removed));
}

void NavigationController::transition(std::shared_ptr<ViewController> from, Direction direction, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
    std::shared_ptr<ViewController> to = stack_.empty() ? nullptr : stack_.back();
    showTopItem();
    // A top that hides the tab bar resizes this stack before anything slides.
    tellTabBar();

    // A slide needs animation, a loaded container, two ends and a real change of top.
    const bool slide = animated && container_ && from && to && from != to;
    auto change = std::make_shared<AppearanceTransition>(appearance(), from.get(), to.get(), slide);
    change->keepAlive(from);
    change->keepAlive(to);
    for (const auto& controller : removed) change->keepAlive(controller);
    running_ = change;
    change->setDetach([this, raw = change.get()] {
        if (running_.get() == raw) running_.reset();
    });

    const Rect content = contentFrame();
    // Example: width 320, a push starts the new view at x 320 and moves the old one to x -320; a
    // pop does the reverse.
    const double offset = direction == Direction::Push ? content.width() : -content.width();
    QPointer<View> toView;
    QPointer<View> fromView;
    if (container_ && to) {
        toView = to->view();
        // Asking for the view here loads it if needed; it goes below the bar.
        if (toView->superview() != container_) container_->insertSubviewBelow(toView, bar_);
        toView->setFrame(change->animated() ? content.offset(offset, 0) : content);
    }
    if (container_ && from && from != to && from->isViewLoaded()) fromView = from->view();

    change->setFinalState([this, toView, fromView, removed] {
        // The final state rereads contentFrame, which the tab bar update may have changed.
        if (toView) toView->setFrame(contentFrame());
        if (fromView && fromView != toView && fromView->superview() == container_) {
            (void)fromView->removeFromSuperview().release();  // its controller still owns it
        }
        // Gone from the stack: no navigation controller by the time they hear didDisappear.
        for (const auto& controller : removed) {
            // A removed controller that is back in the stack by then keeps this parent.
            const bool back = std::find(stack_.begin(), stack_.end(), controller) != stack_.end();
            if (!back && controller->parentViewController() == this) controller->setParentViewController(nullptr);
        }
    });
    change->setCleanup([removed] {
        // Released on the run loop: a controller may have popped itself from its own action.
        if (!removed.empty()) RunLoop::main().post([keep = removed] {});
    });

    // Stack changes asked while begin runs are queued rather than run inside it.
    settingUp_ = true;
    change->begin();
    settingUp_ = false;
    change->run([toView, fromView, content, offset] {
        if (toView) toView->setFrame(content);
        if (fromView) fromView->setFrame(content.offset(-offset, 0));
    });
    // Each replayed change first finishes this transition.
    runDeferred();
}

}  // namespace platform::ui
