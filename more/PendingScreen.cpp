/*
 * Shows a plain page carrying only its title: the constructor sets it for the bar, and viewDidLoad
 * centres it in a 320-wide label.
 */
#include "more/PendingScreen.h"

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

using namespace platform::ui;

PendingScreen::PendingScreen(const std::string& title) { setTitle(title); }

void PendingScreen::viewDidLoad() {
    view()->setBackgroundColor(Color::white(237.0 / 255));
    auto* label = view()->makeSubview<Label>(Rect{0, 180, 320, 30}, title());
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clearColor());
}
