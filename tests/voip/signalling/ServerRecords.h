#pragma once
// What the local SIP server recorded, read so that a missing record fails the test with a
// message instead of the test reading past a list or into an empty optional (as it would
// when the server never deciphered what the client sent).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tools/operator_sim/sip/SipServer.h"

namespace sip_test {

// The index-th request of that method the server received; an empty record, and a test
// failure, when there are fewer.
inline operator_sim::SipDatagramRecord request_at(const operator_sim::SipServer& server,
                                                  const std::string& method,
                                                  std::size_t index = 0) {
    const auto requests = server.requests(method);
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
