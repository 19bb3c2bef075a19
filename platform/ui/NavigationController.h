#pragma once
// A navigation stack: the top controller's view fills the space below the navigation bar;
// push slides the new one in from the right, pop slides the top out to the right (0.3 s with
// View::animate when animated, at once otherwise), with the appearance calls of
// ViewController.h. The stack keeps its controllers; a popped one is released on the run
// loop after its viewDidDisappear. A change asked for while an animated one runs ends the
// running one first; one asked for from a will-call of a change being set up runs right
// after that change has started.
#include "platform/ui/ContainerView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class AppearanceTransition;

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller, or nullptr when only the root is left (the root stays).
    std::shared_ptr<ViewController> popViewController(bool animated);
    // The popped controllers, bottom to top.
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);
    // Replaces the stack; the new top comes in as pushed (or popped, when it was in the stack).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The top controller, or what it presents.
    ViewController* visibleViewController() const;

    // The bar, made if need be; styling it does not load the stack's view (nor so the top
    // controller's), which waits until the stack is first shown.
    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    // Animated (and on screen), the bar slides up out of the view over 0.3 s, or back down.
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The bar's tint colour.
    void setTintColor(const Color& tint);

    bool wantsBottomBarHidden() const override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return stack_; }

    void loadView() override;
    void finishRunningTransition() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    enum class Direction { Push, Pop };
    void transition(std::shared_ptr<ViewController> from, Direction direction, bool animated,
                    std::vector<std::shared_ptr<ViewController>> removed);
    bool deferIfSettingUp(std::function<void()> change);
    void runDeferred();
    Rect contentFrame() const;
    void layout();
    void showTopItem();
    void popTop();
    void tellTabBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    // The view (owned as the controller's view) and its bar; null once Qt has deleted them.
    QPointer<ContainerView> container_;
    QPointer<NavigationBar> bar_;
    // The bar styled before the view was loaded: no parent yet, so it is owned here until
    // loadView places it in the view.
    std::unique_ptr<NavigationBar> barBeforeView_;
    std::weak_ptr<ViewController> watched_;  // whose item the bar follows
    bool barHidden_ = false;
    std::shared_ptr<AppearanceTransition> running_;
    bool settingUp_ = false;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace platform::ui
