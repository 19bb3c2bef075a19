#pragma once
// The phone's on-screen keyboard as the screens see it: it comes up when a text input
// becomes first responder and goes down when none is, and the screens hear it through the
// notification centre, with the frame it will cover, so they can move their content out of
// its way. On this machine people type on the real keyboard; the on-screen one exists only
// in these notifications (216 points high at the bottom of the screen, moving for 0.25 s).
//
// userInfo of every notification:
//   kFrameBeginUserInfoKey, kFrameEndUserInfoKey: {"x", "y", "width", "height"} in screen points
//   kAnimationDurationUserInfoKey: 0.25
//   kAnimationCurveUserInfoKey: 0 (ease in and out)
// The will-notification is posted at once; the did-notification when the movement has ended,
// on the main run loop's clock.
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <functional>

namespace platform::ui {

class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
    static constexpr const char* kAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    // Where the keyboard is when up, and when down (just below the screen).
    static Rect shownFrame();
    static Rect hiddenFrame();
    static bool isVisible();

    // Reads a frame back from a notification's userInfo; an empty rect when absent.
    static Rect frameFromUserInfo(const Value& userInfo, const char* key = kFrameEndUserInfoKey);

    // Called by the text inputs. show() while up announces the keyboard again (another input
    // took it, the screens may move for that one); hide() while down does nothing.
    static void show();
    static void hide();
    // Down, with no notification and nothing pending (tests between cases).
    static void reset();

private:
    static void announce(const char* will, const char* did, const Rect& from, const Rect& to);
};

// Hears the keyboard coming up and going down (the will-notifications, with their userInfo)
// while it lives: a screen keeps one to move its content out of the keyboard's way.
class KeyboardWillObservers {
public:
    using Handler = std::function<void(const Value& userInfo)>;

    KeyboardWillObservers() = default;
    KeyboardWillObservers(Handler willShow, Handler willHide);

private:
    ScopedObserver show_;
    ScopedObserver hide_;
};

}  // namespace platform::ui
