#pragma once
// Cuts a markup text into the pieces the parser reads: each piece is some text followed by one
// tag (from a "<" to the next ">") or by the end of the text. The cut is the one the server's
// markup has always been read with, the successive matches of the ICU expression
// "(.*?)(<[^>]*+>|\Z)" (case-insensitive, dot matching line ends). ICU's lazy search is
// quadratic on a long run of "<" without ">", so the parser cuts with a linear scanner that
// gives the same pieces; the expression itself stays here for tests and the fuzz target that
// hold the two side by side.
#include <string>
#include <string_view>
#include <vector>

namespace markup {

struct MarkupPiece {
    std::size_t start = 0;   // in UTF-16 units
    std::size_t length = 0;  // the whole match: text and tag
    friend bool operator==(const MarkupPiece&, const MarkupPiece&) = default;
};

// Linear in the length of the text.
std::vector<MarkupPiece> splitMarkup(std::u16string_view text);
// The same pieces through ICU's expression engine (reference; quadratic in the worst case).
std::vector<MarkupPiece> splitMarkupWithIcu(std::u16string_view text);

}  // namespace markup
