#pragma once
// Turns a status text that the call core displays, with its SIP or end code, into a session
// event. The rules are tried in order on the lower-cased text; the event keeps the text as
// it came. A status that is only progress (a failure-looking text with a code below 1, such
// as "Contacting" or "Call resumed.") gives no event.
#include <optional>
#include <string_view>

#include "voip/signalling/core/SessionEvent.h"

struct SessionStatusClass {
    int type = SessionEventReady;
    int code = 0;
    // The status announces an incoming call: the quality report then speaks of an answer.
    bool incomingCall = false;
};

std::optional<SessionStatusClass> session_classify_status(std::string_view text, int code);

// The code a call failure (type 9) is posted with; nullopt for codes below 1, which post
// nothing. `lowerText` is the lower-cased status text.
std::optional<int> session_call_failure_code(std::string_view lowerText, int code);
