#pragma once
// A text view: many lines of editable (or read-only) text over Qt's QPlainTextEdit, scrolling
// inside its frame. Like the text field it takes the keyboard as first responder, reaches
// the window system's input method, and lets its delegate refuse any change a person makes
// (keys, paste, drop, the input method's commits), which then leaves the text exactly as it
// was. A typed return key is a change of "\n", so a screen can turn it into "done".
#include "platform/ui/DataDetectorTypes.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <string>

class QPlainTextEdit;

namespace platform::ui {

class TextView : public View, public Responder {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;

    std::string text() const;
    // Replaces the text as code does: nobody is asked, textViewDidChange is not called.
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool editable() const { return editable_; }
    void setEditable(bool editable);
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Kept for the screens that set them; the text view shows plain text.
    void setDataDetectorTypes(std::uint32_t types) { dataDetectorTypes_ = types; }
    std::uint32_t dataDetectorTypes() const { return dataDetectorTypes_; }

    KeyboardType keyboardType() const { return traits_.keyboardType; }
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
    void setReturnKeyType(ReturnKeyType type);
    void setAutocapitalizationType(TextAutocapitalizationType type);
    void setAutocorrectionType(TextAutocorrectionType type);
    const TextInputTraits& traits() const { return traits_; }

    // The selection (or caret, length 0) in UTF-16 units.
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

    void setDelegate(DelegatePointer<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
    TextViewDelegate* delegate() const { return delegate_.get(); }

    View* responderView() override { return this; }
    // Qt's editor inside the view (for the test driver and input-method tests).
    QPlainTextEdit* editor() const;

    std::string describe() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool canBecomeFirstResponder() override;
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;

private:
    class Editor;

    void applyPalette();
    void applyTraits();
    void applyAlignment();
    // Runs an edit Qt makes for a person, takes back what it changed, asks the delegate about
    // the change and makes it again when the answer is yes.
    void guardEdit(const std::function<void()>& edit);
    void restore(const QString& before, const TextChange& change, int anchor, int position);

    Editor* editor_ = nullptr;
    int editDepth_ = 0;
    bool settingText_ = false;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool scrollEnabled_ = true;
    std::uint32_t dataDetectorTypes_ = DataDetectorTypeNone;
    TextInputTraits traits_;
    DelegatePointer<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
