// Progress views: the default style from empty to full, the bar style on a toolbar, and
// other progress and track colours.
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

#include <cmath>

namespace gallery {
namespace {

using namespace platform::ui;

void buildValues(View& content) {
    const double values[] = {0, 0.02, 0.35, 0.75, 1};
    // Each row is a caption, a 9-point bar 20 below it and the space before the next row, a step
    // of 40: 6, 46, 86, 126 and 166, leaving y at 206 for the toolbar caption.
    double y = 6;
    for (double value : values) {
        // lround rounds the product to the nearest whole number, so a product just below 35 still
        // prints 35, where a plain cast would give 34.
        addCaption(content, y, "Default style, " + std::to_string(static_cast<int>(std::lround(value * 100))) + "%");
        content.makeSubview<ProgressView>(Rect{kMargin, y + 20, 300, 9})->setProgress(value);
        y += 40;
    }

    addCaption(content, y, "Bar style on a toolbar, 30% and 80%");
    // The toolbar spans content's full width from x 0, and the frames of its children are relative
    // to it.
    auto* toolbar = content.makeSubview<View>(Rect{0, y + 18, content.frame().width(), 44});
    toolbar->setBackgroundColor(Color::rgb(109, 132, 162));
    auto* upload = toolbar->makeSubview<ProgressView>(Rect{10, 10, 140, 9}, ProgressViewStyle::Bar);
    upload->setProgress(0.3);
    auto* download = toolbar->makeSubview<ProgressView>(Rect{170, 10, 140, 9}, ProgressViewStyle::Bar);
    download->setProgress(0.8);
    // Sits at y 22 inside the toolbar, just below the bars, which end at 19.
    auto* status = toolbar->makeSubview<Label>(Rect{10, 22, 300, 18}, "正在备份联系人 128/400");
    status->setFont(Font::systemFontOfSize(12));
    status->setTextColor(Color::whiteColor());
    // 72 is 18 for the caption offset, 44 for the toolbar and a 10-point gap.
    y += 72;

    addCaption(content, y, "Green progress on a dark track, 60%");
    auto* tinted = content.makeSubview<ProgressView>(Rect{kMargin, y + 20, 300, 9});
    // Only this bar gets tints; the bars above keep their defaults.
    tinted->setProgressTintColor(Color::rgb(76, 175, 80));
    tinted->setTrackTintColor(Color::rgb(90, 90, 90));
    tinted->setProgress(0.6);
}

const GalleryPageRegistration kValues{"ProgressViews", "values", buildValues};

}  // namespace
}  // namespace gallery
