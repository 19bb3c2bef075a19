#pragma once
// How long an end of call waits at the head of the event queue. The end is shown by the call
// core the moment it sends the BYE (or takes the peer's), while the stack's own thread sends
// the BYE, receives its answer and answers the peer's BYE a little later; the end's report
// carries the call-flow log as it stands when the event is handed on. So the end waits while
// the call's ending messages are still on the wire, and its report then holds them before
// its own line. A peer that never answers does not keep the end from the application longer
// than kLimit: the end goes with what the log holds by then.
//
// Only the event at the head of the queue is ever asked about, and the queue keeps its order:
// whatever was posted after the end waits behind it.
#include <chrono>
#include <functional>
#include <optional>

class SessionEndHold {
public:
    using Clock = std::chrono::steady_clock;
    // Time enough for a BYE lost once or twice to be sent again and answered.
    static constexpr std::chrono::milliseconds kLimit{2000};

    // Whether the end at the head of the queue waits another round: while `onTheWire` says
    // its messages are still being exchanged, for at most kLimit from the first time it was
    // asked about. A false answer lets the event go; the next end asked about starts a new
    // limit.
    bool holds(Clock::time_point now, const std::function<bool()>& onTheWire);

private:
    std::optional<Clock::time_point> since_;
};
