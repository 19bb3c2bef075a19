// Segmented controls: none selected, one selected, image segments, a disabled segment, a
// disabled control, a tint and the bar style, and a momentary control.
#include "platform/ui/SegmentedControl.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

// Caption at y, control 18 below and 36 tall, so callers step y by 56; the caller passes the
// index, or kNoSegment for none.
SegmentedControl* addSegments(View& content, double y, const std::string& caption,
                              const std::vector<std::string>& titles, int selected) {
    addCaption(content, y, caption);
    auto* control = content.makeSubview<SegmentedControl>(titles, Rect{kMargin, y + 18, 300, 36});
    control->setSelectedSegmentIndex(selected);
    return control;
}

void segmentedControlPagesBuildStates(View& content) {
    addSegments(content, 6, "None selected", {"全部", "在线"}, SegmentedControl::kNoSegment);
    addSegments(content, 62, "The second selected", {"全部联系人", "Tuvo 好友", "最近"}, 1);

    addCaption(content, 118, "Image segments, the first selected");
    // Image segments need the constructor that takes a vector of Image, so this control bypasses
    // addSegments and sets its caption and selection by hand.
    auto* images = content.makeSubview<SegmentedControl>(
        std::vector<Image>{Image::named("checkBalance.png"), Image::named("checkCost.png"),
                           Image::named("helpCenter.png")},
        Rect{kMargin, 136, 300, 36});
    images->setSelectedSegmentIndex(0);

    // The two-argument setEnabled disables index 2 only, the third segment; the one-argument form
    // on the next line applies to the whole control.
    addSegments(content, 174, "A disabled segment (the third)", {"移动", "联通", "电信"}, 0)->setEnabled(false, 2);
    addSegments(content, 230, "The whole control disabled", {"移动", "联通", "电信"}, 1)->setEnabled(false);

    auto* tinted = addSegments(content, 286, "Bar style with a tint", {"日", "周", "月", "年"}, 2);
    tinted->setSegmentedControlStyle(SegmentedControlStyle::Bar);
    tinted->setTintColor(Color::rgb(109, 132, 162));
    // Keeps addSegments's top of 304 (286 + 18) but makes the control 30 tall instead of 36.
    tinted->setFrame(Rect{kMargin, 304, 300, 30});

    // Momentary mode is turned on after the control is built with no segment selected.
    addSegments(content, 336, "Momentary: nothing stays selected", {"上一个", "下一个"},
                SegmentedControl::kNoSegment)
        ->setMomentary(true);
}

const GalleryPageRegistration kSegmentedControlPagesStates{"SegmentedControls", "states", segmentedControlPagesBuildStates};

}  // namespace
}  // namespace gallery
