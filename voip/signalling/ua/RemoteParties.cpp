/*
 * Decides whether a received datagram comes from a party the stack expects, and where an outgoing
 * message goes. Sources are checked against the configured servers, live calls and subscriptions,
 * and the owners of transactions. For destinations, defaultDestination picks a host and port, and
 * knownAddress turns them into an address without a look-up. When that fails, hold keeps the
 * message and asks the resolver. takeLookUps later returns the held messages with what the look-up
 * found; forgetUnwanted drops those whose call or transaction has gone and tells the resolver
 * which names still matter. abandonLookUps drops everything.
 */
#include "voip/signalling/ua/RemoteParties.h"

#include <netdb.h>

#include <algorithm>
#include <set>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

RemoteParties::RemoteParties(const Tracer& tracer, const UdpTransport& transport, Calls& calls,
                             Subscriptions& subscriptions, const Transactions& transactions,
                             const TransactionOwners& owners, const TransactionIndex& index,
                             std::function<void()> lookUpAnswered)
    : tracer_(tracer),
      transport_(transport),
      calls_(calls),
      subscriptions_(subscriptions),
      transactions_(transactions),
      owners_(owners),
      index_(index),
      resolver_(std::move(lookUpAnswered)) {}

// ---------------------------------------------------------------------------------------
// Sources

bool RemoteParties::configuredSource(const SocketAddress& from) const {
    // With no servers configured, any source passes unless servers are required.
    if (servers_.empty()) return !serversRequired_;
    return servers_.trusts(from);
}

bool RemoteParties::expectedPeer(const SocketAddress& from) const {
    // Only addresses compared: a stranger's datagram costs no name look-up and no parse.
    if (servers_.empty()) return false;
    // A live call or subscription peer, or the dialog destination or source of any transaction
    // that has an owner.
    if (calls_.livePeerAt(from) || subscriptions_.livePeerAt(from)) return true;
    return std::any_of(owners_.begin(), owners_.end(), [&from](const auto& entry) {
        return entry.second.dialogDestination.sameEndpoint(from) ||
               entry.second.source.sameEndpoint(from);
    });
}

// Null when the message cannot be indexed, no transaction matches, or the transaction has no
// owner.
const TransactionOwner* RemoteParties::ownerOf(const osip_message_t* message) const {
    osip_transaction_t* match =
        TransactionIndex::indexable(message) ? index_.find(message) : nullptr;
    if (match == nullptr) return nullptr;
    const auto found = owners_.find(match);
    return found != owners_.end() ? &found->second : nullptr;
}

bool RemoteParties::takenFromPeer(const osip_message_t* message, const SocketAddress& from) const {
    if (MSG_IS_RESPONSE(message)) {
        // An answer to one of our requests inside a dialog, from where that request went.
        const TransactionOwner* owner = ownerOf(message);
        if (owner != nullptr && owner->kind != TransactionOwner::Kind::Incoming &&
            owner->dialogDestination.sameEndpoint(from)) {
            return true;
        }
        return calls_.livePeerMessage(message, from);
    }
    // A request resent to one of our server transactions from the source of its first copy.
    if (resentToServerTransaction(message, from)) return true;
    // A request of a live dialog with that peer; a request with no To tag opens nothing here.
    if (to_tag(message).empty()) return false;
    return calls_.livePeerMessage(message, from) || subscriptions_.livePeerRequest(message, from);
}

// True for a request other than an ACK that carries a To tag and whose Call-ID calls_ finds live
// with this source.
bool RemoteParties::mistaggedByLivePeer(const osip_message_t* message,
                                        const SocketAddress& from) const {
    return MSG_IS_REQUEST(message) && !MSG_IS_ACK(message) && !to_tag(message).empty() &&
           calls_.livePeerCallId(message, from);
}

bool RemoteParties::resentToServerTransaction(const osip_message_t* request,
                                              const SocketAddress& from) const {
    const TransactionOwner* owner = ownerOf(request);
    return owner != nullptr && owner->kind == TransactionOwner::Kind::Incoming &&
           owner->source.sameEndpoint(from);
}

