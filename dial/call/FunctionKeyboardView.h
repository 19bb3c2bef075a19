#pragma once
// The in-call screen's four function keys: mute, loudspeaker, the DTMF keypad and the
// contacts overlay. Each new one unmutes the microphone and takes the audio off the
// loudspeaker, so every call starts plain.
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class Control;
}  // namespace platform::ui

class ContactScreens;
class FunctionKeyboardView;

class FunctionKeyboardViewDelegate {
public:
    virtual ~FunctionKeyboardViewDelegate() = default;
    // The keypad key was pressed.
    virtual void functionKeyboardViewDidFinish(FunctionKeyboardView& view) {}
};

class FunctionKeyboardView : public platform::ui::View {
public:
    enum Key { KeyMute = 1, KeyLoudSpeaker = 2, KeyKeypad = 3, KeyContacts = 4 };

    // `contacts` makes the list of the contacts overlay (null: an empty overlay).
    FunctionKeyboardView(const platform::ui::Rect& frame, ContactScreens* contacts);

    // Not owned; the in-call screen owns this view.
    void setDelegate(FunctionKeyboardViewDelegate* delegate) { delegate_ = delegate; }
    bool silenced() const { return m_bSilented; }
    bool loudSpeaker() const { return m_bLoudSpeaker; }

private:
    void OnClickItem(platform::ui::Control& sender);
    void showContactsOverlay();
    // The key's normal image: its pressed look while the key's function is on.
    static void showKeyOn(platform::ui::Button& key, bool on);

    bool m_bSilented = false;
    bool m_bLoudSpeaker = false;
    FunctionKeyboardViewDelegate* delegate_ = nullptr;
    ContactScreens* contacts_ = nullptr;
};
