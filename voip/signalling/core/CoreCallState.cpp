/*
 * Maps call state numbers to their names and decides what a requested state change does. A change
 * to the same state or away from Released is ignored, an ended call (Error or End) may only move
 * to Released, and any other change is applied.
 */
#include "voip/signalling/core/CoreCallState.h"

#include <array>

const char* core_call_state_to_string(int state) {
    static constexpr std::array<const char*, 19> kNames = {
        "CoreCallIdle",
        "CoreCallIncomingReceived",
        "CoreCallOutgoingInit",
        "CoreCallOutgoingProgress",
        "CoreCallOutgoingRinging",
        "CoreCallOutgoingEarlyMedia",
        "CoreCallConnected",
        "CoreCallStreamsRunning",
        "CoreCallPausing",
        "CoreCallPaused",
        "CoreCallResuming",
        "CoreCallRefered",
        "CoreCallError",
        "CoreCallEnd",
        "CoreCallPausedByRemote",
        "CoreCallUpdatedByRemote",
        "CoreCallIncomingEarlyMedia",
        "CoreCallUpdated",
        "CoreCallReleased",
    };
    // Guards the lookup: a negative number, or 19 and above, would read past the 19 names.
    if (state < 0 || state >= static_cast<int>(kNames.size())) return "undefined state";
    return kNames[static_cast<std::size_t>(state)];
}

bool core_call_state_is_ended(int state) { return state == CoreCallError || state == CoreCallEnd; }

CoreCallStateChange core_call_state_change(int from, int to) {
    if (from == to || from == CoreCallReleased) return CoreCallStateChange::Ignored;
    // For example, End to Connected is Spurious, but End to Released is Applied.
    if (core_call_state_is_ended(from) && to != CoreCallReleased)
        return CoreCallStateChange::Spurious;
    return CoreCallStateChange::Applied;
}
