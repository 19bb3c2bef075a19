#pragma once
// Whether the application may read the address book, and the question put to the user.
// This system has no privacy prompt of its own: the status is authorised unless a test
// (through the fake in tests/support) sets another and scripts the user's answer.
#include <functional>

namespace platform {

class AddressBookAuthorization {
public:
    enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    // The user's answer to the access question: true grants access.
    using Prompt = std::function<bool()>;

    static Status status();
    static bool isAuthorized() { return status() == Authorized; }

    // Asks for access when the status is not determined (the prompt's answer becomes the
    // status); the completion runs on the main run loop with whether access is granted.
    static void requestAccess(std::function<void(bool granted)> completion);

    // For the test fake: the status, and the prompt asked while it is not determined
    // (without one the user grants access).
    static void setStatus(Status status);
    static void setPrompt(Prompt prompt);
    // Back to authorised, no prompt.
    static void reset();

    AddressBookAuthorization() = delete;
};

} // namespace platform
