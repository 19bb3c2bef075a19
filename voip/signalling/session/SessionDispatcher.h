#pragma once
// The dispatcher of session events (voip_event_dispatch): raises the state callback and,
// for failures, appends an "(E)" line to the call-flow log and raises the report callback
// with the whole log as detail. It remembers the state of the last state callback so that a
// second end of call in a row, ringing or media notices after the call connected, and every
// media notice of a call after its first are dropped.
//
// A report about one call (its end or failure; the event thread says which call an event is
// about, CallOfEvent) carries that call's own call-flow record rather than the shared log, so
// it never holds another call's messages; a call without a record (dropped, or its INVITE never
// sent) still reports its own line. An end's report waits while the call's ending
// messages are still on the wire (SessionReportHold); the event thread releases it.
//
// Callbacks are copied under a lock and raised outside it, so a callback may set new
// callbacks or call into the library.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/session/SessionReportHold.h"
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
    // While it lives, what the calling thread dispatches is about the call with that Call-ID
    // (empty: no call known). The event thread sets it around each event it hands on.
    class CallOfEvent {
    public:
        explicit CallOfEvent(const std::string& callId);
        ~CallOfEvent();
        CallOfEvent(const CallOfEvent&) = delete;
        CallOfEvent& operator=(const CallOfEvent&) = delete;

    private:
        std::string outer_;
    };

    // Empty callbacks are refused (false) and the previous one stays.
    bool setStateCallback(VoipStateCallback callback);
    bool setReportCallback(VoipReportCallback callback);

    // voip_event_dispatch.
    void dispatch(int type, std::string_view text, int code);
    // A report on the calling thread, when a report callback is set.
    void report(const std::string& summary, const std::string& detail, int level);

    int rememberedState() const;
    // Raises the held reports of ended calls whose messages `onTheWire` says are exchanged, and
    // of those held too long; true while others still wait.
    bool releaseHeldReports(std::chrono::steady_clock::time_point now,
                            const std::function<bool(const std::string& callId)>& onTheWire);
    // Back to the start state (remembered state 0, no held report, callbacks kept); used
    // when the library starts.
    void resetRememberedState();
    // Drops both callbacks as well; for tests.
    void reset();

private:
    void dispatchEngineNotice(std::string_view text, int code);
    // The report of a reported event: at once with the shared log, or about a call.
    void reportEvent(int type, const std::string& text, int code,
                     const SessionDispatchOutcome& outcome, const VoipReportCallback& callback);
    // The report line appended to the call's record, and the record as the report's detail
    // (the line alone when the call has no record).
    static std::string recordWithLine(const std::string& callId, const std::string& line);

    mutable std::mutex mutex_;
    VoipStateCallback stateCallback_;
    VoipReportCallback reportCallback_;
    int rememberedState_ = 0;

    mutable std::mutex heldMutex_;  // guards held_ only; never held while a report is raised
    SessionReportHold held_;
};
