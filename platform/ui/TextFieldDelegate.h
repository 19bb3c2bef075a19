#pragma once
// What a text field asks and tells its delegate. Every callback is optional: the defaults
// allow everything and do nothing.
#include "platform/ui/TextRange.h"

#include <string>

namespace platform::ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    // Before any change a person makes (typing, deleting, pasting, an input method's
    // commit): `range` of the current text, in UTF-16 units, is to be replaced by
    // `replacement` (UTF-8; empty when deleting). Refusing leaves the text as it was.
    virtual bool shouldChangeCharactersInRange(TextField& field, TextRange range,
                                               const std::string& replacement) {
        return true;
    }
    // The clear button was tapped; refusing keeps the text.
    virtual bool textFieldShouldClear(TextField& field) { return true; }
    // The return key was pressed; the answer decides whether EditingDidEndOnExit is sent.
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

}  // namespace platform::ui
