#pragma once
// Why a call ended or failed, as the user is told: the status text and code the call core
// shows for a hang-up by the other side and for each kind of failure, and the state the
// call ends in. The texts and codes are what the session layer's classifier turns into the
// application's end and failure events, so they must stay exactly as they are.
#include <optional>
#include <string>

#include "voip/signalling/core/CoreCallState.h"
#include "voip/signalling/sal/SalTypes.h"

// The cause numbers the operator puts into the Reason header of a BYE or CANCEL.
enum EndReasonCode : int {
    EndReasonOtherSideHangup = 200,
    EndReasonNoBalance = 550,
    EndReasonRtpTimeout = 551,
};

struct CoreStatusText {
    std::string text;
    int code = 0;
    bool operator==(const CoreStatusText&) const = default;
};

// A hang-up by the other side with that end code: 550 and 551 have their own texts, every
// other code (missing, negative or unknown) counts as an ordinary hang-up (200).
CoreStatusText core_call_terminated_status(int endCode);

// What a failed call shows and how it ends.
struct CoreCallFailureOutcome {
    std::optional<CoreStatusText> shown;  // none: the application hears nothing
    CoreCallState state = CoreCallError;  // 12, or 13 for a declined call
    std::optional<std::string> stateMessage;
    bool declined = false;  // the call history records it as declined
};
CoreCallFailureOutcome core_call_failure_outcome(SalCallError error, SalCallReason reason,
                                                 const char* details, int code);

// Ending a call here.
inline constexpr const char* kCallEndedText = "Call ended";
inline constexpr int kCallEndedCode = 200;
// Aborting a call (an answer this side cannot use).
inline constexpr const char* kCallAbortedText = "Call aborted";
inline constexpr int kCallAbortedCode = 420;
