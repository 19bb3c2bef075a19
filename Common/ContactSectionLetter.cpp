/*
 * Maps the first code point of a name to its section letter. An ASCII letter is upper-cased; a
 * digit or a space gives "#". A character in the fixed surname table gets the table's letter, and
 * any other character gets the initial from the pinyin lookup.
 */
#include "Common/ContactSectionLetter.h"

#include "platform/kits/pinyin/Pinyin.h"

#include <unicode/utf8.h>

namespace {

struct Surname {
    char32_t character;
    char letter;
};

// Surnames read differently from the character's everyday reading that the pinyin lookup
// gives; tested in this order.
constexpr Surname kSurnames[] = {
    {U'覃', 'Q'}, {U'曾', 'Z'}, {U'解', 'X'}, {U'仇', 'Q'}, {U'朴', 'P'},
    {U'查', 'Z'}, {U'能', 'N'}, {U'乐', 'Y'}, {U'单', 'S'}, {U'区', 'O'},
};

char32_t firstCharacter(std::string_view name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    int32_t offset = 0;
    UChar32 character = 0;
    U8_NEXT(bytes, offset, static_cast<int32_t>(name.size()), character);
    // U8_NEXT gives a negative value for a malformed first UTF-8 sequence; it becomes U+FFFD,
    // which then goes through the pinyin lookup.
    return character < 0 ? 0xFFFD : static_cast<char32_t>(character);
}

} // namespace

std::string ContactSectionLetter::of(std::string_view name) {
    if (name.empty()) return kOther;
    const char32_t c = firstCharacter(name);
    if (c >= U'a' && c <= U'z') return std::string(1, static_cast<char>(c - U'a' + 'A'));
    if (c >= U'A' && c <= U'Z') return std::string(1, static_cast<char>(c));
    if ((c >= U'0' && c <= U'9') || c == U' ') return kOther;
    for (const auto& surname : kSurnames)
        if (surname.character == c) return std::string(1, surname.letter);
    const char initial = platform::Pinyin::initialOf(c);
    if (initial == '#') return kOther;
    // The arithmetic assumes a lowercase initial: 'z' gives "Z".
    return std::string(1, static_cast<char>(initial - 'a' + 'A'));
}
