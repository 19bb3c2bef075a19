// Page controls on the dark guide background and on a light page: the first, a middle and
// the last page, many pages, a single page shown and hidden, and other dot colours.
#include "platform/ui/PageControl.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

PageControl* addDots(View& content, double y, const std::string& caption, int pages, int current) {
    addCaption(content, y, caption);
    View* panel = addDarkPanel(content, Rect{kMargin, y + 18, 300, 36});
    auto* control = panel->makeSubview<PageControl>(Rect{0, 0, 300, 36});
    control->setNumberOfPages(pages);
    control->setCurrentPage(current);
    return control;
}

void buildPages(View& content) {
    addDots(content, 6, "Four pages, the first", 4, 0);
    addDots(content, 66, "Four pages, the third", 4, 2);
    addDots(content, 126, "Four pages, the last", 4, 3);
    addDots(content, 186, "Twelve pages, the seventh", 12, 6);
    addDots(content, 246, "One page, shown", 1, 0);
    addDots(content, 306, "One page, hidesForSinglePage (nothing drawn)", 1, 0)->setHidesForSinglePage(true);

    addCaption(content, 366, "Other dot colours on a light page");
    auto* light = content.makeSubview<PageControl>(Rect{kMargin, 384, 300, 36});
    light->setNumberOfPages(5);
    light->setCurrentPage(1);
    light->setPageIndicatorTintColor(Color::rgb(180, 180, 180));
    light->setCurrentPageIndicatorTintColor(Color::rgb(41, 108, 219));
}

const GalleryPageRegistration kPages{"PageControls", "pages", buildPages};

}  // namespace
}  // namespace gallery