// ---------------------------------------------------------------------------------------
// Destinations

bool RemoteParties::defaultDestination(const osip_message_t* message, std::string& host,
                                       int& port) {
    // For a response, the top Via's host and port (5060 when no port), overridden by received and
    // rport when they have values. E.g. port 5070 with received=r and rport=40000 gives r:40000;
    // an rport without a value keeps 5070.
    if (message == nullptr) return false;
    if (MSG_IS_RESPONSE(message)) {
        auto* via = static_cast<osip_via_t*>(osip_list_get(&message->vias, 0));
        if (via == nullptr || via->host == nullptr) return false;
        host = via->host;
        port = via->port != nullptr ? osip_atoi(via->port) : 5060;
        osip_generic_param_t* received = nullptr;
        osip_generic_param_t* rport = nullptr;
        osip_via_param_get_byname(via, const_cast<char*>("received"), &received);
        osip_via_param_get_byname(via, const_cast<char*>("rport"), &rport);
        if (received != nullptr && received->gvalue != nullptr) host = received->gvalue;
        if (rport != nullptr && rport->gvalue != nullptr) port = osip_atoi(rport->gvalue);
        return true;
    }
    // Loose routing: the first route when there is one, else the request URI.
    const osip_uri_t* next = message->req_uri;
    auto* route = static_cast<osip_route_t*>(osip_list_get(&message->routes, 0));
    if (route != nullptr && route->url != nullptr) next = route->url;
    if (next == nullptr || next->host == nullptr) return false;
    host = next->host;
    port = next->port != nullptr ? osip_atoi(next->port) : 5060;
    return true;
}

// A numeric host needs no look-up. Otherwise an address already known to the servers, a call or a
// subscription is used, with its port replaced by the given one.
bool RemoteParties::knownAddress(const std::string& host, int port, SocketAddress& out) const {
    if (numeric_address(host, port, transport_.family(), out)) return true;
    SocketAddress known;
    if (!servers_.addressOf(host, transport_.family(), known) &&
        !calls_.knownAddressOf(host, known) && !subscriptions_.knownAddressOf(host, known)) {
        return false;
    }
    out = known.withPort(port);
    return true;
}

// Returns 0 when the message is held or an equal one already waits; -1 when it cannot be cloned or
// turned into text, or when the look-up is refused and nothing for it waits.
int RemoteParties::hold(int tid, const osip_message_t* message, const std::string& host,
                        int port) {
    HeldSend held{host, port, tid, clone_message(message), message_to_text(message)};
    if (!held.message || held.text.empty()) return -1;
    // A transaction's retransmission, or the same ACK again, adds nothing to what waits.
    const bool waiting = std::any_of(held_.begin(), held_.end(), [&](const HeldSend& earlier) {
        // Equal means same host and same transaction; a message without a transaction (tid < 0) is
        // compared by its whole text instead.
        return earlier.host == host &&
               (held.tid >= 0 ? earlier.tid == held.tid : earlier.text == held.text);
    });
    // The look-up is asked for even when a duplicate already waits.
    if (!lookUp(host)) return waiting ? 0 : -1;
    if (!waiting) {
        tracer_.tracef(TraceInfo1, "Message to %s:%i waits for the name's look-up\n", host.c_str(),
                       port);
        held_.push_back(std::move(held));
    }
    return 0;
}

bool RemoteParties::lookUp(const std::string& host) {
    // Fails when the resolver has no room; lookUpWhenRoom below is the form that does not fail.
    if (resolver_.lookUp(host, transport_.family())) return true;
    tracer_.tracef(TraceWarning, "Too many name look-ups wait: %s not looked up\n", host.c_str());
    return false;
}

void RemoteParties::lookUpWhenRoom(const std::string& host) {
    if (resolver_.lookUpWhenRoom(host, transport_.family())) return;
    tracer_.tracef(TraceWarning, "Too many name look-ups wait: %s looked up once there is room\n",
                   host.c_str());
}

