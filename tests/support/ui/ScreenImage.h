#pragma once
// The screen as drawn (a grab or a saved PNG) read in points: a test asks for the colour at
// a point or the pixels of a frame, as a person would look at that place.
#include "platform/ui/Geometry.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace netphone::test {

class ScreenImage {
public:
    // `scale`: device pixels per point (the screen draws at 2).
    explicit ScreenImage(QImage image, double scale = 2);
    // A PNG written by UiDriver::savePng; an unreadable file gives an empty image.
    static ScreenImage load(const std::filesystem::path& png, double scale = 2);

    const QImage& image() const { return image_; }
    bool isNull() const { return image_.isNull(); }
    double scale() const { return scale_; }
    // The device pixel at the middle of the point's square; invalid outside the image.
    QColor colorAt(platform::ui::Point point) const;
    // The device pixels that draw the rect (in points).
    QImage crop(const platform::ui::Rect& rect) const;
    // How many device pixels of the rect match.
    int countPixels(const platform::ui::Rect& rect, const std::function<bool(QColor)>& match) const;

    // Where ink lies in the rect: the device pixels `match` accepts, as their first and last
    // column (`across`) and row (`down`), in points. Empty when the rect holds none.
    struct InkExtent {
        double left = 0, right = 0, top = 0, bottom = 0;
        bool found = false;
        double middleY() const { return (top + bottom) / 2; }
    };
    InkExtent inkExtent(const platform::ui::Rect& rect, const std::function<bool(QColor)>& match) const;

    // Colours equal to within `tolerance` per channel (antialiasing and rounding).
    static ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3);

private:
    QImage image_;
    double scale_;
};

}  // namespace netphone::test
