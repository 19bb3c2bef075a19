#pragma once
// What the dial tab needs from the parts of the application above it: the tab shell's
// buttons and badge (app/), the launch's contact-store readiness and SIM country (the
// application delegate), and the contact screens (the contacts tab). The view its sheets
// slide up in is the SheetHost the dial pad is made with, as the call log's. app/ fills them at
// start-up; the dial tab only calls them. A member left empty does nothing (an empty
// whenAddressListReady counts as "ready now"; an empty screen maker opens nothing).
//
// Set everything before the dial tab is made; the members are read on the main thread,
// whenAddressListReady's callback may run on any thread.
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

class DialTabServices {
public:
    static DialTabServices& shared();
    // Tests: every member empty again.
    static void reset();

    // The tab shell's dial mode: the call and add-contact buttons in place of tabs 1-4.
    std::function<void()> hideTabButtons;
    std::function<void()> showTabButtons;
    std::function<void()> showDailButton;
    std::function<void()> hideDailButton;
    std::function<void(int tabIndex, bool show)> setBadgeImage;
    // The dial tab's button shows whether the pad is hidden.
    std::function<void(bool selected)> changeButtonImage;

    // Runs `ready` once the launch's contact store is complete: at once (on the calling
    // thread) when it already is, else on the thread that completes it.
    std::function<void(std::function<void()> ready)> whenAddressListReady;
    // The SIM's country as the launch read it: 1 China, 2 United States, 0 other.
    std::function<int()> mccCountry;

    // The contact detail screen of an address-book person (opened from a list).
    std::function<std::shared_ptr<platform::ui::ViewController>(int recordId)> makeContactDetail;
    // The contacts list as a picker that adds `number` to the person chosen; it calls
    // `finished` when the number was added or the user cancelled.
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& number,
                                                                std::function<void()> finished)>
        makeContactPicker;
};
