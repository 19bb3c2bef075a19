#pragma once
// A tab bar controller: the selected controller's view fills the content above the 49-point
// tab bar at the bottom of the controller's view; tapping an item selects its controller
// (at once, with the appearance calls of ViewController.h). The bar is hidden, and the
// content fills its space, while setTabBarHidden(true) is in force or while the selected
// child asks for it (a navigation stack whose top hides the bottom bar when pushed). A
// custom tab shell hides the bar and selects by index itself; the content is the view at
// y = 0 unless the shell places it (contentFrame), the bar a TabBar subview.
#include "platform/ui/ContainerView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class TabBarController : public ViewController {
public:
    static constexpr double kTabBarHeight = TabBar::kHeight;

    TabBarController() = default;
    ~TabBarController() override;

    // Keeps the selected controller when it stays, otherwise selects index 0.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return controllers_; }

    // -1 when there are no controllers.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);

    TabBar* tabBar();
    // The view the selected controller's view fills.
    View* contentView();
    bool isTabBarHidden() const { return tabBarHidden_; }
    void setTabBarHidden(bool hidden);
    // Lays the bar and the content out again (a child's wish about the bar changed).
    void updateTabBarVisibility();

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;
    // Where the content goes in the controller's view of that size, with the bar hidden or not;
    // every layout (a push or pop that asks about the bar included) puts it there. A shell
    // with a bar of its own says where its content goes.
    virtual Rect contentFrame(const Rect& bounds, bool barHidden) const;

private:
    void select(std::shared_ptr<ViewController> from, int index);
    void runDeferred();
    void layout();
    void layoutContent();
    void refreshItems();
    void watchItems(bool watch);

    std::vector<std::shared_ptr<ViewController>> controllers_;
    int selected_ = -1;
    bool tabBarHidden_ = false;
    QPointer<ContainerView> container_;
    QPointer<ContainerView> content_;
    QPointer<TabBar> bar_;
    bool settingUp_ = false;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace platform::ui
