/*
 * Decides, for each session event, which state callback and which report to raise, then raises
 * them. session_dispatch_outcome depends only on the event type, its code and the remembered
 * state; dispatch computes it under mutex_, stores the new remembered state, copies both callbacks
 * and raises them after the lock is gone. A reported event appends its "(E)" line to the shared
 * flow log; when the thread's CallOfEvent names a call, the report's detail is that call's record
 * instead, and end-of-call reports wait in held_ until releaseHeldReports lets them out. Engine
 * notices skip the state machine and go straight to the report callback.
 */
#include "voip/signalling/session/SessionDispatcher.h"

#include <utility>

#include "voip/signalling/core/SessionEvent.h"
#include "voip/signalling/ua/CallFlowRecords.h"
#include "voip/signalling/ua/FlowLog.h"

namespace {

// The call the event being dispatched on this thread is about (see CallOfEvent).
thread_local std::string t_callOfEvent;

using Outcome = SessionDispatchOutcome;
using Line = SessionDispatchOutcome::Line;

// Values of rememberedState_; 0 matches the value the dispatcher starts and resets to.
constexpr int kStateIdle = 0;
constexpr int kStateFailedOrEnded = 1;
constexpr int kStateIncoming = 2;
constexpr int kStateRinging = 3;
constexpr int kStateConnected = 4;
// Ringing, and the call's first media notice given: the voice engine reports every packet,
// the user hears of media once a call.
constexpr int kStateMediaTold = 5;

// An outcome that raises the state callback with no report; remembered is the state kept after the
// event.
Outcome raise(int event, int state, int reason, int remembered) {
    Outcome outcome;
    outcome.callback = Outcome::State{event, state, reason};
    outcome.rememberedState = remembered;
    return outcome;
}

// A registration's news leaves a call's own state alone: a refresh in the middle of a call
// must not make the call's end read as a second end, nor its media as new.
int call_state_or(int remembered, int registrationState) {
    // With remembered 4 (connected) a registration leaves 4; with remembered 0 or 1 the
    // registration's own value is stored, e.g. Registered after idle stores 1.
    return remembered >= kStateIncoming ? remembered : registrationState;
}

Outcome with_report(Outcome outcome, Line line, int level) {
    outcome.line = line;
    outcome.reportLevel = level;
    return outcome;
}

Outcome call_ended(int code, int remembered) {
    // A second end in a row raises and reports nothing, and the state stays 1.
    if (remembered == kStateFailedOrEnded) return Outcome{std::nullopt, Line::None, 0, remembered};
    Outcome outcome = raise(SoftPhoneEventCallEnded, 1, code, kStateFailedOrEnded);
    // Every end the user lives through, a plain hang-up included, is reported at the user's
    // level, so a report service that asks for that level sees how each call ended.
    switch (code) {
        case SessionEndedHere:
        case SessionEndedByPeer:
        case SessionEndedNoBalance:
            return with_report(outcome, Line::Plain, SoftPhoneReportUser);
        // An RTP time-out is reported at the lower level, not the user's.
        case SessionEndedRtpTimeout:
            return with_report(outcome, Line::Plain, SoftPhoneReportOther);
        // Any other end code raises the state callback with that code but makes no report.
        default:
            return outcome;
    }
}

// Listed codes are passed on as the callback's reason; any other goes to the callback as 530,
// while the flow-log line keeps the real code: a 500 raises reason 530 and logs "(E)500 ...".
Outcome call_failed(int code) {
    switch (code) {
        case 402:
        case 403:
        case 404:
        case 480:
        case 486:
        case 501:
        case 502:
        case 503:
            return with_report(raise(SoftPhoneEventCall, 1, code, kStateFailedOrEnded), Line::Coded,
                               SoftPhoneReportUser);
        case 405:
        case 407:
        case 408:
        case 488:
        case 530:
            return with_report(raise(SoftPhoneEventCall, 1, code, kStateFailedOrEnded), Line::Coded,
                               SoftPhoneReportOther);
        case 487:  // the caller cancelled: nothing to tell
            // Still stored as ended, so a later end of the same call is dropped.
            return Outcome{std::nullopt, Line::None, 0, kStateFailedOrEnded};
        default:
            return with_report(raise(SoftPhoneEventCall, 1, 530, kStateFailedOrEnded), Line::Coded,
                               SoftPhoneReportOther);
    }
}

}  // namespace

