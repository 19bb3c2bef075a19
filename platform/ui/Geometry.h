/*
 * Value types for geometry in points: a point, a size, edge insets, a rectangle built from an
 * origin and a size, and an affine transform held as six coefficients. Rect works out its edges,
 * centre and emptiness from origin and size, and its inset, offset and intersection return new
 * rectangles rather than changing the one they are called on. Every type compares member by member
 * with exact equality.
 */
#pragma once
// Geometry in points, as the screens give it: a point is one logical pixel of the screen,
// drawn as scale x scale device pixels.
#include <algorithm>
#include <cmath>

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}, size{width, height} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // A rectangle with zero or negative width or height counts as empty, so a rectangle that inset
    // shrank past nothing is reported here.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // Half-open: the minimum edges are inside and the maximum edges are not, so Rect(0,0,10,10)
    // contains (0,0) but not (10,5), and two rectangles that share an edge never both contain a
    // point on it.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Nothing is clamped: Rect(0,0,100,50) inset by top 5, left 10, bottom 5, right 10 gives
    // (10,5,80,40), and insets wider than the rectangle give a negative width.
    Rect inset(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom};
    }
    Rect offset(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect intersection(const Rect& o) const {
        const double x1 = std::max(minX(), o.minX()), y1 = std::max(minY(), o.minY());
        const double x2 = std::min(maxX(), o.maxX()), y2 = std::min(maxY(), o.maxY());
        // Rectangles that do not overlap, or only touch along an edge, give the empty rectangle at
        // (0,0); (0,0,10,10) with (5,5,10,10) gives (5,5,5,5).
        if (x2 <= x1 || y2 <= y1) return {};
        return {x1, y1, x2 - x1, y2 - y1};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// An affine transform (a b c d tx ty), as views take it: applied around the view's centre.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static Transform rotation(double radians) {
        const double c = std::cos(radians), s = std::sin(radians);
        // The coefficients go in the order a b c d, so the result is (cos, sin, -sin, cos) with no
        // translation.
        return {c, s, -s, c, 0, 0};
    }
    // The comparison is exact, so a rotation by a full turn, whose sine is not exactly zero in
    // floating point, does not count as the identity.
    bool isIdentity() const { return *this == Transform{}; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace platform::ui
