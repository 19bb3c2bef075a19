#pragma once
// The markup the server writes system messages and the recharge-bonus notice in: plain text
// with `font` tags that change colour, outline and typeface for the text that follows, and
// `img` tags that reserve room for an inline picture. The parser turns such a text into an
// attributed string (positions in UTF-16 units) and one descriptor per picture.
//
// A parser keeps its attributes and its image list from one text to the next, as the format
// always has; callers make a fresh parser per text.
#include "platform/foundation/Value.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace markup {

class MarkupParser {
public:
    // Text runs are drawn in this size; the screens replace the font afterwards.
    static constexpr double kFontSize = 24.0;

    MarkupParser() = default;

    // UTF-8 in (bytes that are not UTF-8 read as U+FFFD); appends one descriptor per `img`
    // tag to images(): "width", "height" (integers), "fileName", "type" (texts) and
    // "location" (the index of the picture's placeholder space in the result).
    platform::ui::AttributedString attrStringFromMarkup(std::string_view markup);

    const std::string& font() const { return font_; }
    void setFont(std::string font) { font_ = std::move(font); }
    const platform::ui::Color& color() const { return color_; }
    void setColor(const platform::ui::Color& color) { color_ = color; }
    const platform::ui::Color& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const platform::ui::Color& color) { strokeColor_ = color; }
    float strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(float width) { strokeWidth_ = width; }
    const std::vector<platform::Value>& images() const { return images_; }
    std::vector<platform::Value>& images() { return images_; }

    // The colour a markup colour name stands for (black, darkGray, lightGray, white, gray, red,
    // green, blue, cyan, yellow, magenta, orange, purple, brown, clear); none for any other.
    static std::optional<platform::ui::Color> namedColor(std::u16string_view name);

private:
    platform::ui::TextAttributes textAttributes() const;
    void appendText(platform::ui::AttributedString& out, std::u16string_view text) const;
    void applyFontTag(std::u16string_view tag);
    void appendImage(platform::ui::AttributedString& out, std::u16string_view tag);

    std::string font_ = "Arial";
    platform::ui::Color color_ = platform::ui::Color::blackColor();
    platform::ui::Color strokeColor_ = platform::ui::Color::whiteColor();
    float strokeWidth_ = 0;
    std::vector<platform::Value> images_;
};

}  // namespace markup
