/*
 * Looks card kinds up by pay code in a fixed four-entry table and shapes what the card fields
 * show: captions with typed/length counts, text cut to the card's length, and digits regrouped in
 * fours. Every length and count works on UTF-8 characters, split by lead byte, so a multibyte
 * character counts once.
 */
#include "recharge/RechargeCardKinds.h"

#include <algorithm>
#include <array>
#include <vector>

namespace recharge_card {

namespace {

// Fields in order: pay code, title, description, number length, password length, hides number,
// confirm event, captions count. The last kind has no lengths and hides its number.
const std::array<RechargeCardKind, 4> kKinds{{
    {"8", "移动卡充值", "支持移动充值卡类型为全国卡及部分地方卡：卡号17位，密码18位", 17, 18, false,
     "RechargeForMobileConfirm", false},
    {"10", "联通卡充值", "支持联通充值卡类型为全国卡(不支持地方卡)", 15, 19, false, "RechargeForUnicomConfirm",
     true},
    {"12", "电信卡充值", "支持电信充值卡类型为全国卡(不支持地方卡)", 19, 18, false, "RechargeForTelecomConfirm",
     true},
    {"5", "Tuvo卡充值", "", 0, 0, true, "", false},
}};

std::string counted(const char* caption, int typed, int length, bool counts) {
    // Example: the number caption with 5 typed of 15 reads "充值卡序列号:5/15"; kinds that do not count,
    // or a length of 0, get the bare caption.
    if (!counts || length == 0) return caption;
    return caption + std::to_string(typed) + "/" + std::to_string(length);
}

// The UTF-8 characters of a text, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A continuation or stray byte is taken alone, and a sequence cut short at the end is
        // clipped, so the loop always moves on and never reads past the text.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - i);
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

const RechargeCardKind* kindForPayCode(const std::string& payCode) {
    for (const RechargeCardKind& kind : kKinds) {
        if (kind.payCode == payCode) return &kind;
    }
    return nullptr;
}

std::string numberCaption(const RechargeCardKind* kind, int typed) {
    return counted(kNumberCaption, typed, kind ? kind->numberLength : 0, kind && kind->captionsCount);
}

std::string passwordCaption(const RechargeCardKind* kind, int typed) {
    return counted(kPasswordCaption, typed, kind ? kind->passwordLength : 0, kind && kind->captionsCount);
}

int cardValue(const std::string& value) {
    if (value == "100") return 100;
    if (value == "50") return 50;
    if (value == "30") return 30;
    return 0;
}

std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

std::string heldToLength(const std::string& fieldText, int length) {
    if (length <= 0) return fieldText;
    std::string held;
    int kept = 0;
    for (const std::string& c : characters(fieldText)) {
        // Blanks are kept and not counted. Example: "1234 5678" held to 6 gives "1234 56".
        if (c == " ") {
            held += c;
            continue;
        }
        if (kept == length) break;
        held += c;
        ++kept;
    }
    return held;
}

int characterCount(const std::string& text) { return static_cast<int>(characters(text).size()); }

std::string groupedCardText(const std::string& fieldText) {
    const std::size_t typedLength = characters(fieldText).size();
    const std::vector<std::string> kept = characters(withoutBlanks(fieldText));
    std::string grouped;
    if (kept.size() <= 3) {
        for (const auto& c : kept) grouped += c;
        return grouped;
    }
    // Example: the field "12345" (5 characters) gives "1234 5". The field "1234 " gives "1234 ",
    // while "1234" gives "1234", because the blank needs 5 typed characters.
    const std::size_t fullGroups = kept.size() / 4;
    std::size_t groupedLength = 0;
    for (std::size_t group = 0; group < fullGroups; ++group) {
        for (std::size_t i = 0; i < 4; ++i) grouped += kept[group * 4 + i];
        groupedLength += 5;
        const bool last = group + 1 == fullGroups;
        if (!last || groupedLength <= typedLength) grouped += ' ';
    }
    for (std::size_t i = fullGroups * 4; i < kept.size(); ++i) grouped += kept[i];
    return grouped;
}

}  // namespace recharge_card
