/*
 * Turns how a call ended or failed into the status text shown to the user and the state the call
 * moves to. core_call_terminated_status maps an end code to a fixed text. It folds every code
 * other than RTP timeout and no balance into the other-side-hangup text and code.
 * core_call_failure_outcome first picks the shown text from the error kind, then picks the call
 * state and its message from the reason. That message may reuse the shown text.
 */
#include "voip/signalling/core/CallEndReasons.h"

namespace {

// The fixed texts of a failure answered by the remote side; none where the details are
// shown instead.
const char* failure_text(SalCallReason reason) {
    // A null result sends the caller to the remote side's details.
    switch (reason) {
        case SalCallReasonDeclined:
            return "Call declined.";
        case SalCallReasonBusy:
            return "User is busy.";
        case SalCallReasonRedirect:
            return "Redirected";
        case SalCallReasonTemporarilyUnavailable:
            return "User is temporarily unavailable.";
        case SalCallReasonDoNotDisturb:
            return "User does not want to be disturbed.";
        case SalCallReasonMedia:
            return "Incompatible media parameters.";
        case SalCallReasonAccountExpired:
            return "Account has expired";
        case SalCallReasonNoBalance:
            return "Field's balance is not enough";
        case SalCallReasonServerUnreachable:
            return "Server unreachable";
        case SalCallReasonAccountFrozen:
            return "Account has frozen";
        case SalCallReasonProxyAuthFailed:
            return "Proxy Auth failed";
        case SalCallReasonNotFound:
        case SalCallReasonForbidden:
        case SalCallReasonNotAcceptable:
        case SalCallReasonUnknown:
            return nullptr;
    }
    return nullptr;
}

std::optional<std::string> text_or_none(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

// Reasons 0 to 6 end the call with the text they showed.
bool state_takes_shown_text(SalCallReason reason) {
    // A range test on the enumeration's values, so it depends on their order; Declined never gets
    // here because it is handled first.
    return reason >= SalCallReasonDeclined && reason <= SalCallReasonMedia;
}

}  // namespace

CoreStatusText core_call_terminated_status(int endCode) {
    // Any other code, including the hangup code itself, falls to the default. That default always
    // reports EndReasonOtherSideHangup, whatever code was given.
    switch (endCode) {
        case EndReasonRtpTimeout:
            return {"Call terminated.(Rtp timeout)", EndReasonRtpTimeout};
        case EndReasonNoBalance:
            return {"Call terminated.(No balance)", EndReasonNoBalance};
        default:
            return {"Call terminated.(other side hangup)", EndReasonOtherSideHangup};
    }
}

CoreCallFailureOutcome core_call_failure_outcome(SalCallError error, SalCallReason reason,
                                                 const char* details, int code) {
    CoreCallFailureOutcome outcome;
    const std::optional<std::string> detailText = text_or_none(details);
    switch (error) {
        case SalCallErrorNoResponse:
            // A timeout always shows 408, whatever code the caller passed.
            outcome.shown = CoreStatusText{"No response.", 408};
            break;
        case SalCallErrorProtocol:
            // Protocol errors prefer the remote details over the fixed text.
            outcome.shown = CoreStatusText{detailText.value_or("Protocol error."), code};
            break;
        case SalCallErrorFailure:
            if (const char* text = failure_text(reason)) {
                outcome.shown = CoreStatusText{text, code};
            } else {
                // Shown even without details, so that the failure still reaches the user.
                outcome.shown = CoreStatusText{detailText.value_or(""), code};
            }
            break;
        // Unknown errors show nothing, so outcome.shown stays empty.
        case SalCallErrorUnknown:
            break;
    }

    // The state is chosen by reason before error kind. Only a declined call ends normally with
    // CoreCallEnd and is marked declined; every other reason becomes CoreCallError.
    if (reason == SalCallReasonNotFound) {
        outcome.state = CoreCallError;
        outcome.stateMessage = "User not found.";
    } else if (reason == SalCallReasonDeclined) {
        outcome.state = CoreCallEnd;
        outcome.stateMessage = "Call declined.";
        outcome.declined = true;
    } else {
        outcome.state = CoreCallError;
        if (error == SalCallErrorNoResponse) {
            outcome.stateMessage = "No response.";
        } else if (error == SalCallErrorFailure && state_takes_shown_text(reason) &&
                   outcome.shown) {
            outcome.stateMessage = outcome.shown->text;
        } else {
            // These are the details, or none when details was null.
            outcome.stateMessage = detailText;
        }
    }
    return outcome;
}
