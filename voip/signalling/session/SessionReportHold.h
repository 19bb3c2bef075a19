#pragma once
// The reports of ended calls that wait for their call's ending messages. The end itself is
// handed on at its turn; the call core shows it the moment it hands the BYE to the SIP stack
// (or takes the peer's), while the stack's own thread sends the BYE, receives its answer and
// answers the peer's BYE a little later. So the end's report, which carries the call's own
// call-flow record, waits while that call's ending messages are still on the wire, and then
// holds them before its own line. A peer that never answers keeps a report back no longer
// than kLimit: it goes with what the record holds by then.
//
// Each report waits for its own call only: another call's unanswered BYE holds back neither
// this report nor any event.
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class SessionReportHold {
public:
    using Clock = std::chrono::steady_clock;
    // Time enough for a BYE lost once or twice to be sent again and answered.
    static constexpr std::chrono::milliseconds kLimit{2000};

    struct Report {
        std::string callId;   // whose messages it waits for and carries
        std::string summary;  // the end's text
        std::string line;     // the end's own line, after the call's record
        int level = 0;
        bool operator==(const Report&) const = default;
    };

    void hold(Report report, Clock::time_point now);
    // The reports that wait no longer, oldest first, taken out: those whose call's messages
    // `onTheWire` says are exchanged, and those held kLimit.
    std::vector<Report> release(Clock::time_point now,
                                const std::function<bool(const std::string& callId)>& onTheWire);
    // Adds the reports of `later` after these, in their order.
    void append(SessionReportHold&& later);
    bool empty() const { return held_.empty(); }
    void clear() { held_.clear(); }

private:
    struct Held {
        Report report;
        Clock::time_point since;
    };
    std::deque<Held> held_;
};
