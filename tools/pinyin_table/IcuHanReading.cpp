/*
 * Wraps one ICU transliterator to turn a single Han code point into its pinyin letters, refusing
 * anything outside Han or anything the transliteration does not reduce to plain letters.
 */
#include "tools/pinyin_table/IcuHanReading.h"

#include <unicode/translit.h>
#include <unicode/uscript.h>

#include <stdexcept>

namespace tools {

IcuHanReading::IcuHanReading() {
    UErrorCode status = U_ZERO_ERROR;
    // Han-Latin gives pinyin with tone marks and Latin-ASCII strips the marks, so 绿 comes out as
    // "lu".
    transliterator_.reset(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transliterator_)
        throw std::runtime_error(std::string("ICU has no Han-Latin transliteration: ") +
                                 u_errorName(status));
}

IcuHanReading::~IcuHanReading() = default;

std::string IcuHanReading::readingOf(char32_t codePoint) const {
    // A cheap range test before asking ICU for the script.
    if (codePoint < kFirstHanBlock || codePoint > kLastCodePoint) return {};
    UErrorCode status = U_ZERO_ERROR;
    if (uscript_getScript(static_cast<UChar32>(codePoint), &status) != USCRIPT_HAN ||
        U_FAILURE(status))
        return {};
    icu::UnicodeString text(static_cast<UChar32>(codePoint));
    transliterator_->transliterate(text);
    std::string latin;
    text.toUTF8String(latin);
    // A character the transliteration does not know comes back as itself.
    std::string letters;
    // Upper-case letters are folded; any other character, such as a space, an apostrophe or the
    // Han character returned unchanged, empties the result.
    for (char c : latin) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return {};
        letters += c;
    }
    return letters;
}

} // namespace tools
