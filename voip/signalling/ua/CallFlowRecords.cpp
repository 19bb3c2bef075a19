/*
 * Keeps one FlowLog per Call-ID in a deque, oldest first, behind one mutex that begin, append,
 * text and clear each take. begin makes a record only once per Call-ID and trims old records
 * through makeRoom first; append and text find their record by a linear search.
 */
#include "voip/signalling/ua/CallFlowRecords.h"

#include <algorithm>

namespace ua {

// A function-local static: it is built on first use and shared by the whole process.
CallFlowRecords& CallFlowRecords::shared() {
    static CallFlowRecords records;
    return records;
}

CallFlowRecords::Record* CallFlowRecords::find(std::string_view callId) {
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [callId](const Record& r) { return r.callId == callId; });
    return found == records_.end() ? nullptr : &*found;
}

// Reuses the non-const search; nothing is changed through the cast.
const CallFlowRecords::Record* CallFlowRecords::find(std::string_view callId) const {
    return const_cast<CallFlowRecords*>(this)->find(callId);
}

// An empty Call-ID never gets a record, so append and text for it find nothing. Room is made
// before the push, so the new record is never the one dropped.
void CallFlowRecords::begin(const std::string& callId, const CallLive& live) {
    if (callId.empty()) return;
    std::lock_guard lock(mutex_);
    if (find(callId) != nullptr) return;
    makeRoom(live);
    records_.push_back(Record{callId, std::make_unique<FlowLog>()});
}

// Example: with 8 records where the two oldest calls are over, one pass drops the oldest over
// record, leaving 7, and the loop ends. If all 8 calls are live the loop breaks at once, and the
// count grows until it reaches kMostKept (64), where the oldest goes whether or not its call is
// live.
void CallFlowRecords::makeRoom(const CallLive& live) {
    // Records kept past kKept while their calls lived go once those calls are over.
    while (records_.size() >= kKept) {
        const auto over = std::find_if(records_.begin(), records_.end(), [&live](const Record& r) {
            return !live || !live(r.callId);
        });
        if (over == records_.end()) break;
        records_.erase(over);
    }
    if (records_.size() >= kMostKept) records_.pop_front();
}

void CallFlowRecords::append(std::string_view callId, std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (Record* record = find(callId)) record->log->append(entry);
}

std::string CallFlowRecords::text(std::string_view callId) const {
    std::lock_guard lock(mutex_);
    const Record* record = find(callId);
    return record != nullptr ? record->log->text() : std::string();
}

void CallFlowRecords::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

}  // namespace ua
