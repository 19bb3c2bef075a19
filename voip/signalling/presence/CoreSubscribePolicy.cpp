/*
 * Maps the three subscribe policies to and from their configuration words, and a policy to the
 * status its pending subscription is notified with; the words live only in the to-string switch,
 * which the parser compares against.
 */
#include "voip/signalling/presence/CoreSubscribePolicy.h"

#include <string>

#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/sal/CoreLog.h"

// Takes an int, so a value outside the enum still lands on "unknown".
std::string_view core_subscribe_policy_to_string(int policy) {
    switch (policy) {
        case CoreSPWait:
            return "wait";
        case CoreSPDeny:
            return "deny";
        case CoreSPAccept:
            return "accept";
    }
    return "unknown";
}

std::optional<CoreSubscribePolicy> core_subscribe_policy_from_string(std::string_view word) {
    for (CoreSubscribePolicy policy : {CoreSPWait, CoreSPDeny, CoreSPAccept}) {
        if (word == core_subscribe_policy_to_string(policy)) return policy;
    }
    return std::nullopt;
}

CoreSubscribePolicy core_subscribe_policy_read(const std::string* word) {
    if (word == nullptr) return CoreSPWait;
    if (auto policy = core_subscribe_policy_from_string(*word)) return *policy;
    core_error("Unrecognized subscribe policy: %s", word->c_str());
    return CoreSPWait;
}

// Any value that is neither accept nor deny, wait included, notifies pending.
int core_subscribe_policy_status_to_notify(int policy, int ownStatus) {
    switch (policy) {
        case CoreSPAccept:
            return ownStatus;
        case CoreSPDeny:
            return CoreStatusOffline;
        default:
            return CoreStatusPending;
    }
}
