/*
 * Lower-cases the status text once and runs it through ordered substring rules; the first match
 * picks the event type, and small helpers map the raw code for registration failures, call ends
 * and call failures. A text matching no rule falls to the call-failure mapping, which yields
 * nothing for codes below 1.
 */
#include "voip/signalling/session/SessionStatusClassifier.h"

#include <string>

namespace {

// Only A to Z change; every other byte, UTF-8 included, stays as it is.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

constexpr std::string_view kRegistrationOn = "registration on ";

int registration_failure_code(std::string_view lower, int code) {
    // The operator's own failures mean its server cannot serve us now.
    if (has(lower, "server down") || has(lower, "access database error") ||
        has(lower, "unkown error"))
        return 503;
    return code;
}

int call_end_code(std::string_view lower, int code) {
    if (has(lower, "call ended")) return SessionEndedHere;
    if (code == 551) return SessionEndedRtpTimeout;
    if (code == 550) return SessionEndedNoBalance;
    return SessionEndedByPeer;
}

}  // namespace

// 603 is tested before the code above 602 rule, so it alone becomes 480 and 604 and up pass
// through. Example: 403 with "forbidden: callee too short" gives 405, with "forbidden" and "caller
// binding number" stays 403, and any other 403 text gives 407.
std::optional<int> session_call_failure_code(std::string_view lower, int code) {
    if (code == 603) return 480;
    if (code > 602) return code;
    if (code == 403) {
        if (has(lower, "forbidden") && has(lower, "caller binding number")) return 403;
        if (has(lower, "forbidden") && has(lower, "callee too short")) return 405;
        return 407;
    }
    // Example: 502 whose text mentions the callee becomes 501; other codes from 1 to 602 pass
    // through unchanged.
    if (code == 502) return has(lower, "callee") ? 501 : 502;
    if (code >= 1) return code;
    return std::nullopt;
}

std::optional<SessionStatusClass> session_classify_status(std::string_view text, int code) {
    const std::string lower = lower_ascii(text);
    const bool registration = lower.starts_with(kRegistrationOn);

    // Both unregistration rules are tried first; "done" and " refused: " are matched on the text
    // as it came, not on the lower-cased copy.
    if (has(lower, "unregistration on") && has(text, "done"))
        return SessionStatusClass{SessionEventUnregistered, code};
    // The server's refusal of a logout's un-REGISTER: still the unregistered event (the logout
    // holds here), with the refusal's code, never a failed call.
    if (lower.starts_with("unregistration on ") && has(text, " refused: "))
        return SessionStatusClass{SessionEventUnregistered, code};
    if (registration && has(lower, "successful"))
        return SessionStatusClass{SessionEventRegistered, code};
    if (has(lower, "connected.") || has(lower, "call answered."))
        return SessionStatusClass{SessionEventConnected, code};
    if (registration && has(lower, "failed"))
        return SessionStatusClass{SessionEventRegistrationFailed,
                                  registration_failure_code(lower, code)};
    if (has(lower, "is contacting you."))
        return SessionStatusClass{SessionEventIncomingCall, code, true};
    if (has(lower, "call terminated.") || has(lower, "call ended"))
        return SessionStatusClass{SessionEventCallEnded, call_end_code(lower, code)};
    // Ringing and early media always post 183, whatever code came with them.
    if (has(lower, "remote ringing") || has(lower, "early media"))
        return SessionStatusClass{SessionEventRinging, 183};
    if (has(lower, "ready")) return SessionStatusClass{SessionEventReady, code};
    if (auto failure = session_call_failure_code(lower, code))
        return SessionStatusClass{SessionEventCallFailed, *failure};
    return std::nullopt;
}
