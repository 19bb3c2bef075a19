/*
 * Creates, releases and finds the call's windows: call-level windows cover the main screen's
 * bounds, and closing one always hands the keys back to the application's window, which is found
 * by scanning the application's windows for the normal level.
 */
#include "dial/call/CallWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace call_window {

platform::ui::Window* make() {
    auto* window = new platform::ui::Window(platform::ui::Screen::main().bounds());
    window->setWindowLevel(platform::ui::Window::kLevelCall);
    return window;
}

void releaseAndRestore(platform::ui::Window* window) {
    if (window) {
        window->setVisible(false);
        window->deleteLater();
    }
    // Runs even for a null window, so callers holding no window still get the application's window
    // back.
    restoreApplicationWindow();
}

platform::ui::Window* applicationWindow() {
    for (platform::ui::Window* window : platform::ui::Application::shared().windows()) {
        // The first match in the application's window order wins; with none, nullptr is returned
        // and restoreApplicationWindow does nothing.
        if (window->windowLevel() == platform::ui::Window::kLevelNormal) return window;
    }
    return nullptr;
}

void restoreApplicationWindow() {
    if (platform::ui::Window* window = applicationWindow()) window->makeKeyAndVisible();
}

}  // namespace call_window
