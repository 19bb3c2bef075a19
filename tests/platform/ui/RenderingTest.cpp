// What the screen draws, read back from the PNG a test saves: the window's colour, a bundle
// image at a button's frame, Chinese text as real glyphs, and magenta where an image is missing.
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::ScreenImage;

const QColor kBackground(30, 120, 200);

class RenderingTest : public ::testing::Test {
protected:
    RenderingTest() : window(ui.makeWindow()) {
        window.setBackgroundColor(Color::rgb(30, 120, 200));
        window.makeKeyAndVisible();
    }
    // Saves the screen as this test's PNG and reads it back, as a person would open it.
    ScreenImage savedScreen() {
        ui.drain();
        return ScreenImage::load(ui.savePng());
    }

    netphone::test::UiDriver ui;
    Window& window;
};

TEST_F(RenderingTest, TheWindowsBackgroundFillsTheScreen) {
    const ScreenImage png = savedScreen();
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.image().size(), QSize(640, 960)) << "320x480 points at scale 2";
    for (Point p : {Point{0, 0}, Point{319, 0}, Point{160, 240}, Point{0, 479}, Point{319, 479}}) {
        EXPECT_TRUE(ScreenImage::near(png.colorAt(p), kBackground)) << "at " << p.x << "," << p.y;
    }
}

// The image composed over the window's colour, pixel for pixel at scale 2.
QImage composedOverBackground(const Image& image) {
    QImage expected(image.pixmap().size(), QImage::Format_ARGB32);
    expected.setDevicePixelRatio(image.scale());
    expected.fill(kBackground);
    QPainter painter(&expected);
    painter.drawPixmap(0, 0, image.pixmap());
    return expected;
}

int differingPixels(const QImage& a, const QImage& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!ScreenImage::near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance)) ++count;
        }
    }
    return count;
}

TEST_F(RenderingTest, AButtonDrawsItsBundleImageAtItsFrame) {
    const Image normal = Image::named("Calling_TerminateShort_Normal.png");
    ASSERT_FALSE(normal.isMissing()) << "the bundle's images are drawn by the build (target ui_images)";
    ASSERT_EQ(normal.size(), (Size{132, 52}));
    ASSERT_EQ(normal.scale(), 2) << "the @2x file at scale 2";

    const Rect frame{94, 400, 132, 52};
    auto* hangUp = window.makeSubview<Button>(frame);
    hangUp->setBackgroundImage(normal);
    const ScreenImage png = savedScreen();

    const QImage drawn = png.crop(frame);
    const QImage expected = composedOverBackground(normal);
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_LE(differingPixels(drawn.convertToFormat(QImage::Format_ARGB32), expected, 4), drawn.width() * drawn.height() / 100)
        << "the image is drawn where the button is, unscaled";
    // Just outside the frame the window shows again.
    EXPECT_TRUE(ScreenImage::near(png.colorAt({frame.minX() - 1, frame.midY()}), kBackground));
    EXPECT_TRUE(ScreenImage::near(png.colorAt({frame.midX(), frame.minY() - 1}), kBackground));
}

TEST_F(RenderingTest, TheSizeReadFromAFilesHeaderIsTheSizeOfTheImageDrawn) {
    // At scale 1 and 2: at 2 the "@2x" file where there is one (tab_bg), else the 1x file (the
    // banner pictures have only that), as that is the one drawn.
    for (const double scale : {1.0, 2.0}) {
        Screen::main().setScale(scale);
        Image::clearCache();
        for (const char* name : {"call_Explain_new.png", "tab_bg.png", "no_such_image_in_the_bundle"}) {
            const Size measured = Image::sizeNamed(name);
            const Size drawn = Image::named(name).size();
            EXPECT_DOUBLE_EQ(measured.width, drawn.width) << name << " at scale " << scale;
            EXPECT_DOUBLE_EQ(measured.height, drawn.height) << name << " at scale " << scale;
        }
    }
    Screen::main().setScale(2);
    Image::clearCache();
}

TEST_F(RenderingTest, AMissingImageDrawsMagentaWhereItIsPlaced) {
    const Rect frame{200, 60, 40, 40};
    window.makeSubview<ImageView>(frame, Image::named("no_such_image_in_the_bundle"));
    auto* button = window.makeSubview<Button>(Rect{40, 300, 60, 60});
    button->setImage(Image::named("nor_such_image_either.png"));
    const ScreenImage png = savedScreen();
    const QColor magenta(255, 0, 255);
    EXPECT_TRUE(ScreenImage::near(png.colorAt(frame.center()), magenta));
    EXPECT_TRUE(ScreenImage::near(png.colorAt({frame.minX() + 1, frame.minY() + 1}), magenta));
    EXPECT_TRUE(ScreenImage::near(png.colorAt({70, 330}), magenta)) << "a button's missing image too";
    EXPECT_TRUE(ScreenImage::near(png.colorAt({frame.minX() - 1, frame.midY()}), kBackground));
}

// Text is dark on light: a device pixel is ink when it is darker than mid-grey.
bool renderingTestIsInk(QColor c) { return c.lightness() < 128; }

// The ink of one character cell, cut to the ink's own bounding box so that cells can be
// compared whatever their sub-pixel position.
struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;
    int inkCount() const { return int(std::count(ink.begin(), ink.end(), true)); }
};

