#pragma once
// How the voice-over-IP library talks back to the application: a state callback for
// registration and call events and a report callback for failures. Both are raised on the
// library's event thread (argument-check reports of voip_register excepted, which come on
// the caller's thread) and may call back into the library.
#include <functional>
#include <string>

// (event, state, text, reason); the result is not used.
using VoipStateCallback =
    std::function<int(int event, int state, const std::string& text, int reason)>;
// (summary, detail, level); the result is not used.
using VoipReportCallback =
    std::function<int(const std::string& summary, const std::string& detail, int level)>;

// Events of the state callback.
enum SoftPhoneEvent : int {
    SoftPhoneEventReady = 0,
    SoftPhoneEventRegistration = 1,  // state 1 registered, 0 failed
    SoftPhoneEventUnregistered = 2,
    SoftPhoneEventCall = 3,  // state 1 failed, 3 ringing or media, 4 connected
    SoftPhoneEventIncomingCall = 4,
    SoftPhoneEventCallEnded = 5,
    SoftPhoneEventAcceptedByLibrary = 6,
    SoftPhoneEventLossLevel = 7,
    SoftPhoneEventSinglePass = 8,
};

// Levels of the report callback.
enum SoftPhoneReportLevel : int {
    SoftPhoneReportUser = 1,       // a failure the user should see
    SoftPhoneReportOther = 4,      // another failure
    SoftPhoneReportEngine = 2048,  // engine information
};
