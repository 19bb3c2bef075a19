#pragma once
// PUBLISH of this side's state: the entity tag the server gives each publication is sent
// back in SIP-If-Match by the next PUBLISH of the same target and event; a 412 (the server
// forgot the tag) makes the publication start again without it on the next automatic action.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/ua/StackCore.h"

namespace ua {

class Publications {
public:
    explicit Publications(StackCore& core) : core_(core) {}
    void clear();

    int build(MessagePtr& out, const std::string& to, const std::string& from,
              const std::string& route, const std::string& event, const std::string& expires,
              const std::string& contentType, const std::string& body);
    int send(MessagePtr request);
    // A final answer of a PUBLISH transaction (its events are raised by the engine).
    void onAnswer(int tid, const osip_message_t* answer);
    // Sends the publications that a 412 left waiting. The number sent.
    int runPending();

private:
    using Key = std::pair<std::string, std::string>;  // target URI, event
    static Key key_of(const osip_message_t* request);

    StackCore& core_;
    std::map<Key, std::string> entityTags_;
    std::map<int, MessagePtr> inFlight_;  // tid -> copy of the PUBLISH
    std::vector<MessagePtr> pending_;     // to send again without entity tag
};

}  // namespace ua
