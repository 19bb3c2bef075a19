#pragma once
// States of a call of the call core and the rules for moving between them.
#include <string_view>

enum CoreCallState : int {
    CoreCallIdle = 0,
    CoreCallIncomingReceived = 1,
    CoreCallOutgoingInit = 2,
    CoreCallOutgoingProgress = 3,
    CoreCallOutgoingRinging = 4,
    CoreCallOutgoingEarlyMedia = 5,
    CoreCallConnected = 6,
    CoreCallStreamsRunning = 7,
    CoreCallPausing = 8,
    CoreCallPaused = 9,
    CoreCallResuming = 10,
    CoreCallRefered = 11,
    CoreCallError = 12,
    CoreCallEnd = 13,
    CoreCallPausedByRemote = 14,
    CoreCallUpdatedByRemote = 15,
    CoreCallIncomingEarlyMedia = 16,
    CoreCallUpdated = 17,
    CoreCallReleased = 18,
};

// "CoreCallIdle" ... "CoreCallReleased"; "undefined state" for any other number.
const char* core_call_state_to_string(int state);

// What a requested state change does to a call in state `from`.
enum class CoreCallStateChange {
    Ignored,   // same state, or the call is already released: nothing at all
    Spurious,  // an ended call may only be released: logged and refused
    Applied,   // the change goes ahead
};
CoreCallStateChange core_call_state_change(int from, int to);

// 12 and 13: the call has ended (it may still be released).
bool core_call_state_is_ended(int state);
