// The gallery's page builders, run headless as `ui_gallery --headless --out DIR` runs them:
// every page is written as a screen-sized PNG with its title bar and something drawn on it,
// and every control group has its pages.
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/ui_gallery/Gallery.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using netphone::test::ScreenImage;
using netphone::test::UiDriver;
using platform::ui::Point;
using platform::ui::Rect;

TEST(GallerySmokeTest, EveryPageIsWrittenAsAScreenPngWithItsWidgetsDrawn) {
    UiDriver ui;
    gallery::Gallery gallery;
    const auto folder = UiDriver::outputFolder() / "ui_gallery";
    const auto result = gallery.writeAll(folder);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.files.size(), gallery.pages().size());

    std::set<std::string> groups;
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        const auto& page = gallery.pages()[i];
        groups.insert(page.group);
        SCOPED_TRACE(page.name());
        EXPECT_EQ(result.files[i].filename().string(), page.name() + ".png");
        const ScreenImage png = ScreenImage::load(result.files[i]);
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.image().size(), QSize(640, 960));
        // The title bar under the status bar, then a page that is more than its background.
        EXPECT_TRUE(ScreenImage::near(png.colorAt(Point{4, 30}), QColor(109, 132, 162)));
        const int drawn = png.countPixels(Rect{0, 64, 320, 416}, [](QColor c) { return c != QColor(215, 220, 228); });
        EXPECT_GT(drawn, 2000) << "the page shows little beyond its background";
    }
    for (const char* group : {"ActivityIndicators", "Buttons", "ImageViews", "Labels", "PageControls", "ProgressViews",
                              "SegmentedControls", "Switches"}) {
        EXPECT_TRUE(groups.count(group)) << "no page for " << group;
    }
}

}  // namespace
