#include "platform/ui/Font.h"

#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <cmath>

namespace platform::ui {

const std::string& Font::systemFamily() {
    static const std::string family = "Noto Sans CJK SC";
    return family;
}

Font Font::systemFontOfSize(double size) { return Font(systemFamily(), size, false); }
Font Font::boldSystemFontOfSize(double size) { return Font(systemFamily(), size, true); }
Font Font::fontWithName(const std::string& family, double size) {
    return Font(family.empty() ? systemFamily() : family, size, false);
}

Font Font::withSize(double size) const { return Font(family_, size, bold_); }

QFont Font::toQFont() const {
    QFont font(QString::fromStdString(family_));
    // A point of the screen is one logical pixel: the size is a pixel size, whatever the DPI.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size_))));
    font.setBold(bold_);
    // Unknown families fall back to the CJK family before Qt's own default.
    font.setFamilies({QString::fromStdString(family_), QString::fromStdString(systemFamily())});
    return font;
}

double Font::lineHeight() const { return QFontMetricsF(toQFont()).height(); }

Size Font::measure(const std::string& text, double maxWidth) const {
    const QFontMetricsF metrics(toQFont());
    const QString qtext = QString::fromStdString(text);
    if (maxWidth <= 0) {
        return {std::ceil(metrics.horizontalAdvance(qtext)), std::ceil(metrics.height())};
    }
    const QRectF box = metrics.boundingRect(QRectF(0, 0, maxWidth, 1e6),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, qtext);
    return {std::ceil(box.width()), std::ceil(box.height())};
}

}  // namespace platform::ui
