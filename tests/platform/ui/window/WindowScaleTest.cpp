// The desktop window's scale when nobody chose one: the largest of 2, 1.5, 1.25 and 1 at
// which the phone screen and its frame fit the room the screen leaves; pictures at any scale
// above 1 come from the @2x files.
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowScale.h"

#include <gtest/gtest.h>

namespace {

using platform::ui::Image;
using platform::ui::Screen;
using platform::ui::WindowScale;

struct FitCase {
    const char* desktop;
    QSizeF points;
    QSize room;
    QMargins frame;  // left, top, right, bottom
    double scale;
};

TEST(WindowScaleTest, TheLargestScaleWhoseWindowFitsTheRoom) {
    const QMargins bare;
    const QMargins decorated(2, 30, 2, 4);
    const FitCase cases[] = {
        {"1024x768, no window manager", {320, 480}, {1024, 768}, bare, 1.5},
        {"1366x768 less a 32-pixel panel, framed", {320, 480}, {1366, 736}, decorated, 1.25},
        {"1920x1080 less a panel, framed", {320, 480}, {1920, 1040}, decorated, 2},
        {"exactly 2 with its frame", {320, 480}, {644, 994}, decorated, 2},
        {"one pixel short of 2", {320, 480}, {644, 993}, decorated, 1.5},
        {"800x600", {320, 480}, {800, 600}, bare, 1.25},
        {"the tall screen on 1366x768 less a panel (710 + 34 > 736 at 1.25)", {320, 568}, {1366, 736}, decorated, 1},
        {"smaller than the phone: still 1", {320, 480}, {320, 240}, bare, 1},
        {"wide but short", {320, 480}, {3000, 700}, bare, 1.25},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(WindowScale::largestFitting(c.points, c.room, c.frame), c.scale) << c.desktop;
    }
}

struct OverflowCase {
    const char* desktop;
    QSize window;
    QSize room;
    QMargins frame;
    const char* said;  // what the notice says it is; nullptr: no notice
};

// A window the person sized (--scale 2 --tall) that does not fit is left as it is, and they
// are told; one that fits, to the pixel, is not mentioned.
TEST(WindowScaleTest, AWindowThatDoesNotFitTheRoomIsToldOf) {
    const QMargins bare;
    const QMargins decorated(2, 30, 2, 4);
    const OverflowCase cases[] = {
        {"--scale 2 --tall on 1280x1024",
         {640, 1136},
         {1280, 1024},
         bare,
         "taller than the 1280x1024"},
        {"--scale 2 on 1280x1024 less a panel", {640, 960}, {1280, 990}, bare, nullptr},
        {"exactly the room's height", {640, 960}, {1280, 960}, bare, nullptr},
        {"one pixel taller than the room", {640, 961}, {1280, 960}, bare, "taller"},
        {"fits, but not with its frame",
         {640, 960},
         {1280, 990},
         decorated,
         "994 pixels with its frame"},
        {"wider than a portrait screen", {640, 960}, {600, 1024}, bare, "wider than the 600x1024"},
        {"both", {640, 1136}, {600, 1000}, bare, "larger than"},
    };
    for (const OverflowCase& c : cases) {
        const std::string notice = WindowScale::overflowNotice(c.window, c.room, c.frame);
        if (!c.said) {
            EXPECT_EQ(notice, "") << c.desktop;
        } else {
            EXPECT_NE(notice.find(c.said), std::string::npos) << c.desktop << ": " << notice;
            EXPECT_NE(notice.find("off the screen"), std::string::npos)
                << c.desktop << ": " << notice;
        }
    }
}

TEST(WindowScaleTest, AScaleBetweenOneAndTwoDrawsTheSharperPictures) {
    for (const double windowScale : {1.25, 1.5, 2.0}) {
        Screen::main().setScale(windowScale);
        Image::clearCache();
        EXPECT_EQ(Screen::main().scale(), 2) << windowScale;
        EXPECT_EQ(Image::named("tab_bg.png").scale(), 2) << "the @2x file at " << windowScale;
    }
    Screen::main().setScale(1);
    Image::clearCache();
    EXPECT_EQ(Image::named("tab_bg.png").scale(), 1);
    Screen::main().setScale(2);
    Image::clearCache();
}

}  // namespace
