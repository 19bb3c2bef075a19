#pragma once
// A SUBSCRIBE to our presence from the server whose Contact names its subscriber by a host
// name, for the tests of subscribers whose names are looked up.
#include <string>

#include "tests/voip/signalling/SalHarness.h"

namespace presencetest {

inline std::string subscribe_naming(saltest::SalHarness& h, const std::string& callId,
                                    const std::string& host, const std::string& expires) {
    const std::string port = std::to_string(h.server.port());
    // clang-format off
    return "SUBSCRIBE sip:13800138000@127.0.0.1:" + std::to_string(h.clientPort()) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=z9hG4bK" + callId + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:watcher@127.0.0.1:" + port + ">;tag=named-watcher\r\n"
           "To: <sip:13800138000@127.0.0.1:" + port + ">\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: 1 SUBSCRIBE\r\n"
           "Contact: <sip:watcher@" + host + ":" + port + ">\r\n"
           "Event: presence\r\nExpires: " + expires + "\r\nContent-Length: 0\r\n\r\n";
    // clang-format on
}

}  // namespace presencetest
