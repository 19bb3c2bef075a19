/*
 * Fills its frame with a light grey and puts a 32-point logo at fixed coordinates, centred on
 * 160,260 whatever the frame size.
 */
#include "recharge/BackgroundIconView.h"

#include "platform/ui/ImageView.h"

using namespace platform::ui;

BackgroundIconView::BackgroundIconView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white(237 / 255.0));
    makeSubview<ImageView>(Rect{144, 244, 32, 32}, Image::named("tesk_backGround_logo.png"));
}
