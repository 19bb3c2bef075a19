/*
 * Draws a fixed table of named one-colour icons with QPainter. Each entry's function writes its
 * shape in unit-square coordinates through UnitBox, which maps them onto the caller's box and sets
 * the pen or brush in the single colour. Glyphs::draw finds the name by a linear scan of kGlyphs,
 * saves the painter state, runs the function and restores the state, so no pen, brush or transform
 * set by a glyph reaches the caller. known and names read the same table.
 */
#include "tools/ui_images/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Glyph shapes are written in a unit square (0..1 both ways, y down) and mapped onto the box.
class UnitBox {
public:
    // Holds a reference to the painter, so a UnitBox must not outlive it.
    UnitBox(QPainter& painter, const QRectF& box, const QColor& colour)
        : painter_(painter), box_(box), colour_(colour) {}

    // Example: box (10, 20, 40 by 40) maps at(0.5, 0.25) to (30, 30).
    QPointF at(double x, double y) const {
        return {box_.left() + x * box_.width(), box_.top() + y * box_.height()};
    }
    QRectF rect(double x, double y, double w, double h) const {
        return {at(x, y), at(x + w, y + h)};
    }

    // Pen widths and corner radii scale by the box width alone, so on a box that is not square
    // they follow its horizontal size.
    double unit() const { return box_.width(); }

    void stroke(double width, Qt::PenCapStyle cap = Qt::RoundCap) {
        // The width is a fraction of the box: stroke(0.14) on a 50-point box gives a 7-point pen.
        painter_.setPen(QPen(colour_, width * box_.width(), Qt::SolidLine, cap, Qt::RoundJoin));
        painter_.setBrush(Qt::NoBrush);
    }
    void fill() {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour_);
    }
    void line(double x1, double y1, double x2, double y2) {
        painter_.drawLine(at(x1, y1), at(x2, y2));
    }
    void polyline(std::initializer_list<std::pair<double, double>> points) {
        painter_.drawPolyline(polygon(points));
    }
    void polygonShape(std::initializer_list<std::pair<double, double>> points) {
        painter_.drawPolygon(polygon(points));
    }
    void disc(double x, double y, double r) {
        // The two radii scale separately, so on a box that is not square a disc becomes an
        // ellipse.
        painter_.drawEllipse(at(x, y), r * box_.width(), r * box_.height());
    }
    void path(const QPainterPath& shape) { painter_.drawPath(shape); }
    QPainter& painter() { return painter_; }

private:
    QPolygonF polygon(std::initializer_list<std::pair<double, double>> points) const {
        QPolygonF polygon;
        for (const auto& [x, y] : points) polygon << at(x, y);
        return polygon;
    }

    QPainter& painter_;
    QRectF box_;
    QColor colour_;
};

// A handset lying flat, ear and mouth pieces down: the end-call sign, and tilted, the call sign.
void handset(UnitBox& u) {
    // Flat caps end the arc square at its endpoints instead of rounding past them.
    u.stroke(0.15, Qt::FlatCap);
    QPainterPath grip;
    // arcMoveTo starts the path on the ellipse at 160 degrees, so no line is drawn from the
    // origin; the -140 degree sweep runs clockwise over the top to 20 degrees.
    grip.arcMoveTo(u.rect(0.14, 0.3, 0.72, 0.6), 160);
    grip.arcTo(u.rect(0.14, 0.3, 0.72, 0.6), 160, -140);
    u.path(grip);
    // The grip has already been stroked; the ear and mouth pieces are then filled.
    u.fill();
    const double r = 0.07 * u.unit();
    u.painter().drawRoundedRect(u.rect(0.06, 0.42, 0.3, 0.2), r, r);
    u.painter().drawRoundedRect(u.rect(0.64, 0.42, 0.3, 0.2), r, r);
}

