#pragma once
// A label of rich text: runs of colour, font and outline by UTF-16 range, links that a tap
// follows (custom ones by range and URL, and web addresses and telephone numbers it finds by
// itself), and inline pictures at character positions. The screens' markup becomes an
// AttributedString with one placeholder character per picture; the label lays the text out
// around the rooms and draws each picture it has been given in its room (a room without a
// picture stays empty).
#include "platform/foundation/Value.h"
#include "platform/ui/AttributedLabelDelegate.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/DataDetectorTypes.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

namespace platform::ui {

struct InlineImage {
    int location = 0;  // index of the picture's placeholder character, in UTF-16 units
    Size size;         // its room, when the character carries no placeholder attribute
    std::string fileName;
    std::string type;
    Image image;  // drawn in the room; none: the room stays empty

    // From the markup parser's descriptor: "width", "height", "fileName", "type", "location".
    static InlineImage fromDescriptor(const Value& descriptor);
};

class AttributedLabel : public View {
public:
    struct Link {
        TextRange range;
        std::string url;
        friend bool operator==(const Link&, const Link&) = default;
    };
    // Where a picture went, as the label kit records it: the rectangle as text
    // "{{x, y}, {width, height}}" in label coordinates with the origin at the bottom left.
    struct ImagePlacement {
        std::string fileName;
        std::string rect;
        std::string type;
    };

    explicit AttributedLabel(const Rect& frame = {});
    ~AttributedLabel() override;

    // Plain text in font() and textColor().
    void setText(const std::string& text);
    std::string text() const { return text_.text(); }
    void setAttributedText(const AttributedString& text);
    void setAttributedText(const AttributedString& text, std::vector<InlineImage> images);
    const AttributedString& attributedText() const { return text_; }
    const std::vector<InlineImage>& images() const { return images_; }
    // Gives a picture to a room later (a download that finished).
    void setImage(int index, const Image& image);

    // For the characters whose runs set no font or colour.
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    void setTextAlignment(TextAlignment alignment);
    // Centred in a taller label by default; a text frame drawn from the top sets Top.
    void setVerticalAlignment(ContentVerticalAlignment alignment);
    // 0: as many lines as the text needs (drawn from the top when they do not fit).
    void setNumberOfLines(int lines);
    int numberOfLines() const { return lines_; }

    void addCustomLink(const std::string& url, TextRange range);
    void removeAllCustomLinks();
    // Which kinds of text become links by themselves (web addresses and telephone numbers
    // by default); custom links win where they overlap. Telephone numbers become links only
    // while the application can place calls, and never inside an address.
    void setAutomaticallyDetectedLinkTypes(std::uint32_t types);
    void setUnderlineLinks(bool underline);
    void setLinkColor(const Color& color);
    std::vector<Link> links() const;
    // The link under a point of the label, if any.
    std::optional<Link> linkAtPoint(Point point) const;
    // Where the characters of a range are drawn, one rectangle per line, in label coordinates.
    std::vector<Rect> rectsForRange(TextRange range) const;

    // The room of picture `index` in label coordinates (origin top left); empty when the
    // index or its character is not laid out.
    Rect rectForImage(int index) const;
    std::vector<ImagePlacement> imagePlacements() const;

    void setDelegate(DelegatePointer<AttributedLabelDelegate> delegate) { delegate_ = std::move(delegate); }

    Size sizeThatFits(Size size) const override;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    bool touchesBegan(Point point) override;
    void touchesEnded(Point point) override;
    void touchesCancelled() override;

private:
    struct Layout;
    void invalidate();
    const Layout& layout() const;
    std::unique_ptr<QTextDocument> buildDocument(double width) const;
    // A picture's room as laid out: no wider than the label, a few screens high.
    Size pictureRoom(Size room) const;
    std::optional<int> imageAtPoint(Point point) const;
    double contentHeight() const;
    double verticalOffset() const;

    AttributedString text_;
    std::vector<InlineImage> images_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
    int lines_ = 1;
    std::vector<Link> customLinks_;
    std::uint32_t detectedTypes_ = DataDetectorTypeLink | DataDetectorTypePhoneNumber;
    bool underlineLinks_ = true;
    Color linkColor_ = Color::blueColor();
    std::optional<Link> pressedLink_;
    std::optional<int> pressedImage_;
    DelegatePointer<AttributedLabelDelegate> delegate_;
    mutable std::unique_ptr<Layout> layout_;
};

}  // namespace platform::ui
