/*
 * Owns the tab controllers and the selected index, builds a container view holding a content view
 * and a TabBar, and keeps the bar and the selected child's view laid out. Selecting goes through
 * select, which runs an AppearanceTransition whose final state swaps the view in the content.
 * While that transition's begin runs, settingUp_ is set and calls to setViewControllers or
 * setSelectedIndex are queued in deferred_, then replayed in order by runDeferred. While a child
 * is a tab, its tab bar item's change handler refreshes the bar.
 */
#include "platform/ui/TabBarController.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AppearanceTransition.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"

#include <algorithm>

namespace platform::ui {

namespace {
constexpr const char* kTabBarLogTag = "TabBar";
}  // namespace

TabBarController::~TabBarController() {
    // The handlers capture this, so they are cleared before it goes; a child still naming this as
    // parent is detached.
    watchItems(false);
    if (container_) container_->setLayoutHandler({});
    if (content_) content_->setLayoutHandler({});
    if (bar_) bar_->setSelectionHandler({});
    for (const auto& controller : controllers_) {
        if (controller->parentViewController() == this) controller->setParentViewController(nullptr);
    }
}

void TabBarController::loadView() {
    auto* container = new ContainerView(Screen::main().applicationFrame());
    container->setObjectName(QStringLiteral("tabbarcontroller"));
    container_ = container;
    setView(container);
    content_ = container->makeSubview<ContainerView>();
    content_->setObjectName(QStringLiteral("tabbarcontroller.content"));
    bar_ = container->makeSubview<TabBar>();
    // A tap goes through setSelectedIndex, so it is queued during a transition's setup and ignored
    // when out of range or already selected.
    bar_->setSelectionHandler([this](int index) { setSelectedIndex(index); });
    container->setLayoutHandler([this] { layout(); });
    content_->setLayoutHandler([this] { layoutContent(); });
    // setViewControllers before loading had no bar to fill, so the items are read here.
    refreshItems();
    // No transition here: the selected view is placed directly.
    if (ViewController* selected = selectedViewController()) content_->addSubview(selected->view());
    layout();
}

TabBar* TabBarController::tabBar() {
    // Calling view() makes loadView run first when needed, so bar_ is built before it is returned.
    view();
    return bar_;
}

View* TabBarController::contentView() {
    view();
    return content_;
}

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)].get() : nullptr;
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    // Only the selected child takes part in appearance calls.
    if (selected_ < 0) return {};
    return {controllers_[static_cast<std::size_t>(selected_)]};
}

void TabBarController::setTabBarHidden(bool hidden) {
    tabBarHidden_ = hidden;
    layout();
}

void TabBarController::updateTabBarVisibility() { layout(); }

void TabBarController::layout() {
    if (!container_ || !content_ || !bar_) return;
    const Rect bounds = container_->bounds();
    const ViewController* selected = selectedViewController();
    // Example: with setTabBarHidden(false) but a selected child that wants the bottom bar hidden,
    // the bar hides and the content takes the full height.
    const bool hidden = tabBarHidden_ || (selected && selected->wantsBottomBarHidden());
    bar_->setVisible(!hidden);
    // Framed at the bottom even while hidden, so showing it again needs only visibility.
    bar_->setFrame({0, bounds.height() - kTabBarHeight, bounds.width(), kTabBarHeight});
    content_->setFrame(contentFrame(bounds, hidden));
    layoutContent();
}

Rect TabBarController::contentFrame(const Rect& bounds, bool barHidden) const {
    return {0, 0, bounds.width(), barHidden ? bounds.height() : bounds.height() - kTabBarHeight};
}

void TabBarController::layoutContent() {
    ViewController* selected = selectedViewController();
    // The child's view is sized only once it sits in content_; before the transition's final state
    // adds it, it is left alone.
    if (content_ && selected && selected->isViewLoaded() && selected->view()->superview() == content_) {
        selected->view()->setFrame(content_->bounds());
    }
}

void TabBarController::watchItems(bool watch) {
    for (const auto& controller : controllers_) {
        if (watch) {
            controller->tabBarItem().setChangeHandler([this] { refreshItems(); });
        } else {
            controller->tabBarItem().setChangeHandler({});
        }
    }
}

