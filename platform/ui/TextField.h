#pragma once
// A one-line text input over Qt's QLineEdit: text, placeholder, font, colour, alignment,
// secure entry (dots), keyboard type, return key, clear button, border style, a maximum
// length, and a delegate that may refuse any change a person makes. Typing, pasting and the
// input method's commits (Chinese through the window system's input method) all pass the
// delegate's shouldChangeCharactersInRange; text set by code does not.
//
// Control events: EditingDidBegin and EditingDidEnd as it gains and loses the keyboard,
// EditingChanged after each accepted change a person makes (not for setText), and
// EditingDidEndOnExit when the return key is pressed and the delegate's
// textFieldShouldReturn agrees. The field keeps the keyboard on return; screens resign it.
#include "platform/ui/Control.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/TextStyle.h"

#include <optional>
#include <string>

class QLineEdit;

namespace platform::ui {

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control, public Responder {
public:
    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    std::string text() const;
    // Replaces the text as code does: no delegate question, no EditingChanged.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    bool secureTextEntry() const { return traits_.secureTextEntry; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const { return traits_.keyboardType; }
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
    void setReturnKeyType(ReturnKeyType type);
    void setAutocapitalizationType(TextAutocapitalizationType type);
    void setAutocorrectionType(TextAutocorrectionType type);
    const TextInputTraits& traits() const { return traits_; }

    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    // A view at the left of the text (a search field's magnifier); the field takes it.
    void setLeftView(View* view);
    View* leftView() const { return leftView_; }
    void setLeftViewMode(TextFieldViewMode mode);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    // The longest text, in UTF-16 units, the field holds (0: no limit); longer pasted or
    // set text is cut, as Qt's editor does.
    int maxLength() const { return maxLength_; }
    void setMaxLength(int length);

    void setDelegate(DelegatePointer<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    TextFieldDelegate* delegate() const { return delegate_.get(); }

    bool editing() const { return isFirstResponder(); }
    View* responderView() override { return this; }

    // Where the text is drawn, in the field's coordinates.
    Rect textRect() const;
    Rect clearButtonRect() const;
    bool clearButtonShown() const;
    // Qt's editor inside the field (for the test driver and input-method tests).
    QLineEdit* editor() const;

    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void tappedInside() override;
    void stateChanged() override;
    bool canBecomeFirstResponder() override;
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;

private:
    class Editor;
    class Validator;
    class ClearButton;

    void layoutEditor();
    void applyPalette();
    void applyFont();
    void applyTraits();
    void updateClearButton();
    bool shown(TextFieldViewMode mode) const;
    // Asked by the validator before Qt applies a change a person made.
    bool allowChange(const QString& before, const QString& after, int caretAfter);
    void changed();
    void returnPressed();
    void clearTapped();

    Editor* editor_ = nullptr;
    ClearButton* clearButton_ = nullptr;
    View* leftView_ = nullptr;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    Validator* validator_ = nullptr;
    QString accepted_;  // the text as of the last change that was let through
    bool settingText_ = false;  // code is setting the text: nobody is asked
    bool asking_ = false;       // the delegate is being asked about a change
    std::optional<QString> textSetWhileAsked_;
    std::string placeholder_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
    TextInputTraits traits_;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    int maxLength_ = 0;
    DelegatePointer<TextFieldDelegate> delegate_;
};

}  // namespace platform::ui
