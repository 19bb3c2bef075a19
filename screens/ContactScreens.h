#pragma once
// The contacts tab's screens as other tabs open them. The contacts folder implements it;
// the dial pad, the call log and the in-call screen take one. A screen a maker cannot make
// comes back empty, and the caller opens nothing.
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

class ContactScreens {
public:
    virtual ~ContactScreens() = default;
    // The contacts list in its non-calling style (the in-call contacts overlay's root).
    virtual std::shared_ptr<platform::ui::ViewController> makeContactList() = 0;
    // The contacts list in its adding style, offering `number` to the contact it picks.
    virtual std::shared_ptr<platform::ui::ViewController> makeAddToContactList(const std::string& number) = 0;
    // The detail screen of an address-book person.
    virtual std::shared_ptr<platform::ui::ViewController> makeContactDetail(int recordId) = 0;
    // The contacts list as a picker that adds `number` to the person chosen; `finished` runs
    // when the number was added or the user cancelled.
    virtual std::shared_ptr<platform::ui::ViewController> makeContactPicker(const std::string& number,
                                                                            std::function<void()> finished) = 0;
};
