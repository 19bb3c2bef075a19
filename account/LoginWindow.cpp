#include "account/LoginWindow.h"

#include "account/AccountShell.h"
#include "account/RegisterViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

Window* windowOf(View* view) {
    for (View* v = view; v; v = v->superview())
        if (auto* window = dynamic_cast<Window*>(v)) return window;
    return nullptr;
}

}  // namespace

Window* LoginWindow::open(AccountShell* shell) {
    auto* window = new Window(Screen::main().bounds());
    window->setWindowLevel(Window::kLevelNormal);
    // The screens of the window are clear and their forms scroll up while a field is edited,
    // uncovering the bottom of the screen (on a phone the keyboard fills it). The window itself
    // shows the forms' background picture, so nothing of the main window beneath shows through.
    const bool tall = Screen::main().isTall();
    auto* backdrop = window->makeSubview<ImageView>(Image::named(tall ? "RLBackground-os5.png" : "RLBackground.png"));
    backdrop->setFrame(window->bounds());
    backdrop->setBackgroundColor(Color::whiteColor());
    auto registration = std::make_shared<RegisterViewController>(shell);
    registration->setIsNeedCustomNavigation(true);
    auto navigation = std::make_shared<NavigationController>(registration);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    return window;
}

std::shared_ptr<RegisterViewController> LoginWindow::registerScreen(Window* window) {
    auto* navigation = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<RegisterViewController>(navigation->viewControllers().front());
}

void LoginWindow::close(ViewController& screen, AccountShell* shell) {
    NavigationController* navigation = screen.navigationController();
    ViewController* host = navigation ? static_cast<ViewController*>(navigation) : &screen;
    if (host->presentedViewController()) host->dismissViewController(false);
    if (Window* window = windowOf(host->view())) {
        window->setVisible(false);
        window->deleteLater();
    }
    if (shell)
        if (Window* main = shell->mainWindow()) main->makeKeyAndVisible();
}
