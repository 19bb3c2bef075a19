/*
 * Draws the four in-call function keys as a 2×2 grid and acts on each tap by tag. Mute and
 * loudspeaker are toggles whose state lives in this view and is pushed to the soft phone or the
 * speaker route. The keypad key hands over to the delegate, and the contacts key opens the
 * contacts list in a call window of its own.
 */
#include "dial/call/FunctionKeyboardView.h"

#include "Common/PublicFunc.h"
#include "dial/call/CallWindow.h"
#include "dial/call/CallingContactView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <string>

namespace {

constexpr double kKeyWidth = 114;
constexpr double kKeyHeight = 95;

std::string keyImage(int tag, const char* look) {
    // For example, tag 2 with the Down look gives "Calling_Function_2_Down".
    return "Calling_Function_" + std::to_string(tag) + "_" + look;
}

}  // namespace

FunctionKeyboardView::FunctionKeyboardView(const platform::ui::Rect& frame, ContactScreens* contacts)
    : View(frame), contacts_(contacts) {
    // Mute and loudspeaker are forced off here, so the two toggle flags start out matching the
    // audio.
    SoftPhoneController::share().sp_set_mute(false);
    PublicFunc::LoudSpeaker(false);

    for (int i = 0; i < 4; ++i) {
        const int tag = i + 1;
        auto* key = makeSubview<platform::ui::Button>(
            platform::ui::Rect{kKeyWidth * (i % 2), kKeyHeight * (i / 2), kKeyWidth, kKeyHeight});
        key->setTag(tag);
        key->setObjectName(QString::fromStdString("calling.function" + std::to_string(tag)));
        key->setImage(platform::ui::Image::named(keyImage(tag, "Normal")));
        key->setImage(platform::ui::Image::named(keyImage(tag, "Down")),
                      platform::ui::StateHighlighted);
        key->addTarget(this, &FunctionKeyboardView::OnClickItem, platform::ui::TouchUpInside);
    }
}

void FunctionKeyboardView::showKeyOn(platform::ui::Button& key, bool on) {
    // A key that is on shows its pressed image as its normal image, so it stays lit between taps.
    key.setImage(platform::ui::Image::named(keyImage(key.tag(), on ? "Down" : "Normal")));
}

void FunctionKeyboardView::OnClickItem(platform::ui::Control& sender) {
    auto& key = static_cast<platform::ui::Button&>(sender);
    switch (key.tag()) {
        case KeyMute:
            m_bSilented = !m_bSilented;
            SoftPhoneController::share().sp_set_mute(m_bSilented);
            showKeyOn(key, m_bSilented);
            break;
        case KeyLoudSpeaker:
            m_bLoudSpeaker = !m_bLoudSpeaker;
            showKeyOn(key, m_bLoudSpeaker);
            PublicFunc::LoudSpeaker(m_bLoudSpeaker);
            break;
        case KeyKeypad:
            // Without a delegate the keypad key does nothing.
            if (delegate_) delegate_->functionKeyboardViewDidFinish(*this);
            break;
        case KeyContacts:
            showContactsOverlay();
            break;
        default:
            break;
    }
}

void FunctionKeyboardView::showContactsOverlay() {
    // The overlay gets its own call window filling the window's bounds, over the call screen, and
    // `onBack` closes it.
    platform::ui::Window* window = call_window::make();
    window->makeSubview<CallingContactView>(window->bounds(), contacts_);
    window->makeKeyAndVisible();
}
