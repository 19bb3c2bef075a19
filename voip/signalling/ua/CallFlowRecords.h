#pragma once
// Each call's own call-flow log, beside the process-wide one: the entries of the messages
// that carry the call's Call-ID, from its first INVITE on, in the same form and with the same
// wrap-around as the shared log. The shared log is emptied by whatever comes next (a new
// call, a login, an incoming INVITE) and takes in every message, so a call's report read from
// it some time after the call ended could hold another call's messages or lack its own; the
// report of an ended call reads its own record instead.
//
// Records of the last few calls are kept; when a new call begins, the oldest record of a call
// the stack no longer holds is dropped. A call still live keeps its record however many calls
// begin meanwhile (calls coming in and refused busy during it), up to a bound that a flood of
// INVITEs cannot pass. Every operation is serialised by the records' own lock.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "voip/signalling/ua/FlowLog.h"

namespace ua {

class CallFlowRecords {
public:
    // More than the calls that can end within the time an end's report waits for its messages.
    static constexpr std::size_t kKept = 8;
    // Records kept while every one of them belongs to a live call; past it the oldest goes.
    static constexpr std::size_t kMostKept = 64;

    // Whether the call with that Call-ID is still held by the stack.
    using CallLive = std::function<bool(const std::string& callId)>;

    static CallFlowRecords& shared();

    // A call begins: its record is made empty, unless the call has one already (its INVITE
    // sent again, with credentials, or a re-INVITE). Once kKept records are kept, the oldest
    // ones whose calls `live` says are over make room; without `live` every call counts as over.
    void begin(const std::string& callId, const CallLive& live = {});
    // Appends to the record of the call, if it has one.
    void append(std::string_view callId, std::string_view entry);
    // The call's record; empty when it has none.
    std::string text(std::string_view callId) const;
    void clear();

private:
    struct Record {
        std::string callId;
        std::unique_ptr<FlowLog> log;
    };
    Record* find(std::string_view callId);
    const Record* find(std::string_view callId) const;
    void makeRoom(const CallLive& live);

    mutable std::mutex mutex_;
    std::deque<Record> records_;  // oldest first
};

}  // namespace ua
