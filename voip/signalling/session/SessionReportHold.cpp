/*
 * Keeps held reports in a deque in arrival order; release scans it once and takes out each report
 * that is past kLimit or whose call is no longer on the wire, leaving the rest in place and in
 * order.
 */
#include "voip/signalling/session/SessionReportHold.h"

#include <utility>

void SessionReportHold::hold(Report report, Clock::time_point now) {
    held_.push_back(Held{std::move(report), now});
}

void SessionReportHold::append(SessionReportHold&& later) {
    for (Held& held : later.held_) held_.push_back(std::move(held));
    later.held_.clear();
}

std::vector<SessionReportHold::Report> SessionReportHold::release(
    Clock::time_point now, const std::function<bool(const std::string& callId)>& onTheWire) {
    std::vector<Report> released;
    for (auto held = held_.begin(); held != held_.end();) {
        // onTheWire is asked only while under kLimit: a report held at 0 ms is released at 2000 ms
        // without asking, since the difference is not below kLimit.
        if (now - held->since < kLimit && onTheWire(held->report.callId)) {
            ++held;
            continue;
        }
        released.push_back(std::move(held->report));
        held = held_.erase(held);
    }
    return released;
}
