/*
 * Draws styled text with tappable links and inline pictures, and turns taps into link follows or
 * delegate calls. links() merges, in a fixed order of precedence, custom links, links carried by
 * the text's runs, and detected web addresses and phone numbers; the first link to claim a range
 * keeps it. buildDocument turns the runs into a QTextDocument whose positions match the string's
 * own, with a picture room at each image position and the link colouring merged in. layout()
 * caches that document and its links for one width, and every setter drops the cache through
 * invalidate(). Hit tests, picture rects and drawing all read the cached layout, shifted by
 * verticalOffset().
 */
#include "platform/ui/AttributedLabel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace platform::ui {

namespace {

// Qt's text cursor takes CR LF for one paragraph break, the string counts two characters: the
// CR goes in as a zero-width space, so every position in the document is the string's own
// (a link after it keeps its colour and its tap area).
QChar documentChar(const QString& s, int i) {
    // For "a\r\nb" the CR becomes a zero-width space and the LF the paragraph break, so "b" sits
    // at index 3 in both the string and the document.
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') return QChar(0x200B);
    return s[i];
}

// Ranges are half-open: {0,3} and {3,2} do not overlap, and an empty range overlaps nothing.
bool overlaps(TextRange a, TextRange b) { return a.location < b.end() && b.location < a.end(); }

// Web addresses as the label kit finds them in plain text.
const QRegularExpression& webAddress() {
    // The address runs until whitespace, an angle bracket, a quote or full-width punctuation, so a
    // full stop written in CJK text right after the address is not taken into the link.
    static const QRegularExpression re(QStringLiteral(R"((?:https?|ftp)://[^\s<>"'，。；！？）]+|www\.[^\s<>"'，。；！？）]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Runs of digits (a leading plus, dashes and spaces inside) long enough to be a number
// someone can call; dates are not numbers.
const QRegularExpression& phoneNumber() {
    // The lookarounds keep a match from starting just after a word character or a plus, and from
    // ending just before a word character. The pattern is 7 to 20 characters long and starts and
    // ends with a digit.
    static const QRegularExpression re(QStringLiteral(R"((?<![\w+])\+?\d[\d -]{5,18}\d(?!\w))"));
    return re;
}

// Addresses of any scheme, and www. addresses: the digits of a page's path, query or port are
// never a number to call, whether or not the address itself becomes a link.
const QRegularExpression& anyAddress() {
    static const QRegularExpression re(
        QStringLiteral(R"((?:[a-z][a-z0-9+.-]*://|www\.)[^\s<>"'，。；！？）]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool looksLikeDate(const QString& s) {
    // Matches the whole text only in the shape four digits, dash, one or two digits, dash, one or
    // two digits.
    static const QRegularExpression re(QStringLiteral(R"(^\d{4}-\d{1,2}-\d{1,2}$)"));
    return re.match(s).hasMatch();
}

std::string number(double v) {
    std::ostringstream out;
    // Uses the stream's default formatting: 12.5 gives "12.5" and 3.0 gives "3".
    out << v;
    return out.str();
}

}  // namespace

struct AttributedLabel::Layout {
    double width = -1;
    std::unique_ptr<QTextDocument> document;
    // The links are kept with the document they coloured, so taps hit exactly the links that were
    // drawn.
    std::vector<Link> links;
};

InlineImage InlineImage::fromDescriptor(const Value& d) {
    InlineImage image;
    image.location = static_cast<int>(d["location"].asInt());
    image.size = {static_cast<double>(d["width"].asInt()), static_cast<double>(d["height"].asInt())};
    image.fileName = d["fileName"].asText();
    image.type = d["type"].asText();
    return image;
}

AttributedLabel::AttributedLabel(const Rect& frame) : View(frame) {}

AttributedLabel::~AttributedLabel() = default;

void AttributedLabel::invalidate() {
    // The ranges of a pressed link or image may not survive the change, so the pressed state goes
    // along with the cached layout.
    layout_.reset();
    pressedLink_.reset();
    pressedImage_.reset();
    update();
}

void AttributedLabel::setText(const std::string& text) { setAttributedText(AttributedString(text)); }

void AttributedLabel::setAttributedText(const AttributedString& text) { setAttributedText(text, {}); }

void AttributedLabel::setAttributedText(const AttributedString& text, std::vector<InlineImage> images) {
    text_ = text;
    images_ = std::move(images);
    invalidate();
}

void AttributedLabel::setImage(int index, const Image& image) {
    // An index outside the images is ignored.
    if (index < 0 || index >= static_cast<int>(images_.size())) return;
    images_[static_cast<std::size_t>(index)].image = image;
    invalidate();
}

void AttributedLabel::setFont(const Font& font) {
    font_ = font;
    invalidate();
}

void AttributedLabel::setTextColor(const Color& color) {
    textColor_ = color;
    invalidate();
}

void AttributedLabel::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    invalidate();
}

void AttributedLabel::setNumberOfLines(int lines) {
    // A negative count is treated as 0, which shows every line.
    lines_ = std::max(0, lines);
    invalidate();
}

void AttributedLabel::addCustomLink(const std::string& url, TextRange range) {
    // Empty and negative-length ranges are ignored.
    if (range.length <= 0) return;
    customLinks_.push_back({range, url});
    invalidate();
}

void AttributedLabel::removeAllCustomLinks() {
    customLinks_.clear();
    invalidate();
}

void AttributedLabel::setAutomaticallyDetectedLinkTypes(std::uint32_t types) {
    detectedTypes_ = types;
    invalidate();
}

void AttributedLabel::setUnderlineLinks(bool underline) {
    underlineLinks_ = underline;
    invalidate();
}

void AttributedLabel::setLinkColor(const Color& color) {
    linkColor_ = color;
    invalidate();
}

std::vector<AttributedLabel::Link> AttributedLabel::links() const {
    std::vector<Link> out;
    // A candidate is dropped when it overlaps a link already taken. That gives precedence to
    // custom links, then run links, then web addresses, then numbers.
    const auto free = [&out](TextRange r) {
        return std::none_of(out.begin(), out.end(), [r](const Link& l) { return overlaps(l.range, r); });
    };
    for (const Link& link : customLinks_) {
        if (free(link.range)) out.push_back(link);
    }
    for (const auto& run : text_.runs()) {
        if (run.attributes.link && free(run.range)) out.push_back({run.range, *run.attributes.link});
    }
    const QString& s = text_.string();
    if (detectedTypes_ & DataDetectorTypeLink) {
        for (auto it = webAddress().globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            const TextRange r{static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())};
            QString url = m.captured();
            if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) url.prepend(QLatin1String("http://"));
            if (free(r)) out.push_back({r, url.toStdString()});
        }
    }
    // Numbers become links only where something places the call.
    if ((detectedTypes_ & DataDetectorTypePhoneNumber) && Application::shared().canPlaceCalls()) {
        std::vector<TextRange> addresses;
        for (auto it = anyAddress().globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            addresses.push_back({static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())});
        }
        const auto insideAddress = [&addresses](TextRange r) {
            return std::any_of(addresses.begin(), addresses.end(), [r](TextRange a) { return overlaps(a, r); });
        };
        for (auto it = phoneNumber().globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            const QString found = m.captured().trimmed();
            QString digits;
            // Keeps only digits and plus signs. "+1 555-123-4567" dials "tel:+15551234567".
            for (const QChar c : found) {
                if (c.isDigit() || c == u'+') digits += c;
            }
            // The pattern allows spaces and dashes, so "1 2 3 4" matches but has only 4 digits and
            // is rejected.
            if (digits.size() < 7 || looksLikeDate(found)) continue;
            const TextRange r{static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength())};
            if (free(r) && !insideAddress(r)) out.push_back({r, "tel:" + digits.toStdString()});
        }
    }
    // Sorted by start, whichever source found each link.
    std::sort(out.begin(), out.end(), [](const Link& a, const Link& b) { return a.range.location < b.range.location; });
    return out;
}

