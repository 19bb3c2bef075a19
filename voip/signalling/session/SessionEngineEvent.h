#pragma once
// What the session glue does with one media-engine event: post a session event, write a log
// line, or hand a call-quality report to the call core. Kept apart from the glue's threads
// so the mapping can be read and checked on its own.
#include <optional>
#include <string>

#include "voip/signalling/core/SessionEvent.h"

struct SessionEngineAction {
    std::optional<SessionEvent> post;         // queued for the event thread
    std::optional<std::string> reportLog;     // written at the "report" level (64)
    std::optional<std::string> messageLog;    // written at the "message" level (2)
    std::optional<std::string> emodelReport;  // for the call core's Emodel header
};

// `data` is the engine's NUL-terminated text, or its quality statistics block for the
// statistics event; either may be null.
SessionEngineAction session_map_engine_event(int type, int code, const void* data,
                                             bool incomingCall);
