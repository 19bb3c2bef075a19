#pragma once
// A label: text in one font and colour, aligned, on one or more lines (0: as many as fit),
// centred vertically, cut or truncated as its line-break mode says, or shrunk down to its
// minimum font size to fit the width. It takes no touches unless told to.
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

#include <QStringList>
#include <optional>
#include <string>

namespace platform::ui {

class Label : public View {
public:
    explicit Label(const Rect& frame = {}, const std::string& text = {});

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    void setHighlightedTextColor(const Color& color);
    void setHighlighted(bool highlighted);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode mode);
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    void setMinimumFontSize(double size);
    void setShadow(const Color& color, Point offset);

    // The font size the text is drawn with now (smaller than font() when shrunk to fit).
    double drawnFontSize() const;
    // How far a label that shrinks to fit without a minimum font size may shrink.
    static constexpr double kSmallestFontSize = 4;
    Size sizeThatFits(Size size) const override;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    QStringList layoutText(const Font& font, double width) const;
    QStringList wrappedLines(const Font& font, double width, int limit) const;
    void drawLines(QPainter& painter, const QFont& font, const QStringList& lines, Point offset) const;
    int maxLines() const;

    std::string text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedColor_;
    bool highlighted_ = false;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TailTruncation;
    bool adjustsToFit_ = false;
    double minimumFontSize_ = 0;
    std::optional<Color> shadowColor_;
    Point shadowOffset_{0, -1};
};

}  // namespace platform::ui
