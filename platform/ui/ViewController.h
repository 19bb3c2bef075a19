#pragma once
// A screen's controller: it builds its view on first use (loadView, then viewDidLoad) and
// hears viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear when it is
// pushed, popped, switched to in a tab bar, or presented and dismissed. Controllers are held
// by shared_ptr: a navigation stack, a tab bar, a window or the presenting controller keeps
// its children. The controller owns its view until a superview takes it.
//
// Appearance order. Every change of what is on screen runs the same four steps:
//   old->viewWillDisappear, new->viewWillAppear, [the slide, 0.3 s when animated],
//   old->viewDidDisappear, new->viewDidAppear
// for push, pop, pop-to-root, setViewControllers, tab switch, present and dismiss (for a
// presentation "old" is the controller whose content the presented one covers, for a
// dismissal "new" is that controller again). A container hears a call first and then hands it
// to the child whose view it shows (a navigation stack's top, a tab bar's selected
// controller), so a child deep inside hears a tab switch or a window being shown. Changes made
// while a container is not on screen send no calls; its visible child hears them when the
// container appears.
#include "platform/ui/View.h"
#include "platform/ui/WidgetOwner.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class AppearanceTransition;
class ModalPresentation;
class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view on first use.
    View* view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    // Replaces the view (loadView does this); the controller owns it.
    void setView(View* view);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();

    // The nearest navigation stack / tab bar controller among the controller's ancestors.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    ViewController* parentViewController() const { return parent_; }
    // The controller that presented this one (or one of its ancestors); what this one (or its
    // nearest presenting ancestor) presents. A presentation belongs to the root-most ancestor
    // of the controller asked to present, whose content it covers.
    ViewController* presentingViewController() const;
    ViewController* presentedViewController() const;

    // Pushed controllers with this set hide the tab bar while they are on top.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
    // Whether the tab bar above this controller should be hidden now (a navigation stack
    // answers for its top controller).
    virtual bool wantsBottomBarHidden() const { return false; }

    // Covers the screen's application frame in this controller's window with the controller's
    // view (sliding up from the bottom over 0.3 s when animated), then calls completion. The
    // presenter keeps the presented controller until it is dismissed. Presenting while a
    // presentation is showing is refused with a warning.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Called on the presenter or the presented controller (or a child of either): dismisses
    // the presented one (sliding down when animated), releases it, then calls completion.
    void dismissViewController(bool animated, std::function<void()> completion = {});

    // Lifecycle hooks; the defaults do nothing but loadView, which makes a plain view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    Appearance appearance() const { return appearance_; }

    // For containers and windows: tell a controller its view is about to appear or disappear
    // (a repeated call in the same direction does nothing), then that it did.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool animated);
    // Brings the controller to appeared (or disappeared) with whichever of the two calls it
    // has not had yet.
    void completeAppearance(bool appearing, bool animated);
    void setParentViewController(ViewController* parent) { parent_ = parent; }

    // The children the controller holds, in order.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllers() const { return {}; }

    // Ends a running animated change of this controller (a push, a presentation) at once, its
    // did-calls and completion included; whoever changes what is on screen calls it first.
    virtual void finishRunningTransition();

protected:
    // The children whose views the container shows now; they hear the container's
    // appearance calls after the container itself.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return {}; }

private:
    friend class ModalPresentation;
    // The root-most ancestor: the one whose content a presentation covers.
    ViewController* presentationHost();

    WidgetOwner<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::unique_ptr<NavigationItem> navigationItem_;
    std::unique_ptr<TabBarItem> tabBarItem_;
    ViewController* parent_ = nullptr;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    std::shared_ptr<AppearanceTransition> modalTransition_;
    bool hidesBottomBar_ = false;
    Appearance appearance_ = Appearance::Disappeared;
};

}  // namespace platform::ui
