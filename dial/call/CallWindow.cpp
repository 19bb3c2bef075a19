#include "dial/call/CallWindow.h"

#include "dial/call/CallServices.h"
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
    CallServices::restoreApplicationWindow();
}

}  // namespace call_window
