#pragma once
// Fonts in points. The system font is a CJK font, so every Chinese text of the screens draws;
// a named font falls back to it when the machine does not have that family.
#include "platform/ui/Geometry.h"

#include <QFont>
#include <string>

namespace platform::ui {

class Font {
public:
    Font() : Font(systemFontOfSize(17)) {}

    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    static Font fontWithName(const std::string& family, double size);
    // The family every system font uses.
    static const std::string& systemFamily();

    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    const std::string& family() const { return family_; }
    Font withSize(double size) const;

    QFont toQFont() const;
    double lineHeight() const;
    // The distance from one line of a wrapped text to the next, as the phone sets its system
    // font: 1.2 times the size. The CJK font's own line height is near 1.45 times the size, which
    // would let a label sized for two lines show one.
    double lineSpacing() const { return size_ * 1.2; }
    // The size the text takes on one line, or wrapped into maxWidth when maxWidth > 0.
    Size measure(const std::string& text, double maxWidth = 0) const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    Font(std::string family, double size, bool bold)
        : family_(std::move(family)), size_(size), bold_(bold) {}
    std::string family_;
    double size_ = 17;
    bool bold_ = false;
};

}  // namespace platform::ui
