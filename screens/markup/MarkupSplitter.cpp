#include "screens/markup/MarkupSplitter.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace markup {
namespace {

bool isLineTerminator(char16_t c) {
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Where "\Z" matches: at the end, and before one final line terminator (a final "\r\n" counts
// as one, and the place between its two characters is not a match).
bool endMatchesAt(std::u16string_view text, std::size_t at) {
    const std::size_t n = text.size();
    if (at >= n) return true;
    if (at + 1 == n) {
        const char16_t c = text[at];
        if (!isLineTerminator(c)) return false;
        return !(c == u'\n' && at > 0 && text[at - 1] == u'\r');
    }
    return at + 2 == n && text[at] == u'\r' && text[at + 1] == u'\n';
}

// One code point on from `at` (a surrogate pair is passed as a whole).
std::size_t nextCodePoint(std::u16string_view text, std::size_t at) {
    if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) return at + 2;
    return at + 1;
}

}  // namespace

std::vector<MarkupPiece> splitMarkup(std::u16string_view text) {
    std::vector<MarkupPiece> pieces;
    const std::size_t n = text.size();
    const std::size_t lastClose = text.rfind(u'>');
    std::size_t start = 0;
    bool previousWasEmpty = false;
    while (true) {
        if (previousWasEmpty) {
            // After an empty match the search moves on by one character, as ICU's find does.
            if (start >= n) break;
            start = nextCodePoint(text, start);
        }
        // The lazy text part grows until a tag or the end can follow it.
        std::size_t end = n;
        for (std::size_t at = start; at <= n; ++at) {
            if (at < n && text[at] == u'<' && lastClose != std::u16string_view::npos && at < lastClose) {
                end = text.find(u'>', at) + 1;
                break;
            }
            if (endMatchesAt(text, at)) {
                end = at;
                break;
            }
        }
        pieces.push_back({start, end - start});
        previousWasEmpty = end == start;
        start = end;
    }
    return pieces;
}

std::vector<MarkupPiece> splitMarkupWithIcu(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<icu::RegexPattern> pattern([] {
        UErrorCode compileStatus = U_ZERO_ERROR;
        return icu::RegexPattern::compile(icu::UnicodeString(u"(.*?)(<[^>]*+>|\\Z)"),
                                          UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL, compileStatus);
    }());
    std::vector<MarkupPiece> pieces;
    if (!pattern) return pieces;
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return pieces;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t from = matcher->start(status);
        const int32_t to = matcher->end(status);
        pieces.push_back({static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)});
    }
    return pieces;
}

}  // namespace markup
