#pragma once
// What the local SIP server recorded, read so that a missing record fails the test with a
// message instead of the test reading past a list or into an empty optional (as it would
// when the server never deciphered what the client sent).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tools/operator_sim/sip/SipServer.h"

namespace sip_test {

// The value of the first header of that name in a message text ("" when absent).
inline std::string header_of(const std::string& text, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) return {};
    const std::size_t value = start + key.size();
    return text.substr(value, text.find("\r\n", value) - value);
}

// The body of a message text ("" without one).
inline std::string body_of(const std::string& text) {
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

// How many times a part occurs in a text (overlapping occurrences each count).
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The requests of that method in the call of that Call-ID among the records, every copy.
inline std::vector<operator_sim::SipDatagramRecord> requests_in_call(
    const std::vector<operator_sim::SipDatagramRecord>& records, const std::string& method,
    const std::string& callId) {
    std::vector<operator_sim::SipDatagramRecord> inCall;
    for (const operator_sim::SipDatagramRecord& record : records)
        if (record.method == method && record.callId == callId) inCall.push_back(record);
    return inCall;
}

// The requests of that method among the records, each once: a retransmission (the same text
// again, which short test timers make likely on a busy machine) is left out; every ACK counts.
inline std::vector<operator_sim::SipDatagramRecord> first_copies(
    const std::vector<operator_sim::SipDatagramRecord>& records, const std::string& method) {
    std::vector<operator_sim::SipDatagramRecord> first;
    std::set<std::string> seen;
    for (const operator_sim::SipDatagramRecord& record : records) {
        if (record.method != method) continue;
        if (method == "ACK" || seen.insert(record.text).second) first.push_back(record);
    }
    return first;
}

inline std::vector<operator_sim::SipDatagramRecord> first_copies(
    const operator_sim::SipServer& server, const std::string& method) {
    return first_copies(server.requests(method), method);
}

// Whether the server receives that many requests of that method (retransmissions once).
inline bool wait_for_requests(const operator_sim::SipServer& server, const std::string& method,
                              std::size_t count, std::chrono::milliseconds timeout) {
    return server.waitFor(
        [&](const std::vector<operator_sim::SipDatagramRecord>& records) {
            return first_copies(records, method).size() >= count;
        },
        timeout);
}

// The index-th request of that method the server received (retransmissions once); an empty
// record, and a test failure, when there are fewer.
inline operator_sim::SipDatagramRecord request_at(const operator_sim::SipServer& server,
                                                  const std::string& method,
                                                  std::size_t index = 0) {
    const auto requests = first_copies(server, method);
    if (index < requests.size()) return requests[index];
    ADD_FAILURE() << "the server received " << requests.size() << " " << method
                  << " request(s), none at index " << index;
    return {};
}

// The dialog of that Call-ID; an empty record, and a test failure, when the server has none.
inline operator_sim::SipDialogRecord dialog_of(const operator_sim::SipServer& server,
                                               const std::string& callId) {
    if (auto dialog = server.dialog(callId)) return *dialog;
    ADD_FAILURE() << "the server has no dialog with Call-ID " << callId;
    return {};
}

}  // namespace sip_test
