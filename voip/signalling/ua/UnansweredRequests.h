#pragma once
// The far end's requests that wait for an answer from the layer above, in the order it took
// them. A request whose wait ran out without a final answer is answered by the stack itself, so
// no server transaction outlives its timers however many requests nothing above answers.
#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace ua {

class UnansweredRequests {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Server transaction tid waits for its final answer until `due`. Times are added in
    // order: every request waits as long as the one before it.
    void add(int tid, TimePoint due);
    // The transactions whose wait ran out by `now`, in the order they were added; each once. Those
    // answered meanwhile are among them: the caller skips them.
    std::vector<int> takeDue(TimePoint now);
    // When the first wait runs out; none while nothing waits.
    std::optional<TimePoint> nextDue() const;
    std::size_t size() const { return waiting_.size(); }
    void clear() { waiting_.clear(); }

private:
    std::deque<std::pair<TimePoint, int>> waiting_;
};

}  // namespace ua
