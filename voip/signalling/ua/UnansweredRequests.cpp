/*
 * Holds waiting server transactions in a deque ordered by due time, an order that holds only
 * because add is called in time order. takeDue and nextDue therefore look only at the front.
 */
#include "voip/signalling/ua/UnansweredRequests.h"

namespace ua {

void UnansweredRequests::add(int tid, TimePoint due) { waiting_.emplace_back(due, tid); }

std::vector<int> UnansweredRequests::takeDue(TimePoint now) {
    std::vector<int> due;
    while (!waiting_.empty() && waiting_.front().first <= now) {
        due.push_back(waiting_.front().second);
        waiting_.pop_front();
    }
    return due;
}

std::optional<UnansweredRequests::TimePoint> UnansweredRequests::nextDue() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().first;
}

}  // namespace ua