Size AttributedLabel::pictureRoom(Size room) const {
    return Screen::main().boundedPictureRoom(room, width());
}

std::unique_ptr<QTextDocument> AttributedLabel::buildDocument(double width) const {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font_.toQFont());
    QTextOption option;
    option.setAlignment(toQtAlignment(alignment_));
    // A single line never wraps. Otherwise text wraps at words, and a word wider than the label
    // breaks anywhere.
    option.setWrapMode(lines_ == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    doc->setTextWidth(width);

    std::map<int, std::size_t> imageAt;
    // Maps a position to an image index. When two images share a position, the later one wins.
    for (std::size_t i = 0; i < images_.size(); ++i) imageAt[images_[i].location] = i;

    QTextCursor cursor(doc.get());
    const QString& s = text_.string();
    for (const auto& run : text_.runs()) {
        const TextAttributes& a = run.attributes;
        const Font font = a.font.value_or(font_);
        QTextCharFormat format;
        format.setFont(font.toQFont());
        format.setForeground(a.foregroundColor.value_or(textColor_).toQColor());
        if (a.strokeColor && a.strokeWidth && *a.strokeWidth != 0) {
            // The stroke width is a percentage of the point size: -3 at 12 pt gives a 0.36-point
            // pen. A negative width keeps the fill.
            format.setTextOutline(QPen(a.strokeColor->toQColor(), std::abs(*a.strokeWidth) / 100 * font.pointSize()));
            // A positive width outlines without filling.
            if (*a.strokeWidth > 0) format.setForeground(Qt::transparent);
        }
        if (a.underline) format.setFontUnderline(*a.underline);

        // Characters of one run are gathered into pending, so each stretch is inserted with one
        // insertText in the run's format.
        QString pending;
        for (int i = run.range.location; i < run.range.end(); ++i) {
            const auto image = imageAt.find(i);
            // In a placeholder run every character becomes a room; elsewhere only image positions
            // do. Each room takes one document position, so positions stay aligned with the
            // string.
            if (!a.placeholder && image == imageAt.end()) {
                pending += documentChar(s, i);
                continue;
            }
            cursor.insertText(pending, format);
            pending.clear();
            // A room for a picture: as wide and high as its placeholder says, on the baseline.
            Size room = a.placeholder.value_or(Size{});
            // The room stays transparent until setImage gives its picture.
            QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            if (image != imageAt.end()) {
                const InlineImage& inline_ = images_[image->second];
                if (!a.placeholder) room = inline_.size;
                if (!inline_.image.isNull()) picture = inline_.image.pixmap().toImage();
            }
            // Named by string index, so every room has its own resource.
            const QString name = QStringLiteral("room:%1").arg(i);
            doc->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(picture));
            QTextImageFormat room_format;
            room_format.setName(name);
            // Scaled the same way rectForImage scales it, so the drawn room and the tap rect
            // agree.
            room = pictureRoom(room);
            room_format.setWidth(room.width);
            room_format.setHeight(room.height);
            cursor.insertImage(room_format);
        }
        cursor.insertText(pending, format);
    }

    // Inside layout() the fresh links are stored before this runs, so they are not computed twice.
    // sizeThatFits without a cached layout computes them here.
    for (const Link& link : layout_ ? layout_->links : links()) {
        QTextCursor span(doc.get());
        // Both ends are clamped to the string's length.
        span.setPosition(std::min(link.range.location, s.size() > 0 ? int(s.size()) : 0));
        span.setPosition(std::min(link.range.end(), int(s.size())), QTextCursor::KeepAnchor);
        QTextCharFormat linkFormat;
        linkFormat.setForeground(linkColor_.toQColor());
        if (underlineLinks_) linkFormat.setFontUnderline(true);
        span.mergeCharFormat(linkFormat);
    }
    return doc;
}