// Unknown types raise nothing and keep the remembered state.
SessionDispatchOutcome session_dispatch_outcome(int type, int code, int remembered) {
    switch (type) {
        case SessionEventReady:
            // Ready always brings the remembered state back to idle, whatever came before.
            return raise(SoftPhoneEventReady, 0, 200, kStateIdle);
        case SessionEventRegistered:
            return raise(SoftPhoneEventRegistration, 1, code,
                         call_state_or(remembered, kStateFailedOrEnded));
        case SessionEventUnregistered:
            return raise(SoftPhoneEventUnregistered, 0, code, call_state_or(remembered, kStateIdle));
        case SessionEventRegistrationFailed:
            return with_report(
                raise(SoftPhoneEventRegistration, 0, code, call_state_or(remembered, kStateIdle)),
                Line::Coded, code == 403 ? SoftPhoneReportUser : SoftPhoneReportOther);
        case SessionEventIncomingCall:
            // The reason is always 101, whatever code came with the event.
            return raise(SoftPhoneEventIncomingCall, 2, 101, kStateIncoming);
        case SessionEventCallEnded:
            return call_ended(code, remembered);
        case SessionEventConnected:
            // 200 raises a call event, 0 the library's own acceptance; any other code raises
            // nothing but still marks the call connected, so later ringing and media notices are
            // dropped.
            if (code == 200) return raise(SoftPhoneEventCall, 4, 200, kStateConnected);
            if (code == 0) return raise(SoftPhoneEventAcceptedByLibrary, 4, 0, kStateConnected);
            return Outcome{std::nullopt, Line::None, 0, kStateConnected};
        case SessionEventMediaReceived:
            if (remembered == kStateConnected || remembered == kStateMediaTold)
                return Outcome{std::nullopt, Line::None, 0, remembered};
            // The first media notice raises state 3 and stores 5, which silences every later one.
            return raise(SoftPhoneEventCall, 3, code, kStateMediaTold);
        case SessionEventRinging:
            if (remembered == kStateConnected)
                return Outcome{std::nullopt, Line::None, 0, remembered};
            // Ringing after the media notice keeps 5, so that notice is not given a second time.
            return raise(SoftPhoneEventCall, 3, code,
                         remembered == kStateMediaTold ? kStateMediaTold : kStateRinging);
        case SessionEventCallFailed:
            return call_failed(code);
        case SessionEventLossLevel:
            // Loss and single-pass notices pass through and leave the remembered state as it was.
            return raise(SoftPhoneEventLossLevel, 4, code, remembered);
        case SessionEventSinglePass:
            return raise(SoftPhoneEventSinglePass, 4, code, remembered);
        default:
            return Outcome{std::nullopt, Line::None, 0, remembered};
    }
}

std::string session_coded_line(int code, std::string_view text) {
    std::string line = "(E)" + std::to_string(code) + " ";
    line += text;
    // The line is cut to kEntrySize - 1 characters; with an entry size of 64, a 90-character line
    // keeps its first 63.
    if (line.size() >= ua::FlowLog::kEntrySize) line.resize(ua::FlowLog::kEntrySize - 1);
    return line;
}

std::string session_plain_line(std::string_view text) {
    std::string line = "(E)";
    line += text;
    if (line.size() >= ua::FlowLog::kEntrySize) line.resize(ua::FlowLog::kEntrySize - 1);
    return line;
}

bool SessionDispatcher::setStateCallback(VoipStateCallback callback) {
    if (!callback) return false;
    std::lock_guard lock(mutex_);
    stateCallback_ = std::move(callback);
    return true;
}

bool SessionDispatcher::setReportCallback(VoipReportCallback callback) {
    if (!callback) return false;
    std::lock_guard lock(mutex_);
    reportCallback_ = std::move(callback);
    return true;
}

void SessionDispatcher::dispatch(int type, std::string_view text, int code) {
    VoipStateCallback stateCallback;
    VoipReportCallback reportCallback;
    SessionDispatchOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        // With no state callback set, every event is dropped, engine notices included, and the
        // remembered state does not move.
        if (!stateCallback_ || type < 0 || type > SessionEventEngineNotice) return;
        if (type == SessionEventEngineNotice) {
            // Engine notices never touch the remembered state.
            reportCallback = reportCallback_;
        } else {
            outcome = session_dispatch_outcome(type, code, rememberedState_);
            rememberedState_ = outcome.rememberedState;
            stateCallback = stateCallback_;
            reportCallback = reportCallback_;
        }
    }
    if (type == SessionEventEngineNotice) {
        if (!reportCallback) return;
        // Split at the first colon: "codec:opus" gives summary "codec" and detail "opus"; with no
        // colon the whole text is the summary and the detail is empty.
        const std::size_t colon = text.find(':');
        const std::string summary(text.substr(0, colon));
        const std::string detail(colon == std::string_view::npos ? std::string_view{}
                                                                 : text.substr(colon + 1));
        // Code 9 goes to the user's level, 8 to the lower level, and any other code to the engine
        // level.
        const int level = code == 9   ? SoftPhoneReportUser
                          : code == 8 ? SoftPhoneReportOther
                                      : SoftPhoneReportEngine;
        reportCallback(summary, detail, level);
        return;
    }
    const std::string eventText(text);
    if (outcome.callback)
        stateCallback(outcome.callback->event, outcome.callback->state, eventText,
                      outcome.callback->reason);
    // The state callback has already been raised, so an event without a report line or report
    // callback still reaches the user.
    if (outcome.line == SessionDispatchOutcome::Line::None || !reportCallback) return;
    reportEvent(type, eventText, code, outcome, reportCallback);
}

