#pragma once
// The dispatcher of session events (voip_event_dispatch): raises the state callback and,
// for failures, appends an "(E)" line to the call-flow log and raises the report callback
// with the whole log as detail. It remembers the state of the last state callback so that a
// second end of call in a row, and ringing or media notices after the call connected, are
// dropped.
//
// Callbacks are copied under a lock and raised outside it, so a callback may set new
// callbacks or call into the library.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/session/VoipCallbacks.h"

struct SessionDispatchOutcome {
    struct State {
        int event;
        int state;
        int reason;
        bool operator==(const State&) const = default;
    };
    enum class Line { None, Coded, Plain };

    std::optional<State> callback;  // the state callback to raise, if any
    Line line = Line::None;         // kind of report (and flow-log line); None: no report
    int reportLevel = 0;
    int rememberedState = 0;  // remembered state after the event
};

// The decision for one event (types 0 to 11; engine notices are split by the dispatcher).
// Every end of call with a known code (here, other side, RTP time-out, no balance) is reported
// with the call-flow log; an end with any other code raises the state callback only.
SessionDispatchOutcome session_dispatch_outcome(int type, int code, int rememberedState);

// "(E)<code> <text>" and "(E)<text>", cut to what one call-flow log entry holds.
std::string session_coded_line(int code, std::string_view text);
std::string session_plain_line(std::string_view text);

class SessionDispatcher {
public:
    // Empty callbacks are refused (false) and the previous one stays.
    bool setStateCallback(VoipStateCallback callback);
    bool setReportCallback(VoipReportCallback callback);

    // voip_event_dispatch.
    void dispatch(int type, std::string_view text, int code);
    // A report on the calling thread, when a report callback is set.
    void report(const std::string& summary, const std::string& detail, int level);

    int rememberedState() const;
    // Whether the event, dispatched now, would add its line to the call-flow log and report
    // the log (a report callback is set and the event is a reported failure or end).
    bool wouldReportFlowLog(int type, int code) const;
    // Back to the start state (remembered state 0, callbacks kept); used when the library
    // starts.
    void resetRememberedState();
    // Drops both callbacks as well; for tests.
    void reset();

private:
    void dispatchEngineNotice(std::string_view text, int code);

    mutable std::mutex mutex_;
    VoipStateCallback stateCallback_;
    VoipReportCallback reportCallback_;
    int rememberedState_ = 0;
};
