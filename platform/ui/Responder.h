#pragma once
// Something that can hold the keyboard: a text field or a text view. At most one is the first
// responder at a time; it has the keyboard focus and the on-screen keyboard is up for it.
// Becoming first responder takes the keyboard from the one that had it (which is asked, may
// refuse, and is told it ended); the keyboard notifications follow.
//
// Order of calls, as on the phone:
//   becomeFirstResponder: canBecomeFirstResponder, shouldBeginEditing, (the former responder's
//     shouldEndEditing and didEndEditing), didBeginEditing, keyboard will-show (did-show later)
//   resignFirstResponder: shouldEndEditing, didEndEditing, keyboard will-hide (did-hide later)
namespace platform::ui {

class View;

class Responder {
public:
    virtual ~Responder();

    bool becomeFirstResponder();
    // True when the responder no longer holds the keyboard (also when it never did).
    bool resignFirstResponder();
    bool isFirstResponder() const { return current() == this; }

    // The view that shows the responder.
    virtual View* responderView() = 0;

    static Responder* current();
    // Makes the first responder resign when it is inside `view` (the view itself or one of its
    // subviews), as a screen does to put the keyboard away. With `force` it ends even when
    // its delegate would refuse. False when a delegate refused.
    static bool endEditing(View* view, bool force = false);

protected:
    // Hooks for the text inputs: ask and tell their delegates, move the Qt focus.
    virtual bool canBecomeFirstResponder() { return true; }
    virtual bool shouldBeginEditing() { return true; }
    virtual void didBeginEditing() {}
    virtual bool shouldEndEditing() { return true; }
    virtual void didEndEditing() {}

private:
    void end(bool keyboardGoesDown);
};

}  // namespace platform::ui