void SessionDispatcher::reportEvent(int type, const std::string& text, int code,
                                    const SessionDispatchOutcome& outcome,
                                    const VoipReportCallback& callback) {
    const std::string line = outcome.line == SessionDispatchOutcome::Line::Coded
                                 ? session_coded_line(code, text)
                                 : session_plain_line(text);
    // The line always goes to the shared flow log, even when the report's detail will be the
    // call's own record.
    ua::flow_log_append(line);
    const std::string& callId = t_callOfEvent;
    // No call known on this thread: the whole shared log is the detail.
    if (callId.empty()) {
        callback(text, ua::flow_log_text(), outcome.reportLevel);
        return;
    }
    SessionReportHold::Report report{callId, text, line, outcome.reportLevel};
    if (type == SessionEventCallEnded) {
        std::lock_guard lock(heldMutex_);
        // An end is held rather than raised; releaseHeldReports raises it later with the record as
        // it then stands.
        held_.hold(std::move(report), std::chrono::steady_clock::now());
        return;
    }
    // A failure's messages are all exchanged when the stack hands it up (its ACK included).
    callback(text, recordWithLine(callId, line), outcome.reportLevel);
}

std::string SessionDispatcher::recordWithLine(const std::string& callId, const std::string& line) {
    ua::CallFlowRecords& records = ua::CallFlowRecords::shared();
    // Appended before the text is read, so the detail always ends with this line.
    records.append(callId, line);
    std::string detail = records.text(callId);
    // A call the records no longer know, or whose INVITE never went out, still reports how it
    // ended or failed.
    if (detail.empty()) detail = line;
    return detail;
}

bool SessionDispatcher::releaseHeldReports(
    std::chrono::steady_clock::time_point now,
    const std::function<bool(const std::string& callId)>& onTheWire) {
    // Asked without the lock: the question goes down to the call core and the SIP stack.
    SessionReportHold pending;
    {
        std::lock_guard lock(heldMutex_);
        if (held_.empty()) return false;
        // The held reports are swapped out so onTheWire can be asked without heldMutex_; reports
        // held meanwhile collect in the now-empty held_.
        std::swap(pending, held_);
    }
    const std::vector<SessionReportHold::Report> released = pending.release(now, onTheWire);
    bool stillHeld;
    {
        std::lock_guard lock(heldMutex_);
        // Reports still waiting come first, then those held during the release, and the merged set
        // goes back into held_.
        pending.append(std::move(held_));
        std::swap(pending, held_);
        stillHeld = !held_.empty();
    }
    for (const SessionReportHold::Report& report : released)
        this->report(report.summary, recordWithLine(report.callId, report.line), report.level);
    return stillHeld;
}

SessionDispatcher::CallOfEvent::CallOfEvent(const std::string& callId)
    : outer_(std::exchange(t_callOfEvent, callId)) {}

SessionDispatcher::CallOfEvent::~CallOfEvent() { t_callOfEvent = std::move(outer_); }

void SessionDispatcher::report(const std::string& summary, const std::string& detail, int level) {
    VoipReportCallback reportCallback;
    {
        std::lock_guard lock(mutex_);
        reportCallback = reportCallback_;
    }
    if (reportCallback) reportCallback(summary, detail, level);
}

int SessionDispatcher::rememberedState() const {
    std::lock_guard lock(mutex_);
    return rememberedState_;
}

void SessionDispatcher::resetRememberedState() {
    {
        std::lock_guard lock(mutex_);
        // The callbacks are kept; only the state and the held reports go.
        rememberedState_ = 0;
    }
    std::lock_guard lock(heldMutex_);
    held_.clear();
}

void SessionDispatcher::reset() {
    std::lock_guard lock(mutex_);
    stateCallback_ = nullptr;
    reportCallback_ = nullptr;
    rememberedState_ = 0;
    // mutex_ is held while heldMutex_ is taken; elsewhere in this file the two are taken one after
    // the other, never in the opposite order.
    std::lock_guard heldLock(heldMutex_);
    held_.clear();
}
