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
