#pragma once
// This side's requests inside each dialog leave one at a time: a request waits until the one
// before it in its dialog has its final answer or its transaction ends (RFC 3261 12.2.1.1: the
// far end refuses a request whose CSeq is below one it already took, and proxies with several
// workers may swap two requests sent together). ACK and CANCEL belong to the transaction they
// end, never wait and are never waited for; requests outside any dialog leave at once. A
// request holds its dialog's line for a bounded time only: an INVITE answered 1xx may never
// have its final answer, and a hang-up's BYE behind it must still leave.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "voip/signalling/ua/Osip.h"

namespace ua {

class DialogRequestQueue {
public:
    struct Turn {
        int tid = -1;
        MessagePtr request;
    };

    // The request of client transaction tid: handed back when it may leave now (nothing of
    // ours is in flight in its dialog, or it belongs to none), kept here otherwise until its
    // turn (null is handed back).
    using Clock = std::chrono::steady_clock;

    MessagePtr admit(int tid, MessagePtr request, Clock::time_point now);
    // Transaction tid has its final answer, or ended without one: the request whose turn it
    // is now in tid's dialog, if any (it is then the one in flight). Nothing for a tid that was
    // not in flight.
    std::optional<Turn> finish(int tid, Clock::time_point now);
    // The waiting requests whose dialog has been held longer than `limit` by the one in
    // flight: each now counts as the one in flight of its dialog, the held one no longer.
    std::vector<Turn> overdue(Clock::time_point now, Clock::duration limit);
    // When the first line holding a waiting request reaches `limit`, if any.
    std::optional<Clock::time_point> nextDue(Clock::duration limit) const;
    // Every request still waiting, in its dialog's order; none waits afterwards.
    std::vector<Turn> releaseWaiting();
    // The requests still waiting in the dialog of that key, in order; none of them waits
    // afterwards. The one in flight there keeps the line until it ends.
    std::vector<Turn> dropWaiting(const std::string& key);
    void clear();

    // The dialog of one of our requests ("" for none: no To tag, an ACK or a CANCEL).
    static std::string dialog_key(const osip_message_t* request);
    // The same key for a dialog as this side holds it: our requests carry our tag in From.
    static std::string dialog_key(const std::string& callId, const std::string& localTag,
                                  const std::string& remoteTag);

private:
    struct Line {
        int inFlight = -1;
        Clock::time_point inFlightSince;
        std::deque<Turn> waiting;
    };
    std::unordered_map<std::string, Line> lines_;
    std::unordered_map<int, std::string> inFlight_;  // tid -> its dialog
};

}  // namespace ua