Glyph glyphIn(const QImage& image, QRect cell) {
    cell &= image.rect();
    int left = cell.right(), right = cell.left() - 1, top = cell.bottom(), bottom = cell.top() - 1;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (!renderingTestIsInk(image.pixelColor(x, y))) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    Glyph g;
    if (right < left) return g;
    g.width = right - left + 1;
    g.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) g.ink.push_back(renderingTestIsInk(image.pixelColor(x, y)));
    }
    return g;
}

// Two cells draw the same shape when their ink boxes match and their ink overlaps almost
// wholly; a font without the characters draws the same empty box for each of them.
bool sameShape(const Glyph& a, const Glyph& b) {
    if (std::abs(a.width - b.width) > 2 || std::abs(a.height - b.height) > 2) return false;
    int differing = 0;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) differing += a.ink[y * a.width + x] != b.ink[y * b.width + x];
    }
    return differing < std::max(a.inkCount(), b.inkCount()) / 4;
}

// The character cells of a left-aligned single line of text drawn in `font` at `origin`.
std::vector<Glyph> glyphsOf(const QImage& image, const QString& text, const QFont& font, QPointF origin,
                            double height, double scale) {
    const QFontMetricsF metrics(font);
    std::vector<Glyph> glyphs;
    for (int i = 0; i < text.size(); ++i) {
        const double x0 = origin.x() + metrics.horizontalAdvance(text.left(i));
        const double x1 = origin.x() + metrics.horizontalAdvance(text.left(i + 1));
        glyphs.push_back(glyphIn(image, QRect(int(x0 * scale), int(origin.y() * scale), int((x1 - x0) * scale),
                                              int(height * scale))));
    }
    return glyphs;
}

int pairsDrawnAlike(const std::vector<Glyph>& glyphs) {
    int alike = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        for (std::size_t j = i + 1; j < glyphs.size(); ++j) alike += sameShape(glyphs[i], glyphs[j]);
    }
    return alike;
}

TEST_F(RenderingTest, AChineseLabelDrawsItsGlyphsNotEmptyBoxes) {
    const QString text = QStringLiteral("拨号联系人");
    const Rect frame{10, 40, 300, 40};
    window.setBackgroundColor(Color::whiteColor());
    auto* label = window.makeSubview<Label>(frame, text.toStdString());
    label->setFont(Font::systemFontOfSize(20));
    const ScreenImage png = savedScreen();

    // The same text in a font without Chinese characters, with Qt's fallback to other
    // fonts turned off: what a label would show if its font could not draw the text.
    QImage tofu(png.image().size(), QImage::Format_ARGB32);
    tofu.fill(Qt::white);
    QFont latinOnly(QStringLiteral("DejaVu Sans"));
    latinOnly.setPixelSize(20);
    latinOnly.setStyleStrategy(QFont::NoFontMerging);
    {
        QPainter painter(&tofu);
        painter.scale(2, 2);
        painter.setFont(latinOnly);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(frame.x(), frame.y(), frame.width(), frame.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    tofu.save(QString::fromStdString((netphone::test::UiDriver::outputFolder() /
                                      netphone::test::UiDriver::pngNameForCurrentTest("tofu")).string()));

    const QPointF origin(frame.x(), frame.y());
    const auto boxes = glyphsOf(tofu, text, latinOnly, origin, frame.height(), 2);
    const auto glyphs = glyphsOf(png.image(), text, label->font().toQFont(), origin, frame.height(), 2);
    ASSERT_EQ(glyphs.size(), std::size_t(text.size()));
    // The check tells boxes from glyphs: every pair of boxes looks alike...
    EXPECT_EQ(pairsDrawnAlike(boxes), int(text.size() * (text.size() - 1) / 2)) << "the reference is boxes";
    // ...while the label's characters are each drawn, each with its own shape.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_GT(glyphs[i].inkCount(), 40) << "character " << i << " has no ink";
        EXPECT_FALSE(sameShape(glyphs[i], boxes[i])) << "character " << i << " is drawn as an empty box";
    }
    EXPECT_EQ(pairsDrawnAlike(glyphs), 0) << "two characters drawn alike";
}

// Blank lines before the text each take one line, so the text below them is drawn in the
// height the label measured for it.
TEST_F(RenderingTest, LeadingBlankLinesKeepTheTextBelowThem) {
    window.setBackgroundColor(Color::whiteColor());
    auto* label = window.makeSubview<Label>(Rect{10, 40, 300, 0}, "\n\n回拨请求成功");
    label->setFont(Font::systemFontOfSize(16));
    label->setNumberOfLines(0);
    label->setTextColor(Color::blackColor());
    const Size fitted = label->sizeThatFits({300, 1e6});
    label->setFrame(Rect{10, 40, 300, fitted.height});
    const ScreenImage png = savedScreen();
    const double line = label->font().lineSpacing();
    int inkInThirdLine = 0;
    for (int y = int((40 + 2 * line) * 2); y < int((40 + 3 * line) * 2); ++y) {
        for (int x = 20; x < 620; ++x) inkInThirdLine += renderingTestIsInk(png.image().pixelColor(x, y));
    }
    EXPECT_GT(inkInThirdLine, 50);
}

}  // namespace
