// The painter draws each look at the pixel size of its scale, with real glyphs and texts.
#include "tools/ui_images/Glyphs.h"
#include "tools/ui_images/ImageManifest.h"
#include "tools/ui_images/ImagePainter.h"
#include "tools/ui_images/OffscreenGui.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One OffscreenGui lives for the whole suite and is created before the first fixture, so every
// ImagePainter member is built while it exists.
class ImagePainterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui_ = std::make_unique<OffscreenGui>(); }
    static void TearDownTestSuite() { gui_.reset(); }

    // Wraps one entry's JSON in a manifest and returns its first entry, so the parser's checks and
    // inheritance apply to every look drawn here.
    static ImageEntry entry(const std::string& json) {
        return ImageManifest::parse(R"({"images": [)" + json + "]}").entries().front();
    }

    // Compares whole QRgb values, alpha included, so a transparent pixel differs from an opaque
    // one of the same colour.
    static int pixelsUnlike(const QImage& image, QRgb background) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background;
        return count;
    }

    ImagePainter painter_;

private:
    static inline std::unique_ptr<OffscreenGui> gui_;
};

// Pixel size is point size times scale, so the 47.5 height becomes 48 pixels at scale 1 and 95 at
// scale 2.
TEST_F(ImagePainterTest, EachScaleHasItsPixelSize) {
    struct Case {
        const char* look;
        QSize at1x;
        QSize at2x;
    };
    const Case cases[] = {
        {R"({"name": "tab", "size": [64, 49], "fill": "#333333", "glyph": "keypad", "text": "拨号"})",
         {64, 49},
         {128, 98}},
        {R"({"name": "del", "size": [52, 47.5], "glyph": "backspace"})", {52, 48}, {104, 95}},
        {R"({"name": "bg.jpg", "size": [320, 480], "fill": ["#2d3e50", "#0c1218"]})",
         {320, 480},
         {640, 960}},
    };
    for (const auto& c : cases) {
        const ImageEntry look = entry(c.look);
        EXPECT_EQ(painter_.draw(look, 1).size(), c.at1x) << look.name;
        EXPECT_EQ(painter_.draw(look, 2).size(), c.at2x) << look.name;
    }
}

TEST_F(ImagePainterTest, ChineseTextsDrawAsTheirOwnGlyphs) {
    // Empty boxes for a missing font would look the same for any two texts.
    const auto drawn = [&](const char* text) {
        return painter_.draw(
            entry(
                std::string(
                    R"({"name": "t", "size": [64, 30], "fill": "#ffffff", "textColor": "#000000", "text": ")") +
                text + "\"}"),
            2);
    };
    const QImage dial = drawn("拨号");
    const QImage log = drawn("通话");
    EXPECT_GT(pixelsUnlike(dial, qRgb(255, 255, 255)), 100);
    EXPECT_GT(pixelsUnlike(log, qRgb(255, 255, 255)), 100);
    EXPECT_NE(dial, log);
}

TEST_F(ImagePainterTest, FillGradientAndInsetLandWhereTheLookSays) {
    // At scale 2 the 10 by 100 look is 20 by 200 pixels, so (10, 1) sits at the red top of the
    // fill and (10, 198) at its blue bottom.
    const QImage gradient = painter_.draw(
        entry(R"({"name": "g", "size": [10, 100], "fill": ["#ff0000", "#0000ff"]})"), 2);
    EXPECT_GT(qRed(gradient.pixel(10, 1)), 240);
    EXPECT_GT(qBlue(gradient.pixel(10, 198)), 240);

    const QImage badge = painter_.draw(
        entry(R"({"name": "b", "size": [30, 30], "inset": 5, "fill": "#ff0000"})"), 2);
    EXPECT_EQ(qAlpha(badge.pixel(3, 3)), 0);
    EXPECT_EQ(badge.pixel(30, 30), qRgb(255, 0, 0));

    // A .jpg has no alpha channel, so the corner cut away by the 15-point radius comes out white
    // instead of transparent.
    const QImage photo = painter_.draw(
        entry(R"({"name": "p.jpg", "size": [30, 30], "radius": 15, "fill": "#000000"})"), 1);
    EXPECT_FALSE(photo.hasAlphaChannel());
    EXPECT_EQ(photo.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(ImagePainterTest, EveryGlyphDrawsInItsColour) {
    // Each name Glyphs::names lists is drawn at 60 by 60 pixels and must leave more than 60 pixels
    // of exactly the glyph colour.
    for (const std::string& name : Glyphs::names()) {
        const QImage image = painter_.draw(entry(R"({"name": "g", "size": [30, 30], "glyph": ")" +
                                                 name + R"(", "glyphColor": "#00ff00"})"),
                                           2);
        int green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) green += image.pixel(x, y) == qRgb(0, 255, 0);
        EXPECT_GT(green, 60) << name;
    }
}

TEST_F(ImagePainterTest, EveryBundleImageDrawsSomething) {
    const ImageManifest manifest = ImageManifest::load(NETPHONE_IMAGE_MANIFEST);
    for (const ImageEntry& look : manifest.entries()) {
        const QImage image = painter_.draw(look, 2);
        // Images with alpha are compared against 0, which is fully transparent, and the others
        // against white, matching the empty corners seen above; one differing pixel is enough.
        EXPECT_GT(pixelsUnlike(image, image.hasAlphaChannel() ? 0u : qRgb(255, 255, 255)), 0)
            << look.name;
    }
}

}  // namespace
