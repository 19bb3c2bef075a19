#pragma once
// A SIP message the local server received, parsed by libosip2, with the few fields the
// server reads; and the rendering of the server's answers to it.
#include <optional>
#include <string>

#include <osipparser2/osip_message.h>

#include "tools/operator_sim/sip/SipScript.h"

namespace operator_sim {

class SimMessage {
public:
    explicit SimMessage(const std::string& text);
    ~SimMessage();
    SimMessage(const SimMessage&) = delete;
    SimMessage& operator=(const SimMessage&) = delete;

    bool valid() const { return message_ != nullptr; }
    bool isRequest() const;
    const osip_message_t* raw() const { return message_; }

    std::string method() const;  // empty for answers
    int status() const;          // 0 for requests
    std::string callId() const;
    int cseqNumber() const;
    std::string cseqMethod() const;
    std::string branch() const;  // of the top Via
    std::string fromUser() const;
    std::string fromTag() const;
    std::string fromUri() const;
    std::string toUser() const;
    std::string toTag() const;
    std::string toUri() const;
    std::string requestUri() const;
    std::string contactUri() const;  // first Contact's URI, "*" for a wildcard, "" none
    // Expires asked for: the first Contact's expires parameter, else the Expires header.
    std::optional<int> expires() const;
    std::optional<std::string> header(const std::string& name) const;
    // The first Authorization value, else the first Proxy-Authorization value (libosip2 keeps
    // both apart from the other headers).
    std::optional<std::string> credentials() const;
    std::string body() const;

    // The answer the server sends under a script (status, reason, headers, body as given;
    // the To tag added when the request's To has none and the status is above 100). Empty
    // when the request lacks a header an answer must copy.
    std::string answer(const SipAnswerScript& script, const std::string& toTag) const;

private:
    osip_message_t* message_ = nullptr;
};

}  // namespace operator_sim
