#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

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
    if (visible && hidden()) order_ = Application::shared().nextOrder();
    View::setVisible(visible);
    Application::shared().restack();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setVisible(true);
}

void Window::makeKeyWindow() { Application::shared().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (root_ == controller) return;
    if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview().release();
    root_ = std::move(controller);
    if (!root_) return;
    View* view = root_->view();
    if (view->frame().isEmpty()) view->setFrame(Screen::main().applicationFrame());
    addSubview(view);
}

}  // namespace platform::ui