const AttributedLabel::Layout& AttributedLabel::layout() const {
    // The width is at least 1. The layout is rebuilt only when the width differs or after
    // invalidate().
    const double w = std::max(1.0, double(width()));
    if (!layout_ || layout_->width != w) {
        auto fresh = std::make_unique<Layout>();
        fresh->width = w;
        fresh->links = links();
        // Assigned before buildDocument, which reads layout_->links.
        layout_ = std::move(fresh);
        layout_->document = buildDocument(w);
    }
    return *layout_;
}

// The height of the lines shown: all of them, or the first numberOfLines.
double AttributedLabel::contentHeight() const {
    const Layout& l = layout();
    // 0 means every line. Otherwise the result is the bottom of the n-th line counted across
    // paragraphs, or the bottom of the last line when there are fewer.
    if (lines_ == 0) return l.document->size().height();
    int counted = 0;
    double bottom = 0;
    for (QTextBlock block = l.document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* tl = block.layout();
        const QPointF origin = l.document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            bottom = origin.y() + line.y() + line.height();
            if (++counted == lines_) return bottom;
        }
    }
    return bottom;
}

double AttributedLabel::verticalOffset() const {
    // Centred (or at the bottom) unless the text does not fit: then from the top.
    const double room = std::max(0.0, height() - contentHeight());
    switch (verticalAlignment_) {
        case ContentVerticalAlignment::Top: return 0;
        case ContentVerticalAlignment::Bottom: return room;
        case ContentVerticalAlignment::Center: break;
    }
    return room / 2;
}

