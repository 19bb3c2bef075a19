#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarItem.h"

namespace platform::ui {

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

View* ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(new View(Screen::main().applicationFrame()));
        viewDidLoad();
    }
    return view_.get();
}

void ViewController::setView(View* view) { view_.reset(view); }

void ViewController::loadView() { setView(new View(Screen::main().applicationFrame())); }

void ViewController::setTitle(const std::string& title) {
    title_ = title;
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

NavigationController* ViewController::navigationController() const { return nullptr; }
TabBarController* ViewController::tabBarController() const { return nullptr; }

void ViewController::presentViewController(std::shared_ptr<ViewController>, bool, std::function<void()> completion) {
    if (completion) completion();
}

void ViewController::dismissViewController(bool, std::function<void()> completion) {
    if (completion) completion();
}

void ViewController::beginAppearance(bool appearing, bool animated) {
    if (appearing) {
        appearance_ = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearance(bool animated) {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    }
}

}  // namespace platform::ui