void phone(UnitBox& u) {
    QPainter& painter = u.painter();
    painter.save();
    const QPointF centre = u.at(0.5, 0.5);
    painter.translate(centre);
    // Rotating about the centre keeps the tilted handset inside the same box.
    painter.rotate(-45);
    painter.translate(-centre);
    handset(u);
    painter.restore();
}

void person(UnitBox& u) {
    u.fill();
    u.disc(0.5, 0.3, 0.19);
    QPainterPath body;
    body.moveTo(u.at(0.12, 0.95));
    // The ellipse spans y 0.55 to 1.35, so its upper half, swept from 180 to 0 degrees, rises from
    // y 0.95; closeSubpath adds the flat base.
    body.arcTo(u.rect(0.12, 0.55, 0.76, 0.8), 180, -180);
    body.closeSubpath();
    u.path(body);
}

void keypad(UnitBox& u) {
    u.fill();
    // Four rows of three discs, twelve in all.
    for (double y : {0.12, 0.37, 0.62, 0.87})
        for (double x : {0.2, 0.5, 0.8}) u.disc(x, y, 0.09);
}

void list(UnitBox& u) {
    u.stroke(0.1);
    for (double y : {0.25, 0.5, 0.75}) u.line(0.38, y, 0.88, y);
    u.fill();
    for (double y : {0.25, 0.5, 0.75}) u.disc(0.16, y, 0.07);
}