void TabBarController::refreshItems() {
    if (!bar_) return;
    // A different count means buttons must be added or removed; otherwise each button reloads its
    // item in place.
    if (bar_->count() != static_cast<int>(controllers_.size())) {
        std::vector<const TabBarItem*> items;
        for (const auto& controller : controllers_) items.push_back(&controller->tabBarItem());
        bar_->setItems(items);
    } else {
        for (std::size_t i = 0; i < controllers_.size(); ++i) bar_->updateItem(static_cast<int>(i), controllers_[i]->tabBarItem());
    }
    bar_->setSelectedIndex(selected_);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    if (settingUp_) {
        // The list is captured by value and set again in full once the running setup ends.
        deferred_.push_back([this, controllers] { setViewControllers(controllers); });
        return;
    }
    std::vector<std::shared_ptr<ViewController>> next;
    for (auto& controller : controllers) {
        // A null controller, one parented to another controller, this controller itself or a
        // repeat is left out with an error; the rest keep their order.
        const bool taken = controller && controller->parentViewController() && controller->parentViewController() != this;
        if (!controller || taken || controller.get() == this || std::find(next.begin(), next.end(), controller) != next.end()) {
            Logger::shared().error(kTabBarLogTag, "setViewControllers: a missing, repeated or contained controller left out");
            continue;
        }
        next.push_back(std::move(controller));
    }
    watchItems(false);
    std::vector<std::shared_ptr<ViewController>> removed;
    for (const auto& old : controllers_) {
        if (std::find(next.begin(), next.end(), old) == next.end()) removed.push_back(old);
    }
    // Example: tabs A, B, C with B selected and new tabs C, B keep B at index 1; new tabs C, D
    // select index 0 (C) through a transition from B; an empty list gives -1.
    std::shared_ptr<ViewController> before = selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)] : nullptr;
    const auto kept = std::find(next.begin(), next.end(), before);
    const int index = before && kept != next.end() ? static_cast<int>(kept - next.begin()) : (next.empty() ? -1 : 0);
    controllers_ = std::move(next);
    for (const auto& controller : controllers_) controller->setParentViewController(this);
    watchItems(true);
    if (bar_) {
        std::vector<const TabBarItem*> items;
        for (const auto& controller : controllers_) items.push_back(&controller->tabBarItem());
        bar_->setItems(items);
    }
    // The old selection is still a tab, so only the index moves and no appearance transition runs.
    if (before && kept != controllers_.end()) {
        selected_ = index;
        if (bar_) bar_->setSelectedIndex(index);
    } else {
        // Otherwise the old selection left or there was none: a transition from it to index, which
        // is -1 for an empty list.
        select(before, index);
    }
    // Only links still pointing here are cleared, so a removed child already given to another
    // parent keeps it.
    for (const auto& r : removed) {
        if (r->parentViewController() == this) r->setParentViewController(nullptr);
    }
    // Released on the run loop: a tab may have replaced the tabs from its own action.
    if (!removed.empty()) RunLoop::main().post([keep = std::move(removed)] {});
    layout();
    // Replays the calls queued while the transition began.
    runDeferred();
}

void TabBarController::setSelectedViewController(ViewController* controller) {
    // Matched by address, so a null or foreign controller is logged and ignored.
    const auto it = std::find_if(controllers_.begin(), controllers_.end(), [controller](const auto& c) { return c.get() == controller; });
    if (it == controllers_.end()) {
        Logger::shared().error(kTabBarLogTag, "select a controller that is not a tab ignored");
        return;
    }
    setSelectedIndex(static_cast<int>(it - controllers_.begin()));
}

void TabBarController::setSelectedIndex(int index) {
    if (settingUp_) {
        deferred_.push_back([this, index] { setSelectedIndex(index); });
        return;
    }
    if (index < 0 || index >= static_cast<int>(controllers_.size())) {
        Logger::shared().error(kTabBarLogTag, "select a tab index out of range ignored: " + std::to_string(index));
        return;
    }
    // The same tab again runs no transition and replays nothing.
    if (index == selected_) return;
    select(selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)] : nullptr, index);
    runDeferred();
}

void TabBarController::runDeferred() {
    // Each queued call runs in order, and any it queues is drained in the same loop.
    while (!settingUp_ && !deferred_.empty()) {
        auto change = std::move(deferred_.front());
        deferred_.pop_front();
        change();
    }
}

void TabBarController::select(std::shared_ptr<ViewController> from, int index) {
    std::shared_ptr<ViewController> to = index >= 0 ? controllers_[static_cast<std::size_t>(index)] : nullptr;
    // A push still sliding in the tab that goes ends first; the new tab's view is built before
    // anyone hears of the switch, as a pushed controller's is.
    if (from) from->finishRunningTransition();
    // The new tab's view is loaded before the selection changes, so the transition and the final
    // state find it.
    if (content_ && to) to->view();
    selected_ = index;
    if (bar_) bar_->setSelectedIndex(index);

    auto change = std::make_shared<AppearanceTransition>(appearance(), from.get(), to.get(), false);
    change->keepAlive(from);
    change->keepAlive(to);
    // A QPointer, so a view destroyed before the final state runs reads as null and is left alone.
    QPointer<View> fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    change->setFinalState([this, fromView, to] {
        // The old view leaves only while it is still in content_ and is not also the new tab's
        // view.
        if (fromView && fromView->superview() == content_ && !(to && to->isViewLoaded() && to->view() == fromView)) {
            (void)fromView->removeFromSuperview().release();  // its controller still owns it
        }
        // The new view goes in only if to is still the selected tab when the final state runs.
        if (content_ && to && to.get() == selectedViewController()) {
            content_->addSubview(to->view());
            layout();
        }
    });
    // Calls made from the appearance calls during begin are queued instead of entering select
    // again.
    settingUp_ = true;
    change->begin();
    settingUp_ = false;
    change->run({});
}

}  // namespace platform::ui
