/*
 * Holds the process-wide access status and the test prompt behind one mutex, starting as
 * authorised. requestAccess always answers later on the main run loop. It asks the prompt only
 * while the status is still not determined.
 */
#include "platform/addressbook/AddressBookAuthorization.h"

#include "platform/foundation/RunLoop.h"

#include <mutex>

namespace platform {
namespace {

struct AuthorizationState {
    std::mutex mutex;
    AddressBookAuthorization::Status status = AddressBookAuthorization::Authorized;
    AddressBookAuthorization::Prompt prompt;
};

AuthorizationState& state() {
    static AuthorizationState shared;
    return shared;
}

} // namespace

AddressBookAuthorization::Status AddressBookAuthorization::status() {
    std::lock_guard lock(state().mutex);
    return state().status;
}

void AddressBookAuthorization::requestAccess(std::function<void(bool granted)> completion) {
    RunLoop::main().post([completion = std::move(completion)] {
        Prompt prompt;
        {
            std::lock_guard lock(state().mutex);
            if (state().status == NotDetermined) prompt = state().prompt;
        }
        // The prompt runs unlocked: it may look at the status itself.
        if (status() == NotDetermined) {
            const bool granted = prompt ? prompt() : true;
            std::lock_guard lock(state().mutex);
            // The status is checked again under the lock. An answer fills only a status still
            // undetermined, so one set meanwhile by the prompt or by setStatus wins.
            if (state().status == NotDetermined) state().status = granted ? Authorized : Denied;
        }
        // The completion gets the status as it stands now, so a restricted or denied status yields
        // false without any question asked.
        if (completion) completion(isAuthorized());
    });
}

void AddressBookAuthorization::setStatus(Status status) {
    std::lock_guard lock(state().mutex);
    state().status = status;
}

void AddressBookAuthorization::setPrompt(Prompt prompt) {
    std::lock_guard lock(state().mutex);
    state().prompt = std::move(prompt);
}

void AddressBookAuthorization::reset() {
    std::lock_guard lock(state().mutex);
    state().status = Authorized;
    state().prompt = nullptr;
}

} // namespace platform
