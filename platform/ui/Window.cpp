#include "platform/ui/Window.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {

// The controller whose view is on top in the window: the root, or what it presents.
ViewController* shownController(ViewController* root) {
    while (root && root->presentedViewController()) root = root->presentedViewController();
    return root;
}

}  // namespace

Window::Window(std::optional<Rect> frame) : View(frame.value_or(Screen::main().bounds())) {
    QWidget::setVisible(false);
    View::setVisible(false);
    Application::shared().addWindow(this);
}

Window::~Window() { Application::shared().removeWindow(this); }

void Window::setWindowLevel(double level) {
    level_ = level;
    Application::shared().restack();
}

void Window::setVisible(bool visible) {
    const bool changes = visible == hidden();
    if (visible && hidden()) order_ = Application::shared().nextOrder();
    View::setVisible(visible);
    Application::shared().restack();
    // The root (or what covers it) appears and disappears with the window.
    if (changes && root_) {
        ViewController* shown = shownController(root_.get());
        shown->finishRunningTransition();
        shown->completeAppearance(visible, false);
    }
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setVisible(true);
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ == controller) return;
    // On a visible window the old root goes and the new one comes with the usual calls:
    // old will-disappear, new will-appear, old did-disappear, new did-appear.
    const bool shown = !hidden();
    // Built before anyone hears of the change, as a pushed controller's view is.
    if (controller) controller->view();
    std::shared_ptr<ViewController> old = std::move(root_);
    ViewController* leaving = shown ? shownController(old.get()) : nullptr;
    if (leaving) {
        leaving->finishRunningTransition();
        leaving->beginAppearance(false, false);
    }
    if (old && old->isViewLoaded()) (void)old->view()->removeFromSuperview().release();
    root_ = std::move(controller);
    ViewController* coming = nullptr;
    if (root_) {
        View* view = root_->view();
        if (view->frame().isEmpty()) view->setFrame(Screen::main().applicationFrame());
        addSubview(view);
        coming = shown ? shownController(root_.get()) : nullptr;
        if (coming) coming->beginAppearance(true, false);
    }
    if (leaving) leaving->endAppearance(false);
    if (coming) coming->completeAppearance(true, false);
    // Released on the run loop: the old root may have replaced itself from its own action.
    if (old) RunLoop::main().post([keep = std::move(old)] {});
}

}  // namespace platform::ui
