/*
 * Fills an attributed label from markup text. The parser yields the styled string and inline image
 * descriptors, which become the label's text and images. Web links are found by a regex over the
 * raw markup before parsing. Each one is then made a tappable, underlined link where its text
 * first occurs in the parsed string, so a link whose text the parser changes gets no link.
 */
#include "more/markup/MarkupLabelRecipe.h"

#include "Common/Utf16Text.h"
#include "more/markup/MarkupParser.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace markup {

using platform::ui::AttributedLabel;
using platform::ui::AttributedString;
using platform::ui::InlineImage;

std::vector<std::string> webLinksInMarkup(std::string_view text) {
    // The pattern is compiled once per process. If compiling yields no pattern, the static stays
    // null and every call returns no links.
    static const std::unique_ptr<icu::RegexPattern> pattern([] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::RegexPattern::compile(icu::UnicodeString(u"(https?|ftp|file)+://[^\\s]*"), 0, status);
    }());
    std::vector<std::string> links;
    if (!pattern) return links;
    const std::u16string input = Utf16Text::fromUtf8(text);
    // This UnicodeString aliases input read-only without copying, so input must outlive the
    // matcher. Match offsets are therefore UTF-16 indexes into input.
    const icu::UnicodeString subject(false, input.data(), static_cast<int32_t>(input.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status)) return links;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t from = matcher->start(status);
        const int32_t to = matcher->end(status);
        links.push_back(Utf16Text::toUtf8(std::u16string_view(input).substr(
            static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))));
    }
    return links;
}

void creatAttributedLabel(std::string_view text, AttributedLabel& label,
                          platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate) {
    label.update();
    const std::vector<std::string> links = webLinksInMarkup(text);

    MarkupParser parser;
    AttributedString attributed = parser.attrStringFromMarkup(text);
    attributed.setFont(platform::ui::Font::systemFontOfSize(15), {0, attributed.length()});

    std::vector<InlineImage> images;
    for (const platform::Value& descriptor : parser.images()) images.push_back(InlineImage::fromDescriptor(descriptor));
    label.setBackgroundColor(platform::ui::Color::clearColor());
    label.setAttributedText(attributed, std::move(images));

    // A link whose text occurs twice is a link once, where it first stands.
    for (const std::string& link : links) {
        // indexOf counts UTF-16 units of the QString. The length below comes from the same
        // conversion, so both measure the range in the same units.
        const int at = static_cast<int>(attributed.string().indexOf(QString::fromStdString(link)));
        if (at < 0) continue;
        const int length = static_cast<int>(QString::fromStdString(link).size());
        label.addCustomLink(link, {at, length});
    }
    // A text frame fills from the top of the label, however tall the label is.
    label.setVerticalAlignment(platform::ui::ContentVerticalAlignment::Top);
    label.setDelegate(std::move(delegate));
    label.setUnderlineLinks(true);
}

}  // namespace markup
