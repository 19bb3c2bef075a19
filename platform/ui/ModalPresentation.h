#pragma once
// Modal presentation for ViewController::presentViewController / dismissViewController.
// A presentation belongs to the root-most ancestor (the host) of the controller asked to
// present: the host keeps the presented controller and its content is what the presented
// view covers. The presented view covers the screen's application frame in the host's window
// (the key window when the host is in none), above everything in it; animated, it slides up
// from the bottom edge over 0.3 s, and a dismissal slides it down again. The completion runs
// after the slide and the did-calls.
#include <functional>
#include <memory>

namespace platform::ui {

class ViewController;
class Window;

class ModalPresentation {
public:
    static void present(ViewController& presenter, std::shared_ptr<ViewController> controller, bool animated,
                        std::function<void()> completion);
    static void dismiss(ViewController& asked, bool animated, std::function<void()> completion);

private:
    static Window* windowFor(ViewController& host);
};

}  // namespace platform::ui
