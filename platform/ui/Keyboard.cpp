/*
 * Keeps one keyboard state for the whole process and turns each show or hide into a
 * will-notification posted at once and a did-notification scheduled on the main run loop after the
 * animation duration. announce builds the userInfo with both frames, records the pending
 * did-notification with the loop and clock it was scheduled on, and arms the timer. flushPending
 * is called both by that timer and at the start of the next announce, and either posts the pending
 * notification or drops it. reset clears the state without posting.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <string>

namespace platform::ui {

namespace {

struct SharedKeyboardState {
    bool visible = false;
    // The did-notification of the movement under way.
    TimerHandle pendingTimer;
    std::string pendingName;
    Value pendingInfo;
    // The loop and clock the timer runs on: a test that starts a fresh main loop drops the
    // movement of the test before, which must not be announced in the new one.
    RunLoop* loop = nullptr;
    std::weak_ptr<Clock> clock;
};

SharedKeyboardState& keyboardState() {
    static SharedKeyboardState s;
    return s;
}

Value frameValue(const Rect& r) {
    Value v;
    v.set("x", r.x());
    v.set("y", r.y());
    v.set("width", r.width());
    v.set("height", r.height());
    return v;
}

// A movement that starts while the last one is still under way ends that one first, so every
// will-notification is followed by its did-notification, in order.
void flushPending() {
    auto& s = keyboardState();
    if (!s.pendingTimer) return;
    s.pendingTimer->invalidate();
    s.pendingTimer.reset();
    // The pending notification is posted only while the main loop and its clock are still the ones
    // the timer was scheduled on; otherwise it is dropped without a word.
    const bool sameLoop = s.loop == &RunLoop::main() && s.clock.lock() == RunLoop::main().clock();
    if (!sameLoop) return;
    // Moved into locals before posting, because an observer may call show or hide, which writes
    // new pending fields.
    const std::string name = std::move(s.pendingName);
    const Value info = std::move(s.pendingInfo);
    NotificationCenter::defaultCenter().post(name, info);
}

}  // namespace

Rect Keyboard::shownFrame() {
    const Rect screen = Screen::main().bounds();
    return {0, screen.height() - kHeight, screen.width(), kHeight};
}

Rect Keyboard::hiddenFrame() {
    const Rect screen = Screen::main().bounds();
    return {0, screen.height(), screen.width(), kHeight};
}

bool Keyboard::isVisible() { return keyboardState().visible; }

Rect Keyboard::frameFromUserInfo(const Value& userInfo, const char* key) {
    const Value& f = userInfo[key];
    if (!f.isDictionary()) return {};
    return {f["x"].asDouble(), f["y"].asDouble(), f["width"].asDouble(), f["height"].asDouble()};
}

void Keyboard::show() {
    const bool wasVisible = keyboardState().visible;
    keyboardState().visible = true;
    // With a 480-point-high screen, coming up goes from y 480 (hidden) to y 264 (480 − 216); shown
    // again while already up, both frames are the shown one at y 264.
    announce(kWillShowNotification, kDidShowNotification, wasVisible ? shownFrame() : hiddenFrame(),
             shownFrame());
}

void Keyboard::hide() {
    if (!keyboardState().visible) return;
    keyboardState().visible = false;
    announce(kWillHideNotification, kDidHideNotification, shownFrame(), hiddenFrame());
}

void Keyboard::reset() {
    auto& s = keyboardState();
    if (s.pendingTimer) s.pendingTimer->invalidate();
    // The timer is invalidated before the state is replaced, so the movement under way never posts
    // its did-notification.
    s = SharedKeyboardState{};
}

void Keyboard::announce(const char* will, const char* did, const Rect& from, const Rect& to) {
    flushPending();
    Value info;
    info.set(kFrameBeginUserInfoKey, frameValue(from));
    info.set(kFrameEndUserInfoKey, frameValue(to));
    info.set(kAnimationDurationUserInfoKey, kAnimationDuration);
    info.set(kAnimationCurveUserInfoKey, 0);
    auto& s = keyboardState();
    s.pendingName = did;
    s.pendingInfo = info;
    s.loop = &RunLoop::main();
    s.clock = RunLoop::main().clock();
    // 0.25 s becomes a 250 ms timer; when it fires, flushPending posts the did-notification
    // recorded just above.
    s.pendingTimer = RunLoop::main().schedule(
        std::chrono::milliseconds(static_cast<int>(kAnimationDuration * 1000)), [] { flushPending(); });
    NotificationCenter::defaultCenter().post(will, info);
}

KeyboardWillObservers::KeyboardWillObservers(Handler willShow, Handler willHide) {
    auto& center = NotificationCenter::defaultCenter();
    show_ = ScopedObserver(center, Keyboard::kWillShowNotification,
                           [willShow = std::move(willShow)](const std::string&, const Value& info) { willShow(info); });
    hide_ = ScopedObserver(center, Keyboard::kWillHideNotification,
                           [willHide = std::move(willHide)](const std::string&, const Value& info) { willHide(info); });
}

}  // namespace platform::ui
