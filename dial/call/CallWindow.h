#pragma once
// The windows of a call: the in-call screen, its contacts overlay and the area-code overlay
// each fill the screen (320 x 480, or 568 on the tall screen) in a window of their own above
// the application's window.
namespace platform::ui {
class Window;
}

namespace call_window {

// A new hidden full-screen window at the call level; the screen owns it.
platform::ui::Window* make();
// Hides the window and releases it on the run loop (a callback of one of its views may be
// running), then gives the application's window the keys again.
void releaseAndRestore(platform::ui::Window* window);

// The application's own window: the first window at the normal level.
platform::ui::Window* applicationWindow();
// Makes the application's window key and visible again after a call window.
void restoreApplicationWindow();

}  // namespace call_window
