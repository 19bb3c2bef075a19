#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <optional>

namespace platform::ui {

Label::Label(const Rect& frame, const std::string& text) : View(frame), text_(text) {
    setUserInteractionEnabled(false);
}

void Label::setText(const std::string& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

void Label::setFont(const Font& font) {
    font_ = font;
    update();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    update();
}

void Label::setHighlightedTextColor(const Color& color) {
    highlightedColor_ = color;
    update();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    update();
}

void Label::setNumberOfLines(int lines) {
    lines_ = std::max(0, lines);
    update();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreak_ = mode;
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsToFit_ = adjusts;
    update();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = size;
    update();
}

void Label::setShadow(const Color& color, Point offset) {
    shadowColor_ = color;
    shadowOffset_ = offset;
    update();
}

int Label::maxLines() const {
    if (lines_ > 0) return lines_;
    const double lineHeight = font_.lineHeight();
    return std::max(1, static_cast<int>(std::floor(frame().height() / lineHeight)));
}

double Label::drawnFontSize() const {
    if (!adjustsToFit_ || lines_ != 1 || text_.empty()) return font_.pointSize();
    const double width = frame().width();
    const double floor = minimumFontSize_ > 0 ? minimumFontSize_ : font_.pointSize();
    double size = font_.pointSize();
    while (size > floor && font_.withSize(size).measure(text_).width > width) size -= 0.5;
    return std::max(size, floor);
}

// Breaks the text into the lines that fit `width`, truncating the last one as the mode says.
QString Label::layoutText(const Font& font, double width) const {
    const QFontMetricsF metrics(font.toQFont());
    const QString all = QString::fromStdString(text_);
    const int limit = maxLines();
    QStringList out;
    const QStringList paragraphs = all.split('\n');
    for (int p = 0; p < paragraphs.size() && out.size() < limit; ++p) {
        QTextLayout layout(paragraphs[p], font.toQFont());
        QTextOption option;
        option.setWrapMode(lineBreak_ == LineBreakMode::CharacterWrap ? QTextOption::WrapAnywhere
                                                                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const auto linesBefore = out.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (out.size() + 1 == limit) {
                // The last line that fits holds the rest of the paragraph, truncated.
                QString rest = paragraphs[p].mid(line.textStart());
                const bool more = p + 1 < paragraphs.size();
                if (lineBreak_ == LineBreakMode::Clip || lineBreak_ == LineBreakMode::WordWrap ||
                    lineBreak_ == LineBreakMode::CharacterWrap) {
                    out << rest;
                } else {
                    if (more) rest += QStringLiteral("…");
                    out << metrics.elidedText(rest, toElideMode(lineBreak_), width);
                }
                break;
            }
            out << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // An empty paragraph is one empty line, whether or not the layout gave it one.
        if (paragraphs[p].isEmpty() && out.size() == linesBefore && out.size() < limit) out << QString();
    }
    return out.join('\n');
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    if (lines_ == 1) return font_.measure(text_);
    const double width = size.width > 0 ? size.width : 1e6;
    Size wrapped = font_.measure(text_, width);
    if (lines_ > 0) wrapped.height = std::min(wrapped.height, std::ceil(lines_ * font_.lineHeight()));
    return wrapped;
}

void Label::drawContent(QPainter& painter) {
    if (text_.empty()) return;
    const Font font = font_.withSize(drawnFontSize());
    const double width = frame().width();
    const QString shown = layoutText(font, width);
    painter.setFont(font.toQFont());
    const QRectF box(0, 0, width, frame().height());
    const int flags = int(toQtAlignment(alignment_) | Qt::AlignVCenter);
    if (shadowColor_ && !shadowColor_->isClear()) {
        painter.setPen(shadowColor_->toQColor());
        painter.drawText(box.translated(shadowOffset_.x, shadowOffset_.y), flags, shown);
    }
    const Color color = highlighted_ && highlightedColor_ ? *highlightedColor_ : textColor_;
    painter.setPen(color.toQColor());
    painter.drawText(box, flags, shown);
}

std::string Label::describe() const { return View::describe() + " \"" + text_ + "\""; }

}  // namespace platform::ui
