#pragma once
// A range of a text in UTF-16 code units, as the phone toolkit counts text positions (a
// Chinese character is one unit, an emoji two), and the change an edit made to a text.
#include <QString>

namespace platform::ui {

struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What an edit did: the range of the text before it that was replaced, and what replaced it.
struct TextChange {
    TextRange range;
    QString replacement;
};

// Finds the change that turned `before` into `after`. The caret after the edit
// (`caretAfter`, -1 when unknown) tells which of equal neighbours was typed or deleted:
// typing "a" between the two letters of "aa" replaced (1, 0), not (2, 0).
TextChange changeBetween(const QString& before, const QString& after, int caretAfter = -1);

}  // namespace platform::ui
