#pragma once
// Requests of a call's far end written by hand, as a peer behind the server would send them
// to the stack: its dialog's Call-ID and tags as it writes them, its own address in Via and
// Contact.
#include <string>

#include "tests/voip/signalling/ua/EngineHarness.h"

namespace ua_test {

// The Call-ID and tags of a dialog as the far end writes them in its requests.
struct FarEndDialog {
    std::string callId;
    std::string farEndTag;  // the far end's tag: From of its requests
    std::string ourTag;     // ours: To of its requests
};

// The Contact names the sender unless another port is given (a far end moving its target).
inline std::string request_text(const EngineHarness& h, const std::string& method, int senderPort,
                                const FarEndDialog& dialog, int cseq, const std::string& extra = "",
                                int contactPort = 0) {
    static int branch = 0;
    const std::string to = "<sip:13800138000@127.0.0.1>" +
                           (dialog.ourTag.empty() ? std::string() : ";tag=" + dialog.ourTag);
    // clang-format off
    return method + " sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(senderPort) +
           ";branch=z9hG4bKfar" + std::to_string(++branch) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:operator@127.0.0.1>;tag=" + dialog.farEndTag + "\r\n"
           "To: " + to + "\r\n"
           "Call-ID: " + dialog.callId + "\r\n"
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n"
           "Contact: <sip:operator@127.0.0.1:" +
           std::to_string(contactPort > 0 ? contactPort : senderPort) + ">\r\n" +
           extra + "Content-Length: 0\r\n\r\n";
    // clang-format on
}

}  // namespace ua_test
