#pragma once
// Finds the transaction a received message belongs to by its Via branch (RFC 3261 matching)
// in one hash lookup, where libosip2 walks every transaction it has. Messages whose branch
// lacks the RFC 3261 cookie are left to libosip2's own matching.
#include <string>
#include <unordered_map>

#include "voip/signalling/ua/Osip.h"

namespace ua {

class TransactionIndex {
public:
    // Client transaction started with that request / server transaction created for it.
    void addClient(osip_transaction_t* transaction, const osip_message_t* request);
    void addServer(osip_transaction_t* transaction, const osip_message_t* request);
    void remove(osip_transaction_t* transaction);
    void clear();

    // The transaction of an answer (client side) or of a request (server side; an ACK finds
    // its INVITE's). Null when none matches.
    osip_transaction_t* find(const osip_message_t* message) const;
    // The message can be matched here (its branch carries the cookie).
    static bool indexable(const osip_message_t* message);

private:
    static std::string client_key(const osip_message_t* message);
    static std::string server_key(const osip_message_t* request);

    std::unordered_map<std::string, osip_transaction_t*> byKey_;
    std::unordered_map<osip_transaction_t*, std::string> keys_;
};

}  // namespace ua
