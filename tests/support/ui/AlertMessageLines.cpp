/*
 * Counts an alert message's lines by laying its text out in a probe label that copies the
 * message's frame and font. It then counts again without the last character. If the count drops,
 * that character, with any closing punctuation after it, sat alone on the last line.
 */
#include "tests/support/ui/AlertMessageLines.h"

#include "platform/ui/Label.h"

#include <QString>
#include <cmath>
#include <string>

namespace netphone::test {

namespace {

using platform::ui::Label;

// How many lines the message label takes with `text`.
int messageLines(const Label& message, const QString& text) {
    Label probe(message.frame(), text.toStdString());
    probe.setFont(message.font());
    probe.setNumberOfLines(0);
    // Unlimited lines and a height of 1000 let the probe grow to its full wrapped height. Dividing
    // by the font's line spacing and rounding gives the count: 61 over a spacing of 20.5 rounds to
    // 3 lines.
    const double height = probe.sizeThatFits(platform::ui::Size{message.frame().width(), 1000}).height;
    return static_cast<int>(std::lround(height / message.font().lineSpacing()));
}

// The text without its closing punctuation and the character before it.
QString withoutLastCharacter(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isPunct()) --end;
    // For "abc?!" end stops at 3 and the result is "ab"; a text of nothing but punctuation gives
    // an empty string.
    return text.left(end > 0 ? end - 1 : 0);
}

}  // namespace

::testing::AssertionResult noLoneLastCharacter(const platform::ui::AlertView& alert) {
    const auto* message = alert.findChild<Label*>(QStringLiteral("alert.message"));
    if (!message) return ::testing::AssertionFailure() << "the alert has no message";
    const QString text = QString::fromStdString(message->text());
    const int lines = messageLines(*message, text);
    const QString shorter = withoutLastCharacter(text);
    // A one-line message has no lone last line to find.
    if (lines > 1 && messageLines(*message, shorter) < lines)
        return ::testing::AssertionFailure() << "\"" << text.mid(shorter.size()).toStdString()
                                             << "\" stands alone on line " << lines << " of \"" << text.toStdString()
                                             << "\"";
    return ::testing::AssertionSuccess();
}

}  // namespace netphone::test
