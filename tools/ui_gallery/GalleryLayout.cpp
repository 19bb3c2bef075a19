/*
 * Small builders that add styled subviews to a page's content view and return them, so callers can
 * adjust them further. Rows and captions span the content width less kMargin on both sides, e.g.
 * 300 of 320.
 */
#include "tools/ui_gallery/GalleryLayout.h"

#include "platform/ui/Label.h"

namespace gallery {

using namespace platform::ui;

Color pageBackground() { return Color::rgb(215, 220, 228); }

Label* addCaption(View& content, double y, const std::string& text) {
    auto* caption = content.makeSubview<Label>(Rect{kMargin, y, content.frame().width() - 2 * kMargin, 16}, text);
    caption->setFont(Font::systemFontOfSize(12));
    caption->setTextColor(Color::rgb(76, 86, 108));
    return caption;
}

View* addDarkPanel(View& content, const Rect& frame) {
    auto* panel = content.makeSubview<View>(frame);
    panel->setBackgroundColor(Color::rgb(40, 44, 52));
    panel->setCornerRadius(8);
    return panel;
}

View* addRow(View& content, double y, const std::string& title, double height) {
    auto* row = content.makeSubview<View>(Rect{kMargin, y, content.frame().width() - 2 * kMargin, height});
    row->setBackgroundColor(Color::whiteColor());
    row->setCornerRadius(8);
    row->setBorder(1, Color::rgb(171, 171, 171));
    // The title takes a fixed 150-wide slot at x 10, so widgets placed from x 160 rightward clear
    // it.
    auto* label = row->makeSubview<Label>(Rect{10, 0, 150, height}, title);
    label->setFont(Font::boldSystemFontOfSize(16));
    return row;
}

}  // namespace gallery
