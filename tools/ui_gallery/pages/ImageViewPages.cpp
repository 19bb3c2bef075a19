// Image views: every content mode in the same box, a stretchable image at several widths,
// and an image name the bundle lacks (drawn magenta, never blank).
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

// Every mode box is this size; boxes step 105 across, at x 10, 115 and 220, so the last ends at
// 310.
constexpr Size kBox{90, 64};

// An image view in a bordered box with the mode's name under it.
void addModeBox(View& content, Point at, const Image& image, ContentMode mode, const std::string& name) {
    auto* view = content.makeSubview<ImageView>(Rect{at, kBox}, image);
    view->setContentMode(mode);
    view->setBackgroundColor(Color::whiteColor());
    view->setBorder(1, Color::rgb(150, 150, 150));
    // The mode's name sits 2 below its box, 14 tall and as wide as the box.
    auto* label = content.makeSubview<Label>(Rect{at.x, at.y + kBox.height + 2, kBox.width, 14}, name);
    label->setFont(Font::systemFontOfSize(11));
    label->setTextAlignment(TextAlignment::Center);
}

void buildContentModes(View& content) {
    const Image wide = Image::named("reg_logo.png");         // wider than the box
    const Image small = Image::named("contact_default_head.png");  // smaller than the box
    addCaption(content, 8, "Scale modes: an image wider than its box");
    addModeBox(content, {10, 26}, wide, ContentMode::ScaleToFill, "ScaleToFill");
    addModeBox(content, {115, 26}, wide, ContentMode::ScaleAspectFit, "ScaleAspectFit");
    addModeBox(content, {220, 26}, wide, ContentMode::ScaleAspectFill, "ScaleAspectFill");

    addCaption(content, 116, "Placing modes: an image smaller than its box");
    const struct {
        ContentMode mode;
        const char* name;
    } places[] = {
        {ContentMode::Center, "Center"}, {ContentMode::Top, "Top"},     {ContentMode::Bottom, "Bottom"},
        {ContentMode::Left, "Left"},     {ContentMode::Right, "Right"}, {ContentMode::ScaleToFill, "ScaleToFill"},
    };
    // i % 3 picks the column and i / 3 the row: i = 4 lands at x 115, y 134 + 88 = 222; the 88
    // step is the 64 box, the 2 gap, the 14 label and 8 more.
    for (int i = 0; i < 6; ++i) {
        addModeBox(content, {10 + (i % 3) * 105.0, 134 + (i / 3) * 88.0}, small, places[i].mode, places[i].name);
    }

    addCaption(content, 314, "Scaled to fill the page width");
    // Given no content mode here, unlike the boxes above.
    content.makeSubview<ImageView>(Rect{10, 332, 300, 60}, Image::named("topBackGround.png"));
}

void buildMissing(View& content) {
    addCaption(content, 8, "A name the bundle lacks: a magenta box, logged once");
    // The same missing name at two sizes, plus a button whose background image is missing.
    content.makeSubview<ImageView>(Rect{10, 26, 30, 30}, Image::named("no_such_image.png"));
    content.makeSubview<ImageView>(Rect{60, 26, 120, 60}, Image::named("no_such_image.png"));
    auto* button = content.makeSubview<Button>(Rect{200, 26, 110, 44});
    button->setBackgroundImage(Image::named("missing_button_bg.png"));
    button->setTitle("按钮");

    addCaption(content, 100, "Stretchable image: caps kept, the middle stretched");
    const Image bubble = Image::named("bubble.png").stretchableImage(20, 20);
    const double widths[] = {60, 150, 300};
    double y = 118;
    // Views 60, 150 and 300 wide go at y 118, 170 and 222; y ends at 274, where the last caption
    // goes, with its image 18 below at 292.
    for (double width : widths) {
        content.makeSubview<ImageView>(Rect{10, y, width, 44}, bubble);
        y += 52;
    }
    addCaption(content, y, "The same image stretched without caps");
    content.makeSubview<ImageView>(Rect{10, y + 18, 300, 44}, Image::named("bubble.png"));
}

// Page names become ImageViews__content-modes and ImageViews__missing-and-stretchable.
const GalleryPageRegistration kContentModes{"ImageViews", "content-modes", buildContentModes};
const GalleryPageRegistration kMissing{"ImageViews", "missing-and-stretchable", buildMissing};

}  // namespace
}  // namespace gallery
