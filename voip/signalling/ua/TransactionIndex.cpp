/*
 * Maps RFC 3261 transaction keys, built from a message's top Via branch and CSeq method, to
 * libosip2 transactions. A reverse map from transaction to key lets remove work without a search.
 * Client keys pair the branch with the method, and server keys also carry the Via sent-by host and
 * port. find builds the client key for a response and the server key for a request.
 */
#include "voip/signalling/ua/TransactionIndex.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

namespace {

constexpr const char* kCookie = "z9hG4bK";

std::string upper(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool TransactionIndex::indexable(const osip_message_t* message) {
    const char* branch = message != nullptr ? top_via_branch(message) : nullptr;
    return branch != nullptr && std::strncmp(branch, kCookie, std::strlen(kCookie)) == 0 &&
           message->cseq != nullptr && message->cseq->method != nullptr;
}

std::string TransactionIndex::client_key(const osip_message_t* message) {
    // For branch z9hG4bK74bf9 and CSeq method "invite" this gives "C z9hG4bK74bf9 INVITE"; upper
    // makes method matching case-insensitive.
    return std::string("C ") + top_via_branch(message) + " " + upper(message->cseq->method);
}

std::string TransactionIndex::server_key(const osip_message_t* request) {
    auto* via = static_cast<osip_via_t*>(osip_list_get(&request->vias, 0));
    std::string method = upper(request->cseq->method);
    // An ACK maps to INVITE so that it finds the INVITE server transaction it acknowledges.
    if (method == "ACK") method = "INVITE";
    // A Via without a port counts as port 5060, so a request that omits the port and one that
    // names 5060 share a key.
    return std::string("S ") + top_via_branch(request) + " " + (via->host != nullptr ? via->host : "") +
           ":" + (via->port != nullptr ? via->port : "5060") + " " + method;
}

void TransactionIndex::addClient(osip_transaction_t* transaction, const osip_message_t* request) {
    if (!indexable(request)) return;
    const std::string key = client_key(request);
    byKey_[key] = transaction;
    keys_[transaction] = key;
}

void TransactionIndex::addServer(osip_transaction_t* transaction, const osip_message_t* request) {
    if (!indexable(request)) return;
    const std::string key = server_key(request);
    byKey_[key] = transaction;
    keys_[transaction] = key;
}

void TransactionIndex::remove(osip_transaction_t* transaction) {
    const auto found = keys_.find(transaction);
    if (found == keys_.end()) return;
    const auto entry = byKey_.find(found->second);
    // A later add with the same key overwrites the byKey_ entry, so that entry is erased only
    // while it still points at this transaction. The reverse entry is erased in either case.
    if (entry != byKey_.end() && entry->second == transaction) byKey_.erase(entry);
    keys_.erase(found);
}

void TransactionIndex::clear() {
    byKey_.clear();
    keys_.clear();
}

osip_transaction_t* TransactionIndex::find(const osip_message_t* message) const {
    if (!indexable(message)) return nullptr;
    const std::string key = MSG_IS_RESPONSE(message) ? client_key(message) : server_key(message);
    const auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : found->second;
}

}  // namespace ua
