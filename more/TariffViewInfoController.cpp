/*
 * Builds the tariff page: a read-only text view filled from the bundle's tariff text and sized to
 * the main screen.
 */
#include "more/TariffViewInfoController.h"

#include "more/MoreTexts.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

void TariffViewInfoController::viewDidLoad() {
    setTitle("资费说明");
    view()->setBackgroundColor(Color::white(237.0 / 255));
    // The view sits 10 points in and is 300 wide. Its height is 504 on a tall main screen and 416
    // on any other.
    utv_ = view()->makeSubview<TextView>(Rect{10, 0, 300, Screen::main().isTall() ? 504.0 : 416.0});
    utv_->setObjectName("tariff.text");
    // The text view never draws scroll indicators.
    utv_->setText(more_texts::bundleText("TariffText"));
    utv_->setBackgroundColor(Color::clearColor());
    utv_->setFont(Font::systemFontOfSize(16));
    utv_->setEditable(false);
}
