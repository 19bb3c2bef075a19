#pragma once
// The recharge cards the card entry takes, by the pay type's code: the screen's title, what
// the operator's cards support, the captions over the two fields (counting up to the
// operator's lengths where its captions show them), the lengths that hold the two fields, and
// how the typed card values are grouped in fours.
#include <string>

struct RechargeCardKind {
    std::string payCode;
    std::string title;
    std::string description;
    // The characters a card number and a password of this operator have, which the fields
    // hold; 0: not known, the field takes any length.
    int numberLength = 0;
    int passwordLength = 0;
    bool hidesNumber = false;  // the service's own card: no number, the field holds "1"
    std::string confirmEvent;  // analytics event of "确认"; empty for none
    bool captionsCount = false;  // the captions show "typed/length"
};

namespace recharge_card {

inline constexpr char kNumberCaption[] = "充值卡序列号:";
inline constexpr char kPasswordCaption[] = "充值卡密码:";
// What the hidden number field of the service's own card holds.
inline constexpr char kOwnCardNumber[] = "1";

// The kind of a pay type's code ("8", "10", "12", "5"); nullptr for any other.
const RechargeCardKind* kindForPayCode(const std::string& payCode);
// The captions with `typed` characters counted where the kind fixes a length.
std::string numberCaption(const RechargeCardKind* kind, int typed);
std::string passwordCaption(const RechargeCardKind* kind, int typed);

// The value of one accepted card ("100", "50", "30") in yuan; 0 for any other text.
int cardValue(const std::string& value);

// The field's text up to its `length`-th character that is not a blank (0: all of it), so
// that what is typed or pasted past a card's length is dropped.
std::string heldToLength(const std::string& fieldText, int length);

// The text without blanks.
std::string withoutBlanks(const std::string& text);
// Number of characters (not bytes) of a UTF-8 text.
int characterCount(const std::string& text);
// The field text regrouped: up to 3 characters as they are, else groups of four each followed
// by a blank, where the blank after the last full group stays only when the text up to it is
// no longer than what was in the field (so it shows while the user types past a group and
// goes when the user deletes back to it), then the rest.
std::string groupedCardText(const std::string& fieldText);

}  // namespace recharge_card
