#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <limits>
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
    // As many lines as the frame holds at the phone's line spacing (a hair of tolerance for
    // frames given as whole multiples), and no more than the label's number of lines.
    const double spacing = font_.withSize(drawnFontSize()).lineSpacing();
    const int fitting = std::max(1, static_cast<int>(std::floor(frame().height() / spacing + 0.01)));
    return lines_ > 0 ? std::min(lines_, fitting) : fitting;
}

double Label::drawnFontSize() const {
    if (!adjustsToFit_ || lines_ != 1 || text_.empty()) return font_.pointSize();
    const double width = frame().width();
    const double full = font_.measure(text_).width;
    if (full <= width || width <= 0) return font_.pointSize();
    // Without a minimum the text shrinks as far as the width needs.
    const double floor = minimumFontSize_ > 0 ? std::min(minimumFontSize_, font_.pointSize()) : kSmallestFontSize;
    // Width grows about linearly with the size: start from the proportional guess, then step
    // down until the text fits.
    double size = std::floor(font_.pointSize() * width / full * 2) / 2;
    while (size > floor && font_.withSize(size).measure(text_).width > width) size -= 0.5;
    return std::max(size, floor);
}

QStringList Label::layoutText(const Font& font, double width) const { return wrappedLines(font, width, maxLines()); }

namespace {

QString withoutTrailingSpace(const QString& line) {
    auto end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) --end;
    return line.left(end);
}

// Whether any paragraph after `index` has something to show: blank lines left out at the end
// are no hidden text and earn no ellipsis.
bool textFollows(const QStringList& paragraphs, qsizetype index) {
    for (auto i = index + 1; i < paragraphs.size(); ++i) {
        if (!paragraphs[i].trimmed().isEmpty()) return true;
    }
    return false;
}

}  // namespace

// Breaks the text into at most `limit` lines that fit `width`, truncating the last one as the
// mode says. Leading blanks of a paragraph stay: texts indent with them.
QStringList Label::wrappedLines(const Font& font, double width, int limit) const {
    const QFontMetricsF metrics(font.toQFont());
    const QString all = QString::fromStdString(text_);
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
                const bool more = textFollows(paragraphs, p);
                if (lineBreak_ == LineBreakMode::Clip || lineBreak_ == LineBreakMode::WordWrap ||
                    lineBreak_ == LineBreakMode::CharacterWrap) {
                    out << rest;
                } else {
                    if (more) rest += QStringLiteral("…");
                    out << metrics.elidedText(rest, toElideMode(lineBreak_), width);
                }
                break;
            }
            out << withoutTrailingSpace(paragraphs[p].mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // An empty paragraph is one empty line, whether or not the layout gave it one.
        if (paragraphs[p].isEmpty() && out.size() == linesBefore && out.size() < limit) out << QString();
    }
    return out;
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    if (lines_ == 1) return font_.measure(text_);
    const double width = size.width > 0 ? size.width : 1e6;
    const QStringList lines = wrappedLines(font_, width, lines_ > 0 ? lines_ : std::numeric_limits<int>::max());
    const QFontMetricsF metrics(font_.toQFont());
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return {std::ceil(std::min(widest, width)), std::ceil(double(lines.size()) * font_.lineSpacing())};
}

void Label::drawLines(QPainter& painter, const QFont& font, const QStringList& lines, Point offset) const {
    const QFontMetricsF metrics(font);
    const double spacing = font_.withSize(drawnFontSize()).lineSpacing();
    const double width = frame().width();
    // The block of lines is centred in the frame; each line's glyph box is centred in its row.
    const double blockTop = (frame().height() - spacing * double(lines.size())) / 2;
    const double baselineInRow = (spacing - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    for (int i = 0; i < lines.size(); ++i) {
        const double advance = metrics.horizontalAdvance(lines[i]);
        double x = 0;
        if (alignment_ == TextAlignment::Center) x = (width - advance) / 2;
        else if (alignment_ == TextAlignment::Right) x = width - advance;
        painter.drawText(QPointF(x + offset.x, blockTop + spacing * i + baselineInRow + offset.y), lines[i]);
    }
}

void Label::drawContent(QPainter& painter) {
    if (text_.empty()) return;
    const Font font = font_.withSize(drawnFontSize());
    const QStringList lines = layoutText(font, frame().width());
    const QFont qfont = font.toQFont();
    painter.setFont(qfont);
    if (shadowColor_ && !shadowColor_->isClear()) {
        painter.setPen(shadowColor_->toQColor());
        drawLines(painter, qfont, lines, shadowOffset_);
    }
    const Color color = highlighted_ && highlightedColor_ ? *highlightedColor_ : textColor_;
    painter.setPen(color.toQColor());
    drawLines(painter, qfont, lines, {0, 0});
}

std::string Label::describe() const { return View::describe() + " \"" + text_ + "\""; }

}  // namespace platform::ui
