#pragma once
// Where the two loops meet. The screens run on Qt's event loop; posted work and timers of the
// code below the screens run on our main RunLoop. The bridge makes Qt's loop drive ours: the
// RunLoop's wake handler (called on post, schedule and manual clock moves, from any thread)
// queues one call into the Qt thread that runs everything pending, and a single-shot QTimer
// sleeps until the next timer deadline of the system clock. So timers, delegate callbacks and
// screens share the one main thread, and a test that moves a ManualClock sees due timers run
// as soon as it lets Qt process events.
#include <memory>

class QApplication;

namespace platform::ui {

class MainLoopBridge {
public:
    // Joins RunLoop::main() to the Qt application's loop; call again after RunLoop::resetMain.
    static void install();
    static void uninstall();
    // Runs pending work of both loops until neither has any left (bounded), for tests and
    // headless runs that do not sit in QApplication::exec().
    static void drain();
};

// The Qt application for the life of main() (the program's or a test program's): offscreen
// when no display is set, the web engine's sandbox off when running as root, our main run
// loop joined to Qt's. Its end closes every window before Qt goes.
class QtApplicationScope {
public:
    QtApplicationScope(int& argc, char** argv);
    ~QtApplicationScope();
    QtApplicationScope(const QtApplicationScope&) = delete;
    QtApplicationScope& operator=(const QtApplicationScope&) = delete;

private:
    std::unique_ptr<QApplication> app_;
};

}  // namespace platform::ui
