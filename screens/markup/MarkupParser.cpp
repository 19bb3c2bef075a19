#include "screens/markup/MarkupParser.h"

#include "Common/Utf16Text.h"
#include "screens/markup/MarkupSplitter.h"
#include "platform/ui/Screen.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace markup {
namespace {

using platform::ui::AttributedString;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Size;
using platform::ui::TextAttributes;

// The attribute expressions, compiled once for the whole run. The class after "=" holds the
// apostrophe and the double quote, so a value may stand in either.
enum AttributeExpression {
    kStrokeColor,
    kColor,
    kFace,
    kWidth,
    kHeight,
    kSrc,
    kType,
    kExpressionCount
};

const icu::RegexPattern* attributePattern(AttributeExpression which) {
    static const auto patterns = [] {
        static constexpr std::array<const char16_t*, kExpressionCount> kSources = {
            u"(?<=strokeColor=['\"])\\w+",     u"(?<=color=['\"])\\w+",
            u"(?<=face=['\"])[^['\"]]+",       u"(?<=width=['\"])[^['\"]]+",
            u"(?<=height=['\"])[^['\"]]+",     u"(?<=src=['\"])[^['\"]]+",
            u"(?<=type=['\"])[^['\"]]+",
        };
        std::array<std::unique_ptr<icu::RegexPattern>, kExpressionCount> compiled;
        for (std::size_t i = 0; i < kSources.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            compiled[i].reset(icu::RegexPattern::compile(icu::UnicodeString(kSources[i]), 0, status));
            if (U_FAILURE(status)) compiled[i].reset();
        }
        return compiled;
    }();
    return patterns[which].get();
}

// Calls `found` with every match of the expression in the tag, in order.
void forEachMatch(AttributeExpression which, std::u16string_view tag,
                  const std::function<void(std::u16string_view)>& found) {
    const icu::RegexPattern* pattern = attributePattern(which);
    if (!pattern) return;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(false, tag.data(), static_cast<int32_t>(tag.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status)) return;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t from = matcher->start(status);
        const int32_t to = matcher->end(status);
        found(tag.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    }
}

// The last match of an expression, as the format reads attributes (the last one wins).
std::optional<std::u16string> lastMatch(AttributeExpression which, std::u16string_view tag) {
    std::optional<std::u16string> value;
    forEachMatch(which, tag, [&](std::u16string_view v) { value = std::u16string(v); });
    return value;
}

std::u16string replaceAll(std::u16string text, std::u16string_view what, std::u16string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::u16string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
    return text;
}

std::string utf8(std::u16string_view text) { return Utf16Text::toUtf8(text); }

}  // namespace

std::optional<Color> MarkupParser::namedColor(std::u16string_view name) {
    static const std::array<std::pair<std::u16string_view, Color>, 15> kNamed = {{
        {u"black", Color::blackColor()},         {u"darkGray", Color::darkGrayColor()},
        {u"lightGray", Color::lightGrayColor()}, {u"white", Color::whiteColor()},
        {u"gray", Color::grayColor()},           {u"red", Color::redColor()},
        {u"green", Color::greenColor()},         {u"blue", Color::blueColor()},
        {u"cyan", Color::cyanColor()},           {u"yellow", Color::yellowColor()},
        {u"magenta", Color::magentaColor()},     {u"orange", Color::orangeColor()},
        {u"purple", Color::purpleColor()},       {u"brown", Color::brownColor()},
        {u"clear", Color::clearColor()},
    }};
    for (const auto& [known, color] : kNamed) {
        if (known == name) return color;
    }
    return std::nullopt;
}

TextAttributes MarkupParser::textAttributes() const {
    TextAttributes attributes;
    attributes.foregroundColor = color_;
    attributes.font = Font::fontWithName(font_, kFontSize);
    attributes.strokeColor = strokeColor_;
    attributes.strokeWidth = static_cast<double>(strokeWidth_);
    return attributes;
}

void MarkupParser::appendText(AttributedString& out, std::u16string_view text) const {
    // The entities carry no semicolon: one written after them stays in the text.
    std::u16string plain = replaceAll(std::u16string(text), u"&lt", u"<");
    plain = replaceAll(std::move(plain), u"&gt", u">");
    if (plain.empty()) return;
    out.append(utf8(plain), textAttributes());
}

void MarkupParser::applyFontTag(std::u16string_view tag) {
    forEachMatch(kStrokeColor, tag, [this](std::u16string_view value) {
        if (value == u"none") {
            strokeWidth_ = 0;
            return;
        }
        // An unknown name changes nothing: neither the outline nor its colour.
        if (const auto named = namedColor(value)) {
            strokeWidth_ = -2.0f;
            strokeColor_ = *named;
        }
    });
    forEachMatch(kColor, tag, [this](std::u16string_view value) {
        if (const auto named = namedColor(value)) color_ = *named;
    });
    forEachMatch(kFace, tag, [this](std::u16string_view value) { font_ = utf8(value); });
}

void MarkupParser::appendImage(AttributedString& out, std::u16string_view tag) {
    const int width = Utf16Text::intValue(lastMatch(kWidth, tag).value_or(u""));
    const int height = Utf16Text::intValue(lastMatch(kHeight, tag).value_or(u""));
    platform::Value::Dictionary descriptor;
    descriptor["width"] = width;
    descriptor["height"] = height;
    descriptor["fileName"] = utf8(lastMatch(kSrc, tag).value_or(u""));
    descriptor["type"] = utf8(lastMatch(kType, tag).value_or(u""));
    descriptor["location"] = out.length();
    images_.emplace_back(std::move(descriptor));

    // The room stands on the baseline: as high as the picture above it, nothing below. A
    // negative size takes no room, and none is wider than the screen or more than a few
    // screens high (a server's size in the millions would keep the layout busy for minutes).
    TextAttributes room;
    room.placeholder = platform::ui::Screen::main().boundedPictureRoom(
        Size{static_cast<double>(width), static_cast<double>(height)});
    out.append(" ", room);
}

AttributedString MarkupParser::attrStringFromMarkup(std::string_view markup) {
    const std::u16string input = Utf16Text::fromUtf8(markup);
    const std::u16string_view text(input);
    AttributedString out;
    for (const MarkupPiece& piece : splitMarkup(text)) {
        const std::u16string_view whole = text.substr(piece.start, piece.length);
        // The text before the first "<", and the tag up to the next "<" (with its ">").
        const std::size_t open = whole.find(u'<');
        appendText(out, whole.substr(0, open));
        if (open == std::u16string_view::npos) continue;
        std::u16string_view tag = whole.substr(open + 1);
        tag = tag.substr(0, tag.find(u'<'));
        if (tag.starts_with(u"font")) {
            applyFontTag(tag);
        } else if (tag.starts_with(u"img")) {
            appendImage(out, tag);
        }
    }
    return out;
}

}  // namespace markup
