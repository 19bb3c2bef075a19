#pragma once
// A screen's controller: it builds its view on first use (loadView, then viewDidLoad) and
// hears viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear when it is
// pushed, popped, switched to in a tab bar, or presented and dismissed. Controllers are held
// by shared_ptr: a navigation stack, a tab bar, a window or the presenting controller keeps
// its children. The controller owns its view until a superview takes it.
#include "platform/ui/View.h"
#include "platform/ui/WidgetOwner.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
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

    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    ViewController* parentViewController() const { return parent_; }
    ViewController* presentingViewController() const { return presenting_; }
    ViewController* presentedViewController() const { return presented_.get(); }

    // Pushed controllers with this set hide the tab bar while they are on top.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }

    // Covers the screen with the controller's view (sliding up when animated), then calls
    // completion. The presenter keeps the presented controller until it is dismissed.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Called on the presenter or the presented controller: dismisses the presented one.
    void dismissViewController(bool animated, std::function<void()> completion = {});

    // Lifecycle hooks; the defaults do nothing but loadView, which makes a plain view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    // For containers: tell a child its view is about to / did appear or disappear.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool animated);
    void setParentViewController(ViewController* parent) { parent_ = parent; }

private:
    WidgetOwner<View> view_;
    std::string title_;
    std::unique_ptr<NavigationItem> navigationItem_;
    std::unique_ptr<TabBarItem> tabBarItem_;
    ViewController* parent_ = nullptr;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    bool hidesBottomBar_ = false;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance_ = Appearance::Disappeared;
};

}  // namespace platform::ui
