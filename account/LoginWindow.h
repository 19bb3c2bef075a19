#pragma once
// The login window: a window of its own over the main window, whose navigation stack (bar
// hidden) has the registration screen at its root. The shell opens it; the login or e-mail
// registration that succeeds closes it.
#include <memory>

namespace platform::ui {
class ViewController;
class Window;
}  // namespace platform::ui

class AccountShell;
class RegisterViewController;

class LoginWindow {
public:
    // Makes the window (the screen's size, normal level, covering the main window beneath
    // wholly) with a new registration screen at the root of its stack, and makes it key and
    // visible. The screen owns the window; its screens report the login to `shell` (none:
    // that part is skipped).
    static platform::ui::Window* open(AccountShell* shell);
    // The registration screen at the root of the window's stack.
    static std::shared_ptr<RegisterViewController> registerScreen(platform::ui::Window* window);
    // Closes the window that holds `screen`: whatever is presented over its stack goes, the
    // window is hidden and released on the run loop (never inside the caller's callback),
    // and the shell's main window (when there is a shell) becomes key and visible.
    static void close(platform::ui::ViewController& screen, AccountShell* shell);

    LoginWindow() = delete;
};