// The new set takes over the old one's addresses through keepAddressesOf before it replaces it;
// each server name is then looked up once the resolver has room.
void RemoteParties::setServers(ConfiguredServers servers) {
    servers.keepAddressesOf(servers_);
    servers_ = std::move(servers);
    for (const std::string& name : servers_.names()) lookUpWhenRoom(name);
}

std::vector<RemoteParties::AnsweredSend> RemoteParties::takeLookUps() {
    std::vector<AnsweredSend> answered;
    for (const NameResolver::Answer& answer : resolver_.takeAnswers()) {
        // Answers for another address family than the transport's are skipped.
        if (answer.family != transport_.family()) continue;
        if (answer.found) {
            if (servers_.take(answer.host, answer.address)) {
                std::string text;
                int port = 0;
                answer.address.numeric(text, port);
                tracer_.tracef(TraceWarning, "SIP server %s moved to %s\n", answer.host.c_str(),
                               text.c_str());
            }
            calls_.takeLookedUp(answer.host, answer.address);
            subscriptions_.takeLookedUp(answer.host, answer.address);
        } else {
            tracer_.tracef(TraceError, "Host name %s does not resolve: %s\n", answer.host.c_str(),
                           gai_strerror(answer.failure));
            calls_.lookUpFailed(answer.host);
            subscriptions_.lookUpFailed(answer.host);
        }
        // stable_partition moves the messages held for this host to the end, keeping their order,
        // so they can be handed back and erased in one go.
        const auto waiting =
            std::stable_partition(held_.begin(), held_.end(),
                                  [&](const HeldSend& held) { return held.host != answer.host; });
        for (auto held = waiting; held != held_.end(); ++held) {
            AnsweredSend ready;
            ready.found = answer.found;
            if (answer.found) {
                ready.destination = answer.address.withPort(held->port);
            } else if (servers_.names(answer.host)) {
                ready.found = knownAddress(answer.host, held->port, ready.destination);
            }
            ready.held = std::move(*held);
            answered.push_back(std::move(ready));
        }
        held_.erase(waiting, held_.end());
    }
    return answered;
}

// A message is dropped when its transaction has ended, or when calls_ no longer allows sending for
// its Call-ID. Only the tids of dropped messages whose transaction still exists are returned.
std::vector<int> RemoteParties::forgetUnwanted() {
    std::vector<int> givenUp;
    const auto unwanted = std::stable_partition(held_.begin(), held_.end(), [&](const HeldSend& held) {
        if (held.tid >= 0 && transactions_.count(held.tid) == 0) return false;
        return calls_.maySend(call_id_of(held.message.get()));
    });
    for (auto held = unwanted; held != held_.end(); ++held) {
        tracer_.tracef(TraceInfo1, "Message to %s:%i given up: its call has ended\n",
                       held->host.c_str(), held->port);
        if (held->tid >= 0 && transactions_.count(held->tid) > 0) givenUp.push_back(held->tid);
    }
    held_.erase(unwanted, held_.end());

    // Every name still needed is gathered: held messages' hosts, the servers' names, and those
    // that calls and subscriptions add. The resolver keeps only these look-ups.
    std::set<std::string> hosts;
    for (const HeldSend& held : held_) hosts.insert(held.host);
    // The configured servers' names too: every message to them goes where their look-up says.
    for (const std::string& name : servers_.names()) hosts.insert(name);
    calls_.hostsAwaitingLookUp(hosts);
    subscriptions_.hostsAwaitingLookUp(hosts);
    std::set<NameResolver::Key> wanted;
    for (const std::string& host : hosts) wanted.emplace(host, transport_.family());
    resolver_.keepOnly(wanted);
    return givenUp;
}

// stop returns how many look-ups were still unanswered; the trace is written only when look-ups or
// held messages are lost.
void RemoteParties::abandonLookUps() {
    const std::size_t lookUps = resolver_.stop();
    if (lookUps > 0 || !held_.empty()) {
        tracer_.tracef(TraceWarning,
                       "Stopped with %zu name look-ups unanswered: given up, and the %zu "
                       "messages waiting for them dropped\n",
                       lookUps, held_.size());
    }
    held_.clear();
}

}  // namespace ua
