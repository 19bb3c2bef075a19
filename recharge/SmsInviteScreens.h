#pragma once
// The SMS invitation picker as the earn-credit invite page opens it. A maker that makes nothing
// returns nullptr, and the page presents nothing.
#include <memory>

namespace platform::ui {
class ViewController;
}

class SmsInviteScreens {
public:
    virtual ~SmsInviteScreens() = default;
    virtual std::shared_ptr<platform::ui::ViewController> makeSendSmsScreen() = 0;
};
