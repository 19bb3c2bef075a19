/*
 * Turns a field's input traits into Qt's input-method hints and enter-key type, and checks whether
 * the chosen keyboard could type a given text. The text field calls keyboardCanType on each change
 * a person makes, before its delegate is asked. The digit, phone and decimal pads let through only
 * digits plus a few ASCII characters; every other keyboard allows anything.
 */
#include "platform/ui/TextInputTraits.h"

#include <cstring>

namespace platform::ui {

namespace {

// Empty text passes. A null extra means digits only. The checks above 0x7f and for zero matter
// because toLatin1 gives 0 for characters outside Latin-1, and strchr then matches the terminating
// NUL of extra.
bool allOf(const QString& text, const char* extra) {
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') continue;
        if (!extra || !std::strchr(extra, c.toLatin1()) || c.unicode() > 0x7f || c.unicode() == 0) return false;
    }
    return true;
}

}  // namespace

Qt::InputMethodHints TextInputTraits::inputMethodHints() const {
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (keyboardType) {
    case KeyboardType::ASCIICapable: hints |= Qt::ImhPreferLatin | Qt::ImhLatinOnly; break;
    case KeyboardType::NumbersAndPunctuation: hints |= Qt::ImhPreferNumbers; break;
    case KeyboardType::URL: hints |= Qt::ImhUrlCharactersOnly; break;
    case KeyboardType::NumberPad: hints |= Qt::ImhDigitsOnly; break;
    case KeyboardType::PhonePad: hints |= Qt::ImhDialableCharactersOnly; break;
    case KeyboardType::NamePhonePad: hints |= Qt::ImhPreferNumbers; break;
    case KeyboardType::EmailAddress: hints |= Qt::ImhEmailCharactersOnly; break;
    case KeyboardType::DecimalPad: hints |= Qt::ImhFormattedNumbersOnly; break;
    case KeyboardType::Default: break;
    }
    // Only None and AllCharacters add a hint; Words and Sentences add none.
    if (autocapitalizationType == TextAutocapitalizationType::None) hints |= Qt::ImhNoAutoUppercase;
    if (autocapitalizationType == TextAutocapitalizationType::AllCharacters) hints |= Qt::ImhPreferUppercase;
    if (autocorrectionType == TextAutocorrectionType::No) hints |= Qt::ImhNoPredictiveText;
    // Secret text always turns predictive text off, whatever autocorrectionType says.
    if (secureTextEntry) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    return hints;
}

Qt::EnterKeyType TextInputTraits::enterKeyType() const {
    switch (returnKeyType) {
    case ReturnKeyType::Go:
    case ReturnKeyType::Join:
    case ReturnKeyType::Route:
    case ReturnKeyType::EmergencyCall: return Qt::EnterKeyGo;
    case ReturnKeyType::Google:
    case ReturnKeyType::Yahoo:
    case ReturnKeyType::Search: return Qt::EnterKeySearch;
    case ReturnKeyType::Next: return Qt::EnterKeyNext;
    case ReturnKeyType::Send: return Qt::EnterKeySend;
    case ReturnKeyType::Done: return Qt::EnterKeyDone;
    case ReturnKeyType::Default: break;
    }
    return Qt::EnterKeyReturn;
}

// For example, DecimalPad accepts "3.5" but refuses "3,5"; PhonePad accepts "+86,1#".
bool TextInputTraits::keyboardCanType(const QString& text) const {
    switch (keyboardType) {
    case KeyboardType::NumberPad: return allOf(text, nullptr);
    // The phone pad's keys besides the digits: star, hash, plus (long 0), pause and wait.
    case KeyboardType::PhonePad: return allOf(text, "*#+,;");
    case KeyboardType::DecimalPad: return allOf(text, ".");
    default: return true;
    }
}

}  // namespace platform::ui