void AttributedLabel::setVerticalAlignment(ContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    // Alignment only shifts drawing, so the cached document stays.
    update();
}

std::vector<Rect> AttributedLabel::rectsForRange(TextRange range) const {
    std::vector<Rect> rects;
    const Layout& l = layout();
    const double top = verticalOffset();
    for (QTextBlock block = l.document->begin(); block.isValid(); block = block.next()) {
        const int blockStart = block.position();
        // Skips paragraphs wholly outside the range. A block's length includes its separator.
        if (blockStart > range.end() || blockStart + block.length() <= range.location) continue;
        const QTextLayout* tl = block.layout();
        const QPointF origin = l.document->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            // Clipped to each line, so a range that wraps gives one rect per line.
            const int from = std::max(range.location, blockStart + line.textStart());
            const int to = std::min(range.end(), blockStart + line.textStart() + line.textLength());
            if (from >= to) continue;
            const double x1 = line.cursorToX(from - blockStart);
            const double x2 = line.cursorToX(to - blockStart);
            rects.push_back({origin.x() + std::min(x1, x2), top + origin.y() + line.y(), std::abs(x2 - x1), line.height()});
        }
    }
    return rects;
}

std::optional<AttributedLabel::Link> AttributedLabel::linkAtPoint(Point point) const {
    for (const Link& link : layout().links) {
        for (const Rect& r : rectsForRange(link.range)) {
            if (r.contains(point)) return link;
        }
    }
    return std::nullopt;
}

Rect AttributedLabel::rectForImage(int index) const {
    if (index < 0 || index >= static_cast<int>(images_.size())) return {};
    const InlineImage& image = images_[static_cast<std::size_t>(index)];
    // An image occupies one position in the document.
    const auto rects = rectsForRange({image.location, 1});
    if (rects.empty()) return {};
    const TextAttributes a = text_.attributesAtIndex(image.location);
    const Size room = pictureRoom(a.placeholder.value_or(image.size));
    // The room stands on the baseline of its line.
    const Layout& l = layout();
    const QTextBlock block = l.document->findBlock(image.location);
    const QTextLine line = block.layout()->lineForTextPosition(image.location - block.position());
    const double origin = l.document->documentLayout()->blockBoundingRect(block).top();
    // The room's top is the baseline minus its height.
    const double baseline = verticalOffset() + origin + line.y() + line.ascent();
    return {rects.front().x(), baseline - room.height, room.width, room.height};
}

