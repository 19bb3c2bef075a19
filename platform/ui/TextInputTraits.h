#pragma once
// What a text input tells the keyboard: which keyboard (digits, phone keys, e-mail...), what
// the return key says, whether the text is secret, and whether to correct and capitalise.
// On this machine the keyboard is the window system's (and its input method, for Chinese):
// the traits become Qt's input-method hints, and the digit and phone keyboards, which on the
// phone cannot type anything else, refuse other characters, typed or pasted.
#include <QString>
#include <Qt>

namespace platform::ui {

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
};

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

enum class TextAutocorrectionType { Default, No, Yes };

struct TextInputTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextAutocapitalizationType autocapitalizationType = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType autocorrectionType = TextAutocorrectionType::Default;
    bool secureTextEntry = false;

    Qt::InputMethodHints inputMethodHints() const;
    Qt::EnterKeyType enterKeyType() const;
    // Whether the keyboard could produce every character of `text` (an empty text always).
    bool keyboardCanType(const QString& text) const;
};

}  // namespace platform::ui
