#include "platform/ui/KeypadKeys.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace platform::ui {

namespace {

// Below this a view takes no touches.
constexpr double kLeastTouchedAlpha = 0.01;

// A key pressed together with these is a command of the desktop, not a key of the pad.
constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool textInputHasTheKeyboard() {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->isVisible() && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace

KeypadKeys::KeypadKeys(View& keypad) : QObject(&keypad) {
    Application::shared().screenWidget().installEventFilter(this);
}

KeypadKeys::~KeypadKeys() = default;

void KeypadKeys::bindCharacter(char character, Control& button) {
    bindings_.push_back({character, 0, &button, &button, {}});
}

void KeypadKeys::bindKey(int key, Control& button) { bindings_.push_back({0, key, &button, &button, {}}); }

void KeypadKeys::bindKey(int key, View& gate, std::function<void()> action) {
    bindings_.push_back({0, key, &gate, nullptr, std::move(action)});
}

bool KeypadKeys::couldTap(const View& view) {
    if (!view.isVisible() || !view.isEnabled() || view.effectiveAlpha() < kLeastTouchedAlpha) return false;
    QWidget* screen = view.window();
    const QWidget* hit = screen->childAt(view.mapTo(screen, view.rect().center()));
    return hit == &view || (hit && view.isAncestorOf(hit));
}

bool KeypadKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: return keyPressed(static_cast<QKeyEvent&>(*event));
        case QEvent::KeyRelease:
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) keyReleased(static_cast<QKeyEvent&>(*event));
            return false;
        case QEvent::WindowDeactivate: letGoOfAll(); return false;
        default: return false;
    }
}

const KeypadKeys::Binding* KeypadKeys::bindingFor(const QKeyEvent& event) const {
    if (event.modifiers() & kCommandModifiers) return nullptr;
    const QString text = event.text();
    const char character = text.size() == 1 && text.front().unicode() < 0x80 ? text.front().toLatin1() : 0;
    for (const Binding& binding : bindings_) {
        const bool matches = binding.character ? binding.character == character : binding.key == event.key();
        if (matches && binding.gate && couldTap(*binding.gate)) return &binding;
    }
    return nullptr;
}

bool KeypadKeys::keyPressed(const QKeyEvent& event) {
    if (textInputHasTheKeyboard()) return false;
    const Binding* binding = bindingFor(event);
    if (!binding) return false;
    // Taken, so that nothing behind the pad hears it, but a key held down types once.
    if (event.isAutoRepeat()) return true;
    if (!binding->button) {
        const auto action = binding->action;  // the action may end the pad and this with it
        action();
        return true;
    }
    // Pressed again without its letting go heard (something on the way took it): the key holds
    // only the button it taps now.
    const auto stale = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.isKeyOf(event); });
    if (stale != held_.end()) letGo(stale);
    const QPointer<Control> button = binding->button;
    held_.push_back({event.key(), event.nativeScanCode(), button});
    button->setHighlighted(true);
    button->sendActionsForControlEvents(TouchDown);
    if (button) button->sendActionsForControlEvents(TouchUpInside);
    return true;
}

bool KeypadKeys::Held::isKeyOf(const QKeyEvent& event) const {
    if (scanCode != 0 && event.nativeScanCode() != 0) return scanCode == event.nativeScanCode();
    return key == event.key();
}

void KeypadKeys::keyReleased(const QKeyEvent& event) {
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.isKeyOf(event); });
    if (held != held_.end()) letGo(held);
}

// The button looks pressed no more unless another key still holds it (the same digit on the
// main keys and on the number pad).
void KeypadKeys::letGo(std::vector<Held>::iterator held) {
    const QPointer<Control> button = held->button;
    held_.erase(held);
    const bool stillHeld =
        std::any_of(held_.begin(), held_.end(), [&](const Held& other) { return other.button == button; });
    if (button && !stillHeld) button->setHighlighted(false);
}

void KeypadKeys::letGoOfAll() {
    while (!held_.empty()) letGo(held_.begin());
}

}  // namespace platform::ui
