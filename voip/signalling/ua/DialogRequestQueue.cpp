/*
 * Each dialog key gets a line: one request of ours in flight and a FIFO of requests waiting behind
 * it. admit either hands a request straight back to be sent or queues it. finish, overdue,
 * releaseWaiting and dropWaiting hand queued turns back to the caller, which must send them.
 * lines_ holds each line, and inFlight_ maps a transaction id back to its line so that finish can
 * find it. Every step that moves the in-flight request updates both maps together, so a tid
 * appears in inFlight_ exactly while it is its line's inFlight.
 */
#include "voip/signalling/ua/DialogRequestQueue.h"

#include <utility>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

std::string DialogRequestQueue::dialog_key(const osip_message_t* request) {
    // Null, answers, ACK and CANCEL get the empty key, which admit takes as leave now, so they
    // never wait and never hold a line.
    if (request == nullptr || !MSG_IS_REQUEST(request) || is_method(request, "ACK") ||
        is_method(request, "CANCEL")) {
        return {};
    }
    // Our requests carry our tag in From and the far end's in To, so From becomes the local tag
    // and To the remote one. This gives the same key as the three-argument form built from a
    // dialog's own ids.
    return dialog_key(call_id_of(request), from_tag(request), to_tag(request));
}

std::string DialogRequestQueue::dialog_key(const std::string& callId, const std::string& localTag,
                                           const std::string& remoteTag) {
    // No remote tag means no dialog yet. For example, an initial INVITE whose To has no tag gets
    // "" and is sent at once.
    if (remoteTag.empty()) return {};
    return callId + "\n" + localTag + "\n" + remoteTag;
}

MessagePtr DialogRequestQueue::admit(int tid, MessagePtr request, Clock::time_point now) {
    const std::string key = dialog_key(request.get());
    if (key.empty()) return request;
    Line& line = lines_[key];
    // A line made just now by operator[] has inFlight -1, and so does a line whose requests all
    // ended, because finish erases it. Either way the request takes the line and leaves.
    if (line.inFlight < 0) {
        line.inFlight = tid;
        line.inFlightSince = now;
        inFlight_[tid] = key;
        return request;
    }
    // Another request of this dialog is in flight, so this one is queued in arrival order. The
    // caller gets null and must not send it; it comes back from finish, overdue, releaseWaiting or
    // dropWaiting.
    line.waiting.push_back(Turn{tid, std::move(request)});
    return nullptr;
}

std::optional<DialogRequestQueue::Turn> DialogRequestQueue::finish(int tid,
                                                                  Clock::time_point now) {
    const auto found = inFlight_.find(tid);
    // A tid that is waiting, or that belongs to no dialog, or that overdue already replaced, is
    // not in flight, so its ending moves nothing.
    if (found == inFlight_.end()) return std::nullopt;
    const std::string key = found->second;
    inFlight_.erase(found);
    const auto lineFound = lines_.find(key);
    if (lineFound == lines_.end()) return std::nullopt;
    Line& line = lineFound->second;
    // With nobody waiting, the line is erased, so lines_ keeps only dialogs that have traffic, and
    // the next admit in this dialog leaves at once.
    if (line.waiting.empty()) {
        lines_.erase(lineFound);
        return std::nullopt;
    }
    // The next waiting turn becomes the one in flight before it is handed back. If the caller
    // cannot send it, the caller must call finish for its tid, or the line stays held until
    // overdue frees it.
    Turn next = std::move(line.waiting.front());
    line.waiting.pop_front();
    line.inFlight = next.tid;
    line.inFlightSince = now;
    inFlight_[next.tid] = key;
    return next;
}

std::vector<DialogRequestQueue::Turn> DialogRequestQueue::overdue(Clock::time_point now,
                                                                  Clock::duration limit) {
    std::vector<Turn> leaving;
    for (auto& [key, line] : lines_) {
        // A line with nobody waiting is never overdue, so a lone request may hold it for as long
        // as it lives. Example: limit 32 s, in flight since 10 s, now 42 s: 42 is not below 10 +
        // 32, so the first waiting request leaves.
        if (line.waiting.empty() || now < line.inFlightSince + limit) continue;
        // The held request loses its inFlight_ entry, so its own later finish returns nothing and
        // cannot take the line away from the request that replaced it.
        inFlight_.erase(line.inFlight);
        Turn next = std::move(line.waiting.front());
        line.waiting.pop_front();
        line.inFlight = next.tid;
        line.inFlightSince = now;
        inFlight_[next.tid] = key;
        leaving.push_back(std::move(next));
    }
    return leaving;
}

std::optional<DialogRequestQueue::Clock::time_point> DialogRequestQueue::nextDue(
    Clock::duration limit) const {
    // The earliest deadline among lines that have someone waiting. With no waiting request this is
    // nullopt, so the caller does not wake up for the queue at all.
    std::optional<Clock::time_point> due;
    for (const auto& [key, line] : lines_) {
        if (line.waiting.empty()) continue;
        const Clock::time_point at = line.inFlightSince + limit;
        if (!due || at < *due) due = at;
    }
    return due;
}

std::vector<DialogRequestQueue::Turn> DialogRequestQueue::releaseWaiting() {
    std::vector<Turn> released;
    for (auto& [key, line] : lines_) {
        // Only the waiting turns leave. Each line keeps its in-flight request, whose finish still
        // erases the line later.
        for (Turn& turn : line.waiting) released.push_back(std::move(turn));
        line.waiting.clear();
    }
    return released;
}

std::vector<DialogRequestQueue::Turn> DialogRequestQueue::dropWaiting(const std::string& key) {
    std::vector<Turn> dropped;
    const auto found = lines_.find(key);
    // An empty key never names a line, so a dialog without a remote tag drops nothing.
    if (key.empty() || found == lines_.end()) return dropped;
    for (Turn& turn : found->second.waiting) dropped.push_back(std::move(turn));
    found->second.waiting.clear();
    return dropped;
}

void DialogRequestQueue::clear() {
    // Waiting requests are discarded here without being handed back, unlike releaseWaiting.
    lines_.clear();
    inFlight_.clear();
}

}  // namespace ua
