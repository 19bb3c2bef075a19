#include "screens/markup/MarkupLabelRecipe.h"

#include "Common/Utf16Text.h"
#include "screens/markup/CSImageView.h"
#include "screens/markup/MarkupParser.h"
#include "platform/ui/Application.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace markup {

using platform::ui::AttributedLabel;
using platform::ui::AttributedString;
using platform::ui::InlineImage;
using platform::ui::Rect;

namespace {

// A match: its text and where it stands in the input, in UTF-16 units.
struct Span {
    std::string text;
    int32_t from = 0;
    int32_t to = 0;
};

// Every match of an ICU expression in the text, in order.
std::vector<Span> spansOf(const icu::RegexPattern* pattern, std::string_view text) {
    std::vector<Span> found;
    if (!pattern) return found;
    const std::u16string input = Utf16Text::fromUtf8(text);
    const icu::UnicodeString subject(false, input.data(), static_cast<int32_t>(input.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status)) return found;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t from = matcher->start(status);
        const int32_t to = matcher->end(status);
        found.push_back({Utf16Text::toUtf8(std::u16string_view(input).substr(static_cast<std::size_t>(from),
                                                                              static_cast<std::size_t>(to - from))),
                         from, to});
    }
    return found;
}

std::unique_ptr<icu::RegexPattern> compile(const char16_t* expression) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(expression), 0, status));
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

const icu::RegexPattern* webLinkPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(u"(https?|ftp|file)+://[^\\s]*");
    return pattern.get();
}

// How the two recipes differ: the live screens set the system font at 15 points; the
// demonstration wraps the text in its own font tag, sets its own font and links telephone
// numbers as well.
struct RecipeStyle {
    std::string wrapBefore;
    platform::ui::Font font;
    bool linkPhoneNumbers = false;
};

// A link whose text occurs twice is a link once, where it first stands.
void addFirstOccurrenceLinks(const std::vector<std::string>& links, const AttributedString& text,
                             AttributedLabel& label) {
    for (const std::string& link : links) {
        const QString needle = QString::fromStdString(link);
        const int at = static_cast<int>(text.string().indexOf(needle));
        if (at >= 0) label.addCustomLink(link, {at, static_cast<int>(needle.size())});
    }
}

void render(std::string_view text, AttributedLabel& label,
            platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate, const RecipeStyle& style) {
    label.update();
    const std::string markup = style.wrapBefore + std::string(text);
    const std::vector<std::string> links = webLinksInMarkup(markup);

    MarkupParser parser;
    AttributedString attributed = parser.attrStringFromMarkup(markup);
    attributed.setFont(style.font, {0, attributed.length()});

    std::vector<InlineImage> images;
    for (const platform::Value& descriptor : parser.images()) images.push_back(InlineImage::fromDescriptor(descriptor));
    label.setBackgroundColor(platform::ui::Color::clearColor());
    label.setAttributedText(attributed, std::move(images));

    // The web links go first: where a number's first occurrence lies in one of them, the
    // address stays whole (the first custom link wins an overlap).
    addFirstOccurrenceLinks(links, attributed, label);
    if (style.linkPhoneNumbers && platform::ui::Application::shared().canPlaceCalls()) {
        addFirstOccurrenceLinks(phoneNumbersInMarkup(markup), attributed, label);
    }
    // A text frame fills from the top of the label, however tall the label is.
    label.setVerticalAlignment(platform::ui::ContentVerticalAlignment::Top);
    label.setDelegate(std::move(delegate));
    label.setUnderlineLinks(true);
}

}  // namespace

std::vector<std::string> webLinksInMarkup(std::string_view text) {
    std::vector<std::string> links;
    for (Span& link : spansOf(webLinkPattern(), text)) links.push_back(std::move(link.text));
    return links;
}

std::vector<std::string> phoneNumbersInMarkup(std::string_view text) {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile(u"\\d{3}-\\d{7}|\\d{3}-\\d{7}|\\d{4}-\\d{8}|\\d{4}-\\d{8}|1+[358]+\\d{9}|\\d{8}|\\d{7}");
    // The digits of a web link (its path, query or port) are no number to call.
    const std::vector<Span> links = spansOf(webLinkPattern(), text);
    std::vector<std::string> numbers;
    for (const Span& number : spansOf(pattern.get(), text)) {
        const bool inLink = std::any_of(links.begin(), links.end(), [&number](const Span& link) {
            return number.from < link.to && link.from < number.to;
        });
        if (!inLink) numbers.push_back(number.text);
    }
    return numbers;
}

void creatAttributedLabel(std::string_view text, AttributedLabel& label,
                          platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate) {
    render(text, label, std::move(delegate), RecipeStyle{{}, platform::ui::Font::systemFontOfSize(15), false});
}

void creatDemoAttributedLabel(std::string_view text, AttributedLabel& label,
                              platform::ui::DelegatePointer<platform::ui::AttributedLabelDelegate> delegate) {
    render(text, label, std::move(delegate),
           RecipeStyle{"<font color='black' strokeColor='gray' face='Palatino'>",
                       platform::ui::Font::fontWithName(".Helvetica NeueUI", 14), true});
    label.repaint();
    drawImage(label);
}

void drawImage(AttributedLabel& label) {
    auto* pictures = label.makeSubview<CSImageView>(label.bounds());
    pictures->setImageInfoArr(label.imagePlacements());
    pictures->initImageArr();
    label.sendSubviewToBack(pictures);
}

}  // namespace markup
