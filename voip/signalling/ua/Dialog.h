#pragma once
// One SIP dialog (of a call or a subscription) over libosip2's dialog record: its ids, route
// set and sequence numbers, and the requests built inside it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/ua/MessageFactory.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class Dialog {
public:
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // This side sent the request; the answer (with a To tag) opens the dialog. Null when
    // the answer cannot open one.
    static std::unique_ptr<Dialog> asCaller(int did, const osip_message_t* answer);
    // This side sent the request (a SUBSCRIBE) and a request inside the dialog (NOTIFY)
    // arrived before any answer.
    static std::unique_ptr<Dialog> asCallerFromRequest(int did, const osip_message_t* request,
                                                       int localCseq);
    // This side received the request; `answer` is an answer to it carrying our To tag.
    static std::unique_ptr<Dialog> asCallee(int did, const osip_message_t* request,
                                            const osip_message_t* answer);

    int id() const { return did_; }
    std::string callId() const;
    std::string localTag() const;
    std::string remoteTag() const;
    bool confirmed() const;
    void confirm();

    // The request belongs to this dialog (Call-ID, our tag in To, theirs in From).
    bool matchesRequest(const osip_message_t* request) const;
    // The answer belongs to this dialog (Call-ID, our tag in From, theirs in To).
    bool matchesAnswer(const osip_message_t* answer) const;
    // A request of the peer in order: its CSeq is above the last one seen (it becomes the
    // last one). False for an old or repeated request.
    bool acceptRemoteSequence(const osip_message_t* request);
    // A 2xx (or target refresh) of the peer gives the new remote target.
    void updateRemoteTarget(const osip_message_t* message);

    // Request of `method` in the dialog with the next local CSeq, or with `cseq` when given
    // (ACK and CANCEL reuse their INVITE's). Contact added when not empty. Null on failure.
    MessagePtr buildRequest(const std::string& method, MessageFactory& factory,
                            const LocalEndpoint& local, const std::string& contact, int cseq = -1);
    // Takes the next local CSeq (a request rebuilt by hand, e.g. resent with credentials).
    int takeNextSequence();
    // Host of the next hop (first route, else the remote target) for the local address.
    std::string nextHopHost() const { return nextHop().first; }
    // Host and port where requests inside the dialog go: the first route, else the remote
    // target (else the peer's address); the port is 5060 where the URI names none, as sending
    // takes it.
    std::pair<std::string, int> nextHop() const;
    // Takes the next hop's address when the route set or remote target named another hop
    // than the one taken last: called where the dialog learns them, so a received datagram
    // is matched against an address and never costs a name look-up. A numeric hop is taken
    // at once; a name leaves the peer unknown until its look-up, made off the stack's thread,
    // answers (takeLookedUp).
    void learnPeer(int family);
    // The next hop is a name whose address is not known yet.
    bool peerAwaitsLookUp() const { return !peerHop_.first.empty() && peer_.empty(); }
    // A look-up of that host answered with its address: it becomes the peer's when the hop
    // is still that host.
    void takeLookedUp(const std::string& host, const SocketAddress& address);
    // That host's address as this dialog knows it (its peer's host, already resolved).
    bool knownAddressOf(const std::string& host, SocketAddress& out) const;
    // The address taken last; empty before, while its name is looked up, or when it does not
    // resolve.
    const SocketAddress& peerAddress() const { return peer_; }
    // A request of the far end was taken in the dialog from that address. Its ACK and its
    // copies sent again come from there even when the request moved the remote target.
    void noteRequestSource(const SocketAddress& source);
    // The far end sends from that address: the resolved next hop, or where one of its
    // requests taken in the dialog came from.
    bool farEndAt(const SocketAddress& from) const;

private:
    Dialog(int did, osip_dialog_t* dialog) : did_(did), dialog_(dialog) {}
    bool requestCameFrom(const SocketAddress& from) const;

    int did_;
    osip_dialog_t* dialog_;
    std::pair<std::string, int> peerHop_;
    SocketAddress peer_;
    std::vector<SocketAddress> requestSources_;
};

}  // namespace ua
