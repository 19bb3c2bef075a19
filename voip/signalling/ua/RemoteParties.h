#pragma once
// Who may speak to this side, and where what it sends goes. Datagrams are taken from the
// configured servers, and from elsewhere only when they belong to a live dialog with that far
// end or to a transaction with that address; a message goes to an address the stack knows
// without a look-up (numeric, a configured server's, a live dialog's far end), or waits here
// while its host name is looked up on the resolver. The engine keeps the receive loop and
// the transactions: it asks here whether to take a datagram and where to send, and sends the
// held messages once their names answered. Everything here runs under the stack lock, except
// where a comment says otherwise.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "voip/signalling/ua/Calls.h"
#include "voip/signalling/ua/ConfiguredServers.h"
#include "voip/signalling/ua/NameResolver.h"
#include "voip/signalling/ua/StackCore.h"
#include "voip/signalling/ua/Subscriptions.h"
#include "voip/signalling/ua/Trace.h"
#include "voip/signalling/ua/TransactionIndex.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class RemoteParties {
public:
    using Transactions = std::unordered_map<int, osip_transaction_t*>;
    using TransactionOwners = std::unordered_map<osip_transaction_t*, TransactionOwner>;

    // A message waiting for its host name's look-up.
    struct HeldSend {
        std::string host;
        int port = 0;
        int tid = -1;  // its transaction; -1 outside any
        MessagePtr message;
        std::string text;
    };
    // A held message whose host name's look-up answered.
    struct AnsweredSend {
        HeldSend held;
        bool found = false;
        SocketAddress destination;  // the host's address at the message's port, when found
    };

    // `lookUpAnswered` runs on a resolver thread when a look-up's answer is ready (it must
    // not wait): the engine then takes the answers on its own thread (takeLookUps).
    RemoteParties(const Tracer& tracer, const UdpTransport& transport, Calls& calls,
                  Subscriptions& subscriptions, const Transactions& transactions,
                  const TransactionOwners& owners, const TransactionIndex& index,
                  std::function<void()> lookUpAnswered);
    RemoteParties(const RemoteParties&) = delete;
    RemoteParties& operator=(const RemoteParties&) = delete;

    // --- Configured servers ----------------------------------------------------------------
    // The servers named by host names are looked up (again); a name configured before keeps
    // its address meanwhile.
    void setServers(ConfiguredServers servers);
    // A configured server is named by that host name.
    bool namesServer(const std::string& host) const { return servers_.names(host); }
    // With it on, no configured server means no datagram is taken at all.
    void requireServers(bool required) { serversRequired_ = required; }
    // A configured server (anyone while none is configured and none is required).
    bool configuredSource(const SocketAddress& from) const;

    // --- Other sources ---------------------------------------------------------------------
    // Another source that may have something for us: the far end of a live dialog (a call's
    // or a subscription's), where a live client transaction's request inside a dialog went,
    // or where a live server transaction's request came from.
    bool expectedPeer(const SocketAddress& from) const;
    // The message from such a source is taken: an answer to a request of ours inside a
    // dialog sent there, a request sent again to a live server transaction from where its
    // first copy came, or a request (or a 2xx sent again) of a live dialog with that far end.
    bool takenFromPeer(const osip_message_t* message, const SocketAddress& from) const;
    // A request, not taken, that names a live call with that far end by its Call-ID but with
    // tags that are not the dialog's (RFC 3261 12.2.2): answered 481, not dropped.
    bool mistaggedByLivePeer(const osip_message_t* message, const SocketAddress& from) const;

    // --- Destinations ----------------------------------------------------------------------
    // Where a message goes when its sender named no host: a response to its top Via (received
    // and rport), a request to its first route, else its request URI. False when it names none.
    static bool defaultDestination(const osip_message_t* message, std::string& host, int& port);
    // The address of a host the stack knows without a look-up: a numeric one, a configured
    // server's, a live dialog peer's.
    bool knownAddress(const std::string& host, int port, SocketAddress& out) const;
    // Holds the message until its host name is looked up (once per transaction, once per
    // text outside one). 0, or -1 when it cannot be kept (too many look-ups wait).
    int hold(int tid, const osip_message_t* message, const std::string& host, int port);
    // Asks for a look-up of the host name off the stack's thread, for what cannot be failed
    // in its place (a dialog's far end, a configured server): when too many wait, it is
    // asked once one of them starts.
    void lookUpWhenRoom(const std::string& host);
    // Answers of the name look-ups: configured servers and dialogs take their addresses (a
    // call whose far end's name is not found fails), and the messages held for the names that
    // answered are handed back to be sent (or failed). A configured server whose name did not
    // resolve this time is still where it was: what waited for it goes there.
    std::vector<AnsweredSend> takeLookUps();
    // Gives up what nothing waits for any more: the held messages of an ended transaction or
    // of a call that has nothing more to send, and the look-ups of names that neither a held
    // message nor a live dialog's next hop needs (one per dialog: its current one). The
    // transactions whose held messages were given up, to be failed.
    std::vector<int> forgetUnwanted();
    // Gives up every look-up and what waited for them, at once (a stop of the stack).
    void abandonLookUps();

private:
    // Asks for a look-up of the host name off the stack's thread; false when too many wait.
    bool lookUp(const std::string& host);
    // The request is a copy of one a live server transaction took from that address (or the
    // ACK of its final answer): RFC 3261 17.2.3 matching, by top Via branch, sent-by and method.
    bool resentToServerTransaction(const osip_message_t* request, const SocketAddress& from) const;
    const TransactionOwner* ownerOf(const osip_message_t* message) const;

    const Tracer& tracer_;
    const UdpTransport& transport_;
    Calls& calls_;
    Subscriptions& subscriptions_;
    const Transactions& transactions_;
    const TransactionOwners& owners_;
    const TransactionIndex& index_;
    ConfiguredServers servers_;
    bool serversRequired_ = false;
    std::vector<HeldSend> held_;
    NameResolver resolver_;
};

}  // namespace ua
