#pragma once
// Colours as the screens give them: red, green and blue in 0-255 and alpha in 0-1.
#include <QColor>

namespace platform::ui {

struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    double alpha = 0;  // the default colour is clear

    static Color rgb(int r, int g, int b, double a = 1.0) { return {r, g, b, a}; }
    // Gray level in 0-1, as the toolkit's colorWithWhite takes it.
    static Color white(double level, double a = 1.0);
    static Color whiteColor() { return rgb(255, 255, 255); }
    static Color blackColor() { return rgb(0, 0, 0); }
    static Color clearColor() { return {}; }
    static Color grayColor() { return rgb(128, 128, 128); }
    static Color lightGrayColor() { return rgb(170, 170, 170); }
    static Color darkGrayColor() { return rgb(85, 85, 85); }
    static Color redColor() { return rgb(255, 0, 0); }
    static Color blueColor() { return rgb(0, 0, 255); }
    static Color greenColor() { return rgb(0, 255, 0); }
    static Color orangeColor() { return rgb(255, 128, 0); }
    static Color cyanColor() { return rgb(0, 255, 255); }
    static Color yellowColor() { return rgb(255, 255, 0); }
    static Color magentaColor() { return rgb(255, 0, 255); }
    static Color purpleColor() { return rgb(128, 0, 128); }
    static Color brownColor() { return rgb(153, 102, 51); }

    bool isClear() const { return alpha <= 0; }
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    QColor toQColor() const;
    static Color fromQColor(const QColor& c);
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform::ui
