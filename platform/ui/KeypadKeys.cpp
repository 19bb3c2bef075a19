#include "platform/ui/KeypadKeys.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"

#include <QApplication>
#include <QKeyEvent>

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
    if (event->type() == QEvent::KeyPress) return keyPressed(static_cast<QKeyEvent&>(*event));
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) keyReleased();
    return false;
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
    keyReleased();
    const QPointer<Control> button = binding->button;
    held_ = button;
    button->setHighlighted(true);
    button->sendActionsForControlEvents(TouchDown);
    if (button) button->sendActionsForControlEvents(TouchUpInside);
    return true;
}

void KeypadKeys::keyReleased() {
    if (held_) held_->setHighlighted(false);
    held_ = nullptr;
}

}  // namespace platform::ui
