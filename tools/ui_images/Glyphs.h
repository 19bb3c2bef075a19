#pragma once
// The small set of icon shapes an image may carry: drawn from lines, arcs and polygons in a
// square box, in one colour, so they stay crisp at every scale.
#include <QColor>
#include <QRectF>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

class Glyphs {
public:
    static bool known(std::string_view name);
    static std::vector<std::string> names();
    // Draws the named glyph inside `box` (a square); an unknown name draws nothing.
    static void draw(QPainter& painter, std::string_view name, const QRectF& box,
                     const QColor& colour);
};
