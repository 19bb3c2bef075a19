#pragma once
// Text with attributes over ranges of UTF-16 units, as the screens build rich text: colour,
// font, outline, underline, a link, and the room an inline picture takes. Ranges that
// reach past the end are cut at it; attributes a range does not set keep their values.
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextRange.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
    std::optional<Color> strokeColor;
    // In per cent of the font size: positive draws only the outline, negative fills and
    // outlines, 0 none.
    std::optional<double> strokeWidth;
    std::optional<bool> underline;
    std::optional<std::string> link;
    // Room for an inline picture on this character: `width` wide, `height` above the
    // baseline and nothing below it.
    std::optional<Size> placeholder;

    // The attributes of `other` that are set win.
    TextAttributes merged(const TextAttributes& other) const;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(const std::string& text, const TextAttributes& attributes = {});

    const QString& string() const { return text_; }
    std::string text() const { return text_.toStdString(); }
    int length() const { return static_cast<int>(text_.size()); }

    void append(const std::string& text, const TextAttributes& attributes = {});
    void append(const AttributedString& other);
    // Sets the attributes that `attributes` sets over the range, keeping the others.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void setForegroundColor(const Color& color, TextRange range);
    void setFont(const Font& font, TextRange range);
    void setStroke(const Color& color, double width, TextRange range);
    void setUnderline(bool underline, TextRange range);
    void setLink(const std::string& url, TextRange range);

    TextAttributes attributesAtIndex(int index, TextRange* effectiveRange = nullptr) const;
    // Back to back from 0 to length(), neighbours always differ.
    const std::vector<Run>& runs() const { return runs_; }

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    TextRange clamp(TextRange range) const;
    void splitAt(int index);
    void mergeNeighbours();

    QString text_;
    std::vector<Run> runs_;
};

}  // namespace platform::ui