void speaker(UnitBox& u) {
    u.fill();
    u.polygonShape(
        {{0.1, 0.37}, {0.28, 0.37}, {0.5, 0.16}, {0.5, 0.84}, {0.28, 0.63}, {0.1, 0.63}});
    u.stroke(0.07);
    for (double r : {0.16, 0.3})
        u.painter().drawArc(u.rect(0.5 - r, 0.5 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
}

void mic(UnitBox& u) {
    u.fill();
    u.painter().drawRoundedRect(u.rect(0.36, 0.06, 0.28, 0.5), 0.14 * u.unit(), 0.14 * u.unit());
    u.stroke(0.07);
    // Starts at 180 degrees and sweeps 180, the lower half of the circle.
    u.painter().drawArc(u.rect(0.24, 0.2, 0.52, 0.52), 180 * 16, 180 * 16);
    u.line(0.5, 0.72, 0.5, 0.88);
    u.line(0.34, 0.9, 0.66, 0.9);
}

void backspace(UnitBox& u) {
    u.stroke(0.08);
    u.polygonShape({{0.06, 0.5}, {0.3, 0.2}, {0.92, 0.2}, {0.92, 0.8}, {0.3, 0.8}});
    u.line(0.48, 0.36, 0.76, 0.64);
    u.line(0.76, 0.36, 0.48, 0.64);
}

void lock(UnitBox& u) {
    u.fill();
    u.painter().drawRoundedRect(u.rect(0.18, 0.45, 0.64, 0.47), 0.08 * u.unit(), 0.08 * u.unit());
    u.stroke(0.09);
    QPainterPath shackle;
    shackle.moveTo(u.at(0.3, 0.47));
    shackle.lineTo(u.at(0.3, 0.33));
    // Swept from 180 to 0 degrees over an ellipse centred at y 0.33, so the arc starts exactly
    // where the left leg ends and finishes above the right leg at x 0.7.
    shackle.arcTo(u.rect(0.3, 0.1, 0.4, 0.46), 180, -180);
    shackle.lineTo(u.at(0.7, 0.47));
    u.path(shackle);
}

void coin(UnitBox& u) {
    u.stroke(0.08);
    u.painter().drawEllipse(u.rect(0.08, 0.08, 0.84, 0.84));
    u.stroke(0.07);
    u.polyline({{0.34, 0.26}, {0.5, 0.48}, {0.66, 0.26}});
    u.line(0.5, 0.48, 0.5, 0.76);
    u.line(0.35, 0.5, 0.65, 0.5);
    u.line(0.35, 0.63, 0.65, 0.63);
}

void star(UnitBox& u) {
    u.fill();
    QPolygonF points;
    // Ten points 36 degrees apart alternate between outer radius 0.47 and inner radius 0.2; i = 0
    // lies at -90 degrees, straight up because y points down, at (0.5, 0.07).
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 0.47 : 0.2;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        points << u.at(0.5 + r * std::cos(angle), 0.54 + r * std::sin(angle));
    }
    u.painter().drawPolygon(points);
}

void mail(UnitBox& u) {
    u.stroke(0.07);
    u.painter().drawRect(u.rect(0.1, 0.22, 0.8, 0.56));
    u.polyline({{0.1, 0.24}, {0.5, 0.55}, {0.9, 0.24}});
}

// Captureless lambdas convert to the plain function pointer, so inline shapes and named functions
// share one table.
struct Glyph {
    std::string_view name;
    void (*draw)(UnitBox&);
};

const std::array kGlyphs = {
    Glyph{"plus",
          [](UnitBox& u) {
              u.stroke(0.14);
              u.line(0.5, 0.15, 0.5, 0.85);
              u.line(0.15, 0.5, 0.85, 0.5);
          }},
    Glyph{"cross",
          [](UnitBox& u) {
              u.stroke(0.14);
              u.line(0.2, 0.2, 0.8, 0.8);
              u.line(0.8, 0.2, 0.2, 0.8);
          }},
    Glyph{"check",
          [](UnitBox& u) {
              u.stroke(0.14);
              u.polyline({{0.15, 0.52}, {0.4, 0.76}, {0.86, 0.26}});
          }},
    Glyph{"chevron",
          [](UnitBox& u) {
              u.stroke(0.16);
              u.polyline({{0.32, 0.12}, {0.7, 0.5}, {0.32, 0.88}});
          }},
    Glyph{"arrow-left",
          [](UnitBox& u) {
              u.stroke(0.12);
              u.line(0.85, 0.5, 0.18, 0.5);
              u.polyline({{0.45, 0.2}, {0.15, 0.5}, {0.45, 0.8}});
          }},
    Glyph{"arrow-down",
          [](UnitBox& u) {
              u.stroke(0.12);
              u.line(0.5, 0.15, 0.5, 0.82);
              u.polyline({{0.2, 0.55}, {0.5, 0.85}, {0.8, 0.55}});
          }},
    Glyph{"dots",
          [](UnitBox& u) {
              u.fill();
              for (double x : {0.2, 0.5, 0.8}) u.disc(x, 0.5, 0.09);
          }},
    Glyph{"phone", phone},
    Glyph{"hangup", handset},
    Glyph{"person", person},
    Glyph{"keypad", keypad},
    Glyph{"list", list},
    Glyph{"speaker", speaker},
    Glyph{"mic", mic},
    Glyph{"backspace", backspace},
    Glyph{"lock", lock},
    Glyph{"coin", coin},
    Glyph{"star", star},
    Glyph{"mail", mail},
};

// Linear scan returning the first match, or nullptr when the name is absent.
const Glyph* findGlyph(std::string_view name) {
    for (const auto& glyph : kGlyphs)
        if (glyph.name == name) return &glyph;
    return nullptr;
}

}  // namespace

bool Glyphs::known(std::string_view name) { return findGlyph(name) != nullptr; }

std::vector<std::string> Glyphs::names() {
    std::vector<std::string> names;
    // Names come out in table order.
    for (const auto& glyph : kGlyphs) names.emplace_back(glyph.name);
    return names;
}

void Glyphs::draw(QPainter& painter, std::string_view name, const QRectF& box,
                  const QColor& colour) {
    const Glyph* glyph = findGlyph(name);
    // An unknown name returns before the painter state is touched.
    if (!glyph) return;
    painter.save();
    UnitBox unit(painter, box, colour);
    glyph->draw(unit);
    painter.restore();
}
