#pragma once
// What a text view asks and tells its delegate; every callback is optional.
#include "platform/ui/TextRange.h"

#include <string>

namespace platform::ui {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view) { return true; }
    virtual void textViewDidBeginEditing(TextView& view) {}
    virtual bool textViewShouldEndEditing(TextView& view) { return true; }
    virtual void textViewDidEndEditing(TextView& view) {}
    // Before any change a person makes; a typed return key arrives as "\n". Refusing leaves
    // the text as it was.
    virtual bool shouldChangeTextInRange(TextView& view, TextRange range, const std::string& text) {
        return true;
    }
    // After a change a person made was let through (not for setText).
    virtual void textViewDidChange(TextView& view) {}
    virtual void textViewDidChangeSelection(TextView& view) {}
};

}  // namespace platform::ui
