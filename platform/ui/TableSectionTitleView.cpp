/*
 * Draws a section's title and tells a table how tall it must be, in four kinds. Plain headers and
 * footers are a fixed-height shaded bar with one elided line. Grouped ones wrap their text across
 * the table's width less the insets, plus fixed padding. heightFor and drawContent both take their
 * font from fontFor, so the measured height matches the drawn text.
 */
#include "platform/ui/TableSectionTitleView.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace platform::ui {

namespace {
constexpr double kPlainHeight = 22;
constexpr double kPlainTextInset = 12;
// Grouped titles line up with the text inside the rounded groups.
constexpr double kGroupedTextInset = 20;
constexpr double kGroupedHeaderPadding = 16;  // 10 above the text, 6 between it and the group
constexpr double kGroupedFooterPadding = 14;
const QColor kGroupedTextColor(76, 86, 108);
}  // namespace

TableSectionTitleView::TableSectionTitleView(Kind kind, std::string title)
    : kind_(kind), title_(std::move(title)) {
    // The view only draws; it takes no touches.
    setUserInteractionEnabled(false);
}

Font TableSectionTitleView::fontFor(Kind kind) {
    switch (kind) {
        case Kind::PlainHeader:
        case Kind::PlainFooter:
            return Font::boldSystemFontOfSize(18);
        case Kind::GroupedHeader:
            return Font::boldSystemFontOfSize(17);
        case Kind::GroupedFooter:
            return Font::systemFontOfSize(15);
    }
    // Reached only if kind holds a value outside the four enumerators; it falls back to the
    // grouped footer font.
    return Font::systemFontOfSize(15);
}

double TableSectionTitleView::heightFor(Kind kind, const std::string& title, double tableWidth) {
    if (kind == Kind::PlainHeader || kind == Kind::PlainFooter) return kPlainHeight;
    // The text wraps at the table's width less both insets, the same width drawContent wraps in.
    // For example, a 320-wide table measures at 280, and a 40-tall grouped header text gives
    // ceil(40 + 16) = 56.
    const Size text = fontFor(kind).measure(title, tableWidth - 2 * kGroupedTextInset);
    const double padding =
        kind == Kind::GroupedHeader ? kGroupedHeaderPadding : kGroupedFooterPadding;
    return std::ceil(text.height + padding);
}

void TableSectionTitleView::drawContent(QPainter& painter) {
    const QRectF box(rect());
    const QString text = QString::fromStdString(title_);
    painter.setFont(fontFor(kind_).toQFont());
    if (kind_ == Kind::PlainHeader || kind_ == Kind::PlainFooter) {
        QLinearGradient shade(0, 0, 0, box.height());
        shade.setColorAt(0, QColor(144, 159, 170));
        shade.setColorAt(1, QColor(183, 192, 199));
        painter.fillRect(box, shade);
        painter.setPen(QColor(113, 125, 133));
        painter.drawLine(QPointF(0, 0.5), QPointF(box.width(), 0.5));
        const QRectF textBox = box.adjusted(kPlainTextInset, 0, -kPlainTextInset, 0);
        // The bar's height is fixed, so it shows one line, cut at the right with an ellipsis when
        // too long.
        const QString shown =
            painter.fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width()));
        painter.setPen(QColor(0, 0, 0, 110));
        // A dark copy drawn one point lower first gives the white text a shadow.
        painter.drawText(textBox.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.setPen(Qt::white);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    const bool header = kind_ == Kind::GroupedHeader;
    // The header insets (10 above, 6 below) add up to kGroupedHeaderPadding and the footer's (6
    // and 8) to kGroupedFooterPadding, so the text box is exactly the measured text height.
    const QRectF textBox = header ? box.adjusted(kGroupedTextInset, 10, -kGroupedTextInset, -6)
                                  : box.adjusted(kGroupedTextInset, 6, -kGroupedTextInset, -8);
    const int flags = (header ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignHCenter | Qt::AlignTop) |
                      Qt::TextWordWrap;
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(textBox.translated(0, 1), flags, text);
    painter.setPen(kGroupedTextColor);
    painter.drawText(textBox, flags, text);
}

std::string TableSectionTitleView::describe() const {
    return View::describe() + " \"" + title_ + "\"";
}

}  // namespace platform::ui
