#pragma once
// One event of the session glue: a status of the call core or an engine event, turned into
// a numbered type with its code and text. Events wait in the session event queue until the
// event thread hands them to the dispatcher.
#include <string>
#include <utility>

enum SessionEventType : int {
    SessionEventReady = 0,
    SessionEventRegistered = 1,
    SessionEventUnregistered = 2,
    SessionEventRegistrationFailed = 3,
    SessionEventIncomingCall = 4,
    SessionEventCallEnded = 5,  // code: 0 ended here, 1 other side, 2 RTP timeout, 3 balance
    SessionEventConnected = 6,
    SessionEventMediaReceived = 7,  // code 180
    SessionEventRinging = 8,        // code 183
    SessionEventCallFailed = 9,
    SessionEventLossLevel = 10,
    SessionEventSinglePass = 11,
    SessionEventEngineNotice = 12,  // text: summary ':' detail
};

// Codes of SessionEventCallEnded.
enum SessionCallEndCode : int {
    SessionEndedHere = 0,
    SessionEndedByPeer = 1,
    SessionEndedRtpTimeout = 2,
    SessionEndedNoBalance = 3,
};

struct SessionEvent {
    SessionEvent() = default;
    SessionEvent(int type, int code, std::string text, std::string callId = {})
        : type(type), code(code), text(std::move(text)), callId(std::move(callId)) {}

    int type = SessionEventReady;
    int code = 0;
    std::string text;
    std::string callId;  // the call an end or failure is about; empty when none is known

    bool operator==(const SessionEvent&) const = default;
};
