#pragma once
// The in-call DTMF keypad: twelve keys (1-9, *, 0, #); a key first goes to the delegate (the
// in-call screen shows it), then to the soft phone as a DTMF tone. A desktop keyboard's key
// taps its key while the keypad is shown.
#include "platform/ui/View.h"

#include <string>

namespace platform::ui {
class Control;
}

class WaitKeyboardViewDelegate {
public:
    virtual ~WaitKeyboardViewDelegate() = default;
    virtual void waitKeyboardViewDidFinish(const std::string& key) {}
};

class WaitKeyboardView : public platform::ui::View {
public:
    explicit WaitKeyboardView(const platform::ui::Rect& frame);

    // Not owned; the in-call screen clears it before it lets the keypad go.
    void setDelegate(WaitKeyboardViewDelegate* delegate) { delegate_ = delegate; }
    // The text of the key with that tag: "1"-"9" for 1-9, "*" 10, "0" 11, "#" 12.
    static std::string keyText(int tag);

private:
    void OnClickItem(platform::ui::Control& sender);

    WaitKeyboardViewDelegate* delegate_ = nullptr;
};
