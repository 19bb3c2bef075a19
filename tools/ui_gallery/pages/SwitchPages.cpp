// Switches in settings rows: off, on, pressed, disabled, and with another on colour.
#include "platform/ui/Switch.h"
#include "tools/ui_gallery/GalleryLayout.h"
#include "tools/ui_gallery/GalleryPage.h"

namespace gallery {
namespace {

using namespace platform::ui;

// Height of each switch row; both addRow and the switch's vertical centring use it.
constexpr double kRowHeight = 42;

Switch* addSwitchRow(View& content, double y, const std::string& title, bool on) {
    View* row = addRow(content, y, title, kRowHeight);
    // Centres the switch vertically by taking half of what the row height leaves after the switch
    // height.
    const double top = (kRowHeight - Switch::kSize.height) / 2;
    // Places the switch so its right edge sits 10 points inside the row's right edge.
    auto* control = row->makeSubview<Switch>(Rect{row->frame().width() - Switch::kSize.width - 10, top, 0, 0});
    control->setOn(on);
    return control;
}

void switchPagesBuildStates(View& content) {
    // Rows are 42 tall with 4 points between them, a step of 46, and each caption adds 18: rows at
    // 24 and 70, then 134 after the next caption.
    addCaption(content, 6, "Off and on");
    addSwitchRow(content, 24, "自动登录", false);
    addSwitchRow(content, 70, "来电提醒", true);
    addCaption(content, 116, "Pressed (the knob darkens)");
    addSwitchRow(content, 134, "Off, pressed", false)->setHighlighted(true);
    addSwitchRow(content, 180, "On, pressed", true)->setHighlighted(true);
    addCaption(content, 226, "Disabled");
    addSwitchRow(content, 244, "Off, disabled", false)->setEnabled(false);
    addSwitchRow(content, 290, "On, disabled", true)->setEnabled(false);
    addCaption(content, 336, "Another on colour");
    addSwitchRow(content, 354, "续费提醒", true)->setOnTintColor(Color::rgb(76, 175, 80));
}

const GalleryPageRegistration kSwitchPagesStates{"Switches", "states", switchPagesBuildStates};

}  // namespace
}  // namespace gallery
