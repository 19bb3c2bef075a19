#pragma once
// What the parts of the stack (registrations, calls, subscriptions, publications) use of the
// engine that runs them: transactions, sending, events and the stack's shared helpers. The
// engine implements it; every call is made on a thread that holds the stack lock.
#include <chrono>
#include <string>

#include "voip/signalling/ua/Event.h"
#include "voip/signalling/ua/MessageFactory.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/StackRandom.h"
#include "voip/signalling/ua/Trace.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

// Who a transaction belongs to, so its answers reach the right part of the stack.
struct TransactionOwner {
    enum class Kind {
        OutOfDialog,   // request outside any dialog sent by the layer above
        Registration,  // REGISTER
        Incoming,      // any server transaction
        Invite,        // INVITE client transaction (initial or re-INVITE)
        InDialog,      // other request inside a call's dialog (BYE included)
        Cancel,        // CANCEL of an INVITE
        StrayBye,      // BYE to a 2xx that arrived for a call that is over
        Subscribe,     // SUBSCRIBE of an outgoing subscription
        Notify,        // NOTIFY of an incoming subscription
        Publish,       // PUBLISH
    };
    Kind kind = Kind::OutOfDialog;
    int rid = -1;
    int cid = -1;
    int did = -1;
    int sid = -1;
    int nid = -1;
    bool reinvite = false;
    // Where a received request came from; its copies sent again are taken from there.
    std::string sourceHost;
    int sourcePort = 0;
    SocketAddress source;
    // Where a client transaction's request inside a dialog (with a To tag) went: its answers
    // are taken from there, which need not be a configured server.
    SocketAddress dialogDestination;
    std::string localTag;   // To tag of our answers in a server transaction
    bool finished = false;  // its final answer or failure was reported
    // A REGISTER's server name was asked for again for this transaction (its copies sent
    // again ask nothing more).
    bool serverNameLookedUp = false;
};

class StackCore {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~StackCore() = default;
    virtual MessageFactory& factory() = 0;
    virtual StackRandom& random() = 0;
    virtual const Tracer& tracer() const = 0;
    virtual Clock::time_point now() const = 0;
    virtual int t1Ms() const = 0;
    // Via/Contact address of this side towards a host.
    virtual LocalEndpoint localEndpoint(const std::string& destinationHost) const = 0;
    // "<sip:user@host:port>" for this side, user taken from the identity (may be empty).
    virtual std::string contactFor(const std::string& identity,
                                   const std::string& destinationHost) const = 0;
    // Starts a client transaction: its id, or -1.
    virtual int startTransaction(MessagePtr request, const TransactionOwner& owner) = 0;
    // The dialog of that Call-ID, our tag and the far end's has ended: our requests still
    // waiting there for their turn never leave (the far end would answer them 481), and each
    // fails as a request that could not be sent does.
    virtual void dropWaitingRequests(const std::string& callId, const std::string& localTag,
                                     const std::string& remoteTag) = 0;
    // Sends an answer in server transaction tid: 0 or -1.
    virtual int answerInTransaction(int tid, MessagePtr answer) = 0;
    // Sends a message outside any transaction (ACK of a 2xx, 2xx retransmissions): to the
    // host and port given, or for requests, when host is empty, to the first loose route or
    // the request URI. 0 or -1.
    virtual int sendStateless(const osip_message_t* message, const std::string& host, int port) = 0;
    // The owner of transaction tid, null when it is gone.
    virtual TransactionOwner* owner(int tid) = 0;
    // The original request of transaction tid, null when it is gone.
    virtual const osip_message_t* transactionRequest(int tid) = 0;
    // Event of that type about transaction tid (ids, request copy and source from its owner).
    virtual EventPtr makeEvent(EventType type, int tid, const osip_message_t* response) = 0;
    virtual void raise(EventPtr event) = 0;
    virtual int nextDialogId() = 0;
    // Address family of the stack's socket, for resolving a dialog's peer.
    virtual int addressFamily() const = 0;
    // Starts a look-up of a dialog peer's host name off the stack's thread; its answer
    // reaches the dialogs whose peer is that host, and the sends held for it.
    virtual void lookUpName(const std::string& host) = 0;
};

}  // namespace ua
