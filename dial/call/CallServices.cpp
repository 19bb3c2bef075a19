/*
 * Holds the shared hooks the call screens call and finds the application's normal-level window.
 */
#include "dial/call/CallServices.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

CallServices& CallServices::shared() {
    static CallServices services;
    return services;
}

// Assigning a default instance empties every hook at once.
void CallServices::reset() { shared() = CallServices(); }

platform::ui::Window* CallServices::applicationWindow() {
    for (platform::ui::Window* window : platform::ui::Application::shared().windows()) {
        if (window->windowLevel() == platform::ui::Window::kLevelNormal) return window;
    }
    // Null when no window is at the normal level; restoreApplicationWindow then does nothing.
    return nullptr;
}

void CallServices::restoreApplicationWindow() {
    if (platform::ui::Window* window = applicationWindow()) window->makeKeyAndVisible();
}
