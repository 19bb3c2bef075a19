#pragma once
// How a screen shows a markup text in an attributed label: the message centre's bubbles and
// the recharge-bonus notice render alike. The text's web links become custom links on their
// first occurrence, the markup is parsed with a fresh parser, the whole text is set in the
// system font at 15 points (placeholders included), the parser's pictures keep their rooms
// (no picture is drawn in them), the text stands at the top of the label, links are underlined and the delegate hears their taps.
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/AttributedLabelDelegate.h"
#include "platform/ui/DelegatePointer.h"

#include <string>
#include <string_view>
#include <vector>

namespace markup {

// The web links of a raw markup text ("(https?|ftp|file)+://" and what follows up to a blank),
// in order.
std::vector<std::string> webLinksInMarkup(std::string_view text);

// Telephone numbers as the demonstration label finds them (dashed area numbers, mobile
// numbers, 7 and 8 digits), in order; digits inside a web link are none.
std::vector<std::string> phoneNumbersInMarkup(std::string_view text);

// creatAttributedLabel:Label: of the live screens.
void creatAttributedLabel(std::string_view text, platform::ui::AttributedLabel& label,
                          platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate);

// The demonstration label's recipe: the text wrapped in a black, grey-outlined Palatino font
// tag, set in ".Helvetica NeueUI" at 14 points, telephone numbers linked after web links (and
// only on a device that places calls), drawn at once and its pictures drawn over it by a
// CSImageView.
void creatDemoAttributedLabel(std::string_view text, platform::ui::AttributedLabel& label,
                              platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate);
// Attaches a CSImageView with the label's picture rooms behind its text.
void drawImage(platform::ui::AttributedLabel& label);

}  // namespace markup
