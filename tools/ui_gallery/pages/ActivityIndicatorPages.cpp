// Activity indicators: each style animating, a stopped one that stays shown, one that hides
// when stopped (nothing drawn), another colour, and the waiting box the login screens show.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

// Made from its style alone and placed by centre, so its size comes from the style; started so it
// animates unless the caller stops it.
ActivityIndicatorView* addIndicator(View& panel, Point centre, ActivityIndicatorViewStyle style) {
    auto* indicator = panel.makeSubview<ActivityIndicatorView>(style);
    indicator->setCenter(centre);
    indicator->startAnimating();
    return indicator;
}

void buildStyles(View& content) {
    addCaption(content, 6, "White large and white, animating");
    // Each caption sits 18 above its panel: caption at 6, panel at 24.
    View* dark = addDarkPanel(content, Rect{kMargin, 24, 300, 60});
    addIndicator(*dark, {75, 30}, ActivityIndicatorViewStyle::WhiteLarge);
    addIndicator(*dark, {225, 30}, ActivityIndicatorViewStyle::White);

    addCaption(content, 92, "Grey: animating, stopped and shown, hidden");
    auto* light = content.makeSubview<View>(Rect{kMargin, 110, 300, 50});
    light->setBackgroundColor(Color::whiteColor());
    light->setCornerRadius(8);
    addIndicator(*light, {50, 25}, ActivityIndicatorViewStyle::Gray);
    auto* shown = addIndicator(*light, {150, 25}, ActivityIndicatorViewStyle::Gray);
    // Turned off before stopping so this one stays drawn; the next one keeps its default and so
    // vanishes when stopped.
    shown->setHidesWhenStopped(false);
    shown->stopAnimating();
    addIndicator(*light, {250, 25}, ActivityIndicatorViewStyle::Gray)->stopAnimating();

    addCaption(content, 168, "Another colour");
    View* coloured = addDarkPanel(content, Rect{kMargin, 186, 300, 60});
    // setColor overrides the style's colour.
    addIndicator(*coloured, {150, 30}, ActivityIndicatorViewStyle::WhiteLarge)->setColor(Color::rgb(255, 180, 0));

    addCaption(content, 254, "In a waiting box");
    // A 240-wide box at x 40 leaves 40 on each side of a 320-wide page; the spinner's centre x 120
    // and the label's span 10..230 both centre within it.
    auto* box = content.makeSubview<View>(Rect{40, 276, 240, 120});
    box->setBackgroundColor(Color::rgb(0, 0, 0, 0.75));
    box->setCornerRadius(10);
    addIndicator(*box, {120, 42}, ActivityIndicatorViewStyle::WhiteLarge);
    auto* text = box->makeSubview<Label>(Rect{10, 74, 220, 30}, "正在登录，请稍候...");
    text->setTextColor(Color::whiteColor());
    text->setTextAlignment(TextAlignment::Center);
    text->setFont(Font::systemFontOfSize(16));
}

// Registers one page, named ActivityIndicators__styles.
const GalleryPageRegistration kActivityIndicatorPagesStyles{"ActivityIndicators", "styles", buildStyles};

}  // namespace
}  // namespace gallery
