/*
 * Builds the DTMF keypad's twelve buttons in a 4 x 3 grid and turns each tap into a delegate call
 * and then a tone. The keyboard binding makes a typed character tap the same button.
 */
#include "dial/call/WaitKeyboardView.h"

#include "platform/ui/Button.h"
#include "platform/ui/KeypadKeys.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace {

// Rows and columns of uneven size, so that the twelve keys fill 228 x 190 exactly.
struct Span {
    double start;
    double length;
};
constexpr Span kRows[] = {{0, 48}, {48, 47}, {95, 47}, {142, 48}};
constexpr Span kColumns[] = {{0, 76}, {76, 75}, {151, 77}};

}  // namespace

WaitKeyboardView::WaitKeyboardView(const platform::ui::Rect& frame) : View(frame) {
    // On a desktop a typed key sends its tone as a tap on its key does.
    auto* keyboard = new platform::ui::KeypadKeys(*this);  // owned by this view
    // Index i runs row by row. For example, i = 4 gives tag 5, row 4/3 = 1 (y 48, height 47) and
    // column 4%3 = 1 (x 76, width 75).
    for (int i = 0; i < 12; ++i) {
        const int tag = i + 1;
        const Span row = kRows[i / 3];
        const Span column = kColumns[i % 3];
        auto* key = makeSubview<platform::ui::Button>(
            platform::ui::Rect{column.start, row.start, column.length, row.length});
        key->setTag(tag);
        key->setObjectName(QString::fromStdString("calling.key" + keyText(tag)));
        const std::string image = "Calling_Number_" + std::to_string(tag);
        key->setBackgroundImage(platform::ui::Image::named(image + "_Normal"));
        key->setBackgroundImage(platform::ui::Image::named(image + "_Down"),
                                platform::ui::StateHighlighted);
        key->addTarget(this, &WaitKeyboardView::OnClickItem, platform::ui::TouchUpInside);
        // Tags 1-12 always give a one-character text, so front() has a character to bind.
        keyboard->bindCharacter(keyText(tag).front(), *key);
    }
}

std::string WaitKeyboardView::keyText(int tag) {
    if (tag >= 1 && tag <= 9) return std::to_string(tag);
    if (tag == 10) return "*";
    if (tag == 11) return "0";
    if (tag == 12) return "#";
    return {};
}

void WaitKeyboardView::OnClickItem(platform::ui::Control& sender) {
    const std::string key = keyText(sender.tag());
    // A tag outside 1-12 has no text and sends nothing.
    if (key.empty()) return;
    // The delegate hears the key before the soft phone sends its tone.
    if (delegate_) delegate_->waitKeyboardViewDidFinish(key);
    SoftPhoneController::share().sp_send_DTMF(key.front());
}
