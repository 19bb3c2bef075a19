/*
 * Holds a screen grab converted to ARGB32 together with its device pixels per point, and maps
 * point coordinates to device pixels. colorAt samples one pixel and crop cuts out a rect.
 * countPixels and inkExtent scan a crop with the caller's colour test. near compares two colours
 * channel by channel for assertions.
 */
#include "tests/support/ui/ScreenImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace netphone::test {

namespace {
std::string colorText(QColor c) {
    return "rgba(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue()) + "," + std::to_string(c.alpha()) + ")";
}
}  // namespace

ScreenImage::ScreenImage(QImage image, double scale)
    : image_(image.convertToFormat(QImage::Format_ARGB32)), scale_(scale) {}

ScreenImage ScreenImage::load(const std::filesystem::path& png, double scale) {
    // A file QImage cannot read leaves a null image; isNull reports it, and colorAt gives invalid
    // colours on it.
    return ScreenImage(QImage(QString::fromStdString(png.string())), scale);
}

QColor ScreenImage::colorAt(platform::ui::Point point) const {
    // Adding half the scale samples the middle of the point's square: at scale 2, x 10 maps to
    // floor(20 + 1) = 21.
    const int x = static_cast<int>(std::floor(point.x * scale_ + scale_ / 2));
    const int y = static_cast<int>(std::floor(point.y * scale_ + scale_ / 2));
    // An invalid QColor marks a point outside the image; near reports it as no pixel there.
    if (!image_.valid(x, y)) return {};
    return image_.pixelColor(x, y);
}

QImage ScreenImage::crop(const platform::ui::Rect& rect) const {
    // Each edge is rounded to the nearest device pixel: at scale 2, a rect at (10.3, 5) sized 4x3
    // points becomes pixels (21, 10) sized 8x6.
    const QRect pixels(static_cast<int>(std::lround(rect.x() * scale_)), static_cast<int>(std::lround(rect.y() * scale_)),
                       static_cast<int>(std::lround(rect.width() * scale_)),
                       static_cast<int>(std::lround(rect.height() * scale_)));
    return image_.copy(pixels);
}

int ScreenImage::countPixels(const platform::ui::Rect& rect, const std::function<bool(QColor)>& match) const {
    const QImage part = crop(rect);
    int count = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (match(part.pixelColor(x, y))) ++count;
        }
    }
    return count;
}

ScreenImage::InkExtent ScreenImage::inkExtent(const platform::ui::Rect& rect,
                                              const std::function<bool(QColor)>& match) const {
    const QImage part = crop(rect);
    InkExtent ink;
    // Starting left and top past the far edges, and right and bottom at -1, lets the first match
    // set all four; right still at -1 afterwards means nothing matched.
    int left = part.width(), right = -1, top = part.height(), bottom = -1;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (!match(part.pixelColor(x, y))) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return ink;
    ink.found = true;
    ink.left = rect.x() + left / scale_;
    // Right and bottom take the far side of the last pixel. At scale 2, in a rect at x 10, ink in
    // columns 4 to 7 gives left 10 + 4/2 = 12 and right 10 + 8/2 = 14.
    ink.right = rect.x() + (right + 1) / scale_;
    ink.top = rect.y() + top / scale_;
    ink.bottom = rect.y() + (bottom + 1) / scale_;
    return ink;
}

::testing::AssertionResult ScreenImage::near(QColor actual, QColor expected, int tolerance) {
    if (!actual.isValid()) return ::testing::AssertionFailure() << "no pixel there (outside the image)";
    // All four channels, alpha included, must lie within tolerance: with 3, (200,10,10,255) is
    // near (202,8,12,255) but not near (204,10,10,255).
    const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                       std::abs(actual.green() - expected.green()) <= tolerance &&
                       std::abs(actual.blue() - expected.blue()) <= tolerance &&
                       std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pixel is " << colorText(actual) << ", expected "
                                         << colorText(expected) << " (within " << tolerance << ")";
}

}  // namespace netphone::test
