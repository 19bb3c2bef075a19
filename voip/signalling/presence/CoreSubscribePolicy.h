#pragma once
// What the call core does with an incoming presence subscription from a friend: wait
// (notify "pending", sent as offline), deny (notify offline) or accept (notify our own
// status). The words are those of the "friend_%i" configuration sections and of the log.
#include <optional>
#include <string>
#include <string_view>

enum CoreSubscribePolicy : int {
    CoreSPWait = 0,
    CoreSPDeny = 1,
    CoreSPAccept = 2,
};

// "wait", "deny", "accept"; "unknown" for any other value.
std::string_view core_subscribe_policy_to_string(int policy);

// The policy named by the word (exact, lower case), or nullopt.
std::optional<CoreSubscribePolicy> core_subscribe_policy_from_string(std::string_view word);

// As read from a friend section: a missing word is wait; an unknown word logs the error
// "Unrecognized subscribe policy: %s" and is wait.
CoreSubscribePolicy core_subscribe_policy_read(const std::string* word);

// The status a pending incoming subscription is notified with when the friend is applied:
// accept gives our own status, deny offline, wait pending (which goes out as offline).
int core_subscribe_policy_status_to_notify(int policy, int ownStatus);
