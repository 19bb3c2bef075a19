#include "platform/ui/Responder.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {
Responder* firstResponder = nullptr;
}  // namespace

Responder::~Responder() {
    if (firstResponder != this) return;
    firstResponder = nullptr;
    // A screen going away with its keyboard up: the keyboard goes down, but the observers hear
    // it from the run loop, not in the middle of the screen's teardown.
    RunLoop::main().post([] {
        if (!firstResponder) Keyboard::hide();
    });
}

Responder* Responder::current() { return firstResponder; }

bool Responder::becomeFirstResponder() {
    if (firstResponder == this) return true;
    if (!canBecomeFirstResponder() || !shouldBeginEditing()) return false;
    if (Responder* former = firstResponder) {
        if (!former->shouldEndEditing()) return false;
        // The keyboard stays up: it passes from one input to the other.
        if (firstResponder == former) former->end(false);
    }
    firstResponder = this;
    didBeginEditing();
    if (firstResponder == this) Keyboard::show();
    return firstResponder == this;
}

bool Responder::resignFirstResponder() {
    if (firstResponder != this) return true;
    if (!shouldEndEditing()) return false;
    if (firstResponder == this) end(true);
    return true;
}

void Responder::end(bool keyboardGoesDown) {
    firstResponder = nullptr;
    didEndEditing();
    if (keyboardGoesDown && !firstResponder) Keyboard::hide();
}

bool Responder::endEditing(View* view, bool force) {
    Responder* responder = firstResponder;
    if (!responder) return true;
    View* shown = responder->responderView();
    if (view && (!shown || !shown->isDescendantOfView(view))) return true;
    if (force) {
        responder->end(true);
        return true;
    }
    return responder->resignFirstResponder();
}

}  // namespace platform::ui
