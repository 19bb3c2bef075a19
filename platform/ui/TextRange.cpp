#include "platform/ui/TextRange.h"

#include <algorithm>

namespace platform::ui {

namespace {

int commonPrefix(const QString& a, const QString& b, int limit) {
    int n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

int commonSuffix(const QString& a, const QString& b, int limit) {
    int n = 0;
    while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
    return n;
}

}  // namespace

TextChange changeBetween(const QString& before, const QString& after, int caretAfter) {
    const int shorter = static_cast<int>(std::min(before.size(), after.size()));
    int suffix = -1;
    if (caretAfter >= 0 && caretAfter <= after.size()) {
        // An editor leaves the caret at the end of what it put in: everything after the caret
        // is text that was there before.
        const int tail = static_cast<int>(after.size()) - caretAfter;
        if (tail <= before.size() && before.endsWith(QStringView(after).mid(caretAfter))) suffix = tail;
    }
    if (suffix < 0) suffix = commonSuffix(before, after, shorter);
    int prefix = commonPrefix(before, after, shorter - suffix);
    // Never split a surrogate pair: the change covers whole characters.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate()) --prefix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate()) --suffix;
    TextChange change;
    change.range = {prefix, static_cast<int>(before.size()) - suffix - prefix};
    change.replacement = after.mid(prefix, after.size() - suffix - prefix);
    return change;
}

}  // namespace platform::ui
