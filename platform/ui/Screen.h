#pragma once
// The phone's screen: 320x480 points, or 320x568 in the tall mode. Its scale is the pictures'
// (1 or 2: the bundle's @1x or @2x files); a desktop window may be drawn at a scale between,
// which takes the @2x pictures. The top 20 points belong to the status bar; the
// application's frame is the rest.
#include "platform/ui/Geometry.h"

namespace platform::ui {

class Screen {
public:
    static Screen& main();

    Rect bounds() const { return {0, 0, 320, tall_ ? 568.0 : 480.0}; }
    Rect applicationFrame() const { return {0, kStatusBarHeight, 320, bounds().height() - kStatusBarHeight}; }
    double scale() const { return scale_; }
    bool isTall() const { return tall_; }

    // Chosen before the first window is made (a setting or the app's command line).
    void setTallMode(bool tall) { tall_ = tall; }
    void setScale(double scale) { scale_ = scale > 1 ? 2.0 : 1.0; }

    static constexpr double kStatusBarHeight = 20;
    // How many screens high a picture inside a text may be.
    static constexpr double kPictureScreens = 4;

    // The room a picture inside a text gets: at most `width` wide (the screen's when not
    // positive) and kPictureScreens screens high; a negative or non-finite side takes no room.
    // Sizes from outside (a server's markup) past that show nothing more and keep the text
    // layout busy for minutes.
    Size boundedPictureRoom(Size room, double width = 0) const;

private:
    bool tall_ = false;
    double scale_ = 2;
};

}  // namespace platform::ui