std::vector<AttributedLabel::ImagePlacement> AttributedLabel::imagePlacements() const {
    std::vector<ImagePlacement> out;
    for (std::size_t i = 0; i < images_.size(); ++i) {
        const Rect r = rectForImage(static_cast<int>(i));
        // Flips to a bottom-left origin: label height 100 and rect maxY 30 give y 70. The text has
        // the form "{{x, y}, {w, h}}".
        const double flippedY = height() - r.maxY();
        out.push_back({images_[i].fileName,
                       "{{" + number(r.x()) + ", " + number(flippedY) + "}, {" + number(r.width()) + ", " +
                           number(r.height()) + "}}",
                       images_[i].type});
    }
    return out;
}

std::optional<int> AttributedLabel::imageAtPoint(Point point) const {
    for (std::size_t i = 0; i < images_.size(); ++i) {
        if (rectForImage(static_cast<int>(i)).contains(point)) return static_cast<int>(i);
    }
    return std::nullopt;
}

Size AttributedLabel::sizeThatFits(Size size) const {
    // Without a width, 1e6 acts as no limit. A single-line label is laid out without a text width,
    // and the result is capped at the width and rounded up.
    const double w = size.width > 0 ? size.width : 1e6;
    auto doc = buildDocument(lines_ == 1 ? -1 : w);
    const QSizeF natural = doc->size();
    return {std::ceil(std::min(w, natural.width())), std::ceil(natural.height())};
}

// Also covers a change of height, which the width check in layout() would miss.
void AttributedLabel::resizeEvent(QResizeEvent*) { layout_.reset(); }

void AttributedLabel::drawContent(QPainter& painter) {
    if (text_.length() == 0) return;
    const Layout& l = layout();
    // The highlight is drawn under the text and widened by one point on each side.
    if (pressedLink_) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 50));
        for (const Rect& r : rectsForRange(pressedLink_->range)) {
            painter.drawRoundedRect(QRectF(r.x() - 1, r.y(), r.width() + 2, r.height()), 3, 3);
        }
        painter.restore();
    }
    painter.save();
    const double top = verticalOffset();
    painter.translate(0, top);
    // Draws only the counted lines, and nothing below the view's bottom.
    l.document->drawContents(&painter, QRectF(0, 0, width(), std::min(contentHeight(), height() - top)));
    painter.restore();
}

bool AttributedLabel::touchesBegan(Point point) {
    pressedLink_ = linkAtPoint(point);
    pressedImage_.reset();
    // A link takes precedence over an image under the same point.
    if (!pressedLink_) pressedImage_ = imageAtPoint(point);
    update();
    // True only when something was hit, so the touch is claimed only then.
    return pressedLink_ || pressedImage_;
}

void AttributedLabel::touchesEnded(Point point) {
    // The pressed state is cleared before the delegate runs, so the highlight goes even if the
    // delegate replaces the text.
    const auto link = std::exchange(pressedLink_, std::nullopt);
    const auto image = std::exchange(pressedImage_, std::nullopt);
    update();
    if (link) {
        const auto now = linkAtPoint(point);
        // Followed only when the touch ends on the same link it began on.
        if (!now || !(*now == *link)) return;
        // The delegate may destroy the label. The QPointer tells whether it is still alive, and
        // the follow defaults to yes when there is no delegate.
        QPointer<AttributedLabel> alive(this);
        const bool follow = delegate_.ask(true, [&](AttributedLabelDelegate& d) {
            return d.attributedLabelShouldFollowLink(*this, link->url);
        });
        if (follow && alive) Application::shared().openURL(link->url);
    } else if (image && imageAtPoint(point) == image) {
        delegate_.tell([&](AttributedLabelDelegate& d) { d.attributedLabelDidTapImage(*this, *image); });
    }
}

void AttributedLabel::touchesCancelled() {
    pressedLink_.reset();
    pressedImage_.reset();
    update();
}

std::string AttributedLabel::describe() const { return View::describe() + " \"" + text() + "\""; }

}  // namespace platform::ui
