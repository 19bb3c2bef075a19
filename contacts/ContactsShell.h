#pragma once
// What the contacts screens need from the application above them: the shell's signal that
// the contact store built at launch is in place, and the contact backup screen (built apart).
// app/ fills these at start-up; one left empty does nothing (no wait, no backup screen). The
// shell's outer navigation bar is reached through CallServices, as the call log reaches it.
#include <functional>
#include <memory>

namespace platform::ui {
class ViewController;
}

class ContactsShell {
public:
    static ContactsShell& shared();
    // Tests: every member empty again.
    static void reset();

    // Blocks the calling (background) thread until the launch's store build has finished.
    std::function<void()> waitForAddressListData;
    // A new contact backup screen (ContactManagerViewController).
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeContactManager;
};
