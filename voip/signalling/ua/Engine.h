#pragma once
// The SIP stack the signalling layer drives: a libosip2 context with its transactions, the
// wrapped UDP transport, and a thread of its own that receives datagrams and runs transaction
// timers, refreshes, 2xx retransmissions and keep-alives. Registrations, calls, subscriptions
// and publications live in classes of their own (Registrations, Calls, Subscriptions,
// Publications) that the engine drives; credentials and digests in CredentialStore and
// DigestAuthenticator; who may speak to the stack and where its messages go (the configured
// servers, dialogs' far ends, held sends and name look-ups) in RemoteParties. The layer above builds and sends messages through it under its lock
// and takes what happened from its event queue (Event.h lists the events).
//
// Threads: every public operation may be called from any thread. The stack's thread takes
// the lock for each pass; callers that build a message and then send it hold the lock across
// both (lock()/unlock() or StackLock). Events are copies, read without the lock.
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "voip/signalling/ua/Calls.h"
#include "voip/signalling/ua/Config.h"
#include "voip/signalling/ua/Credentials.h"
#include "voip/signalling/ua/DialogRequestQueue.h"
#include "voip/signalling/ua/Digest.h"
#include "voip/signalling/ua/EventQueue.h"
#include "voip/signalling/ua/KeepAliveSchedule.h"
#include "voip/signalling/ua/MessageFactory.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/Publications.h"
#include "voip/signalling/ua/Registrations.h"
#include "voip/signalling/ua/RemoteParties.h"
#include "voip/signalling/ua/StackCore.h"
#include "voip/signalling/ua/StackRandom.h"
#include "voip/signalling/ua/StrangerDatagramLog.h"
#include "voip/signalling/ua/Subscriptions.h"
#include "voip/signalling/ua/Trace.h"
#include "voip/signalling/ua/TransactionIndex.h"
#include "voip/signalling/ua/UdpTransport.h"
#include "voip/signalling/ua/UnansweredRequests.h"

namespace ua {

// Option numbers as the signalling layer sets them.
enum class Option : int {
    UdpKeepAlive = 1,  // keep-alive period in ms; positive: one keep-alive per interval
    DontSend101 = 6,   // 1: no automatic 101 answer to an INVITE
    UseRport = 7,      // 1: ask for rport in Via
};

class Engine : private StackCore {
public:
    explicit Engine(Config config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Listening --------------------------------------------------------------------
    // Opens the UDP socket on the local address and port (negative: 5060, 0: any) and starts
    // the stack's thread. 0, or -1 when no port could be bound or it already listens.
    int listen(const std::string& address, int port, int family = AF_INET);
    // Stops the thread, closes the socket, drops transactions, registrations and queued
    // events. Never waits for a name look-up: those under way are abandoned with the messages
    // that waited for them. The engine may listen again afterwards. Not to be called under
    // the lock.
    void quit();
    bool listening() const;
    int boundPort() const;
    int openAttempts() const;
    // Host this side puts in Via and Contact for messages to that destination host. Never
    // looks a name up: a host whose address the stack does not know yet (a configured
    // server's, a dialog peer's) counts as one reached by the default route.
    std::string localHostFor(const std::string& destinationHost) const;

    // --- Lock ---------------------------------------------------------------------------
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    std::recursive_mutex& mutex() { return mutex_; }

    // --- Settings -----------------------------------------------------------------------
    int setOption(Option option, int value);
    int option(Option option) const;
    int setUserAgent(std::string_view text) { return factory_.setUserAgent(text); }
    int setBrand(std::optional<std::string_view> text) { return factory_.setBrand(text); }
    int setSecondBrand(std::optional<std::string_view> text) { return factory_.setSecondBrand(text); }
    int setEmodelReport(std::string_view text) { return factory_.setEmodelReport(text); }
    MessageFactory& messages() { return factory_; }
    // Once set (non-empty), datagrams are accepted only from these hosts ("host" or
    // "host:port"); from any other address only the requests of a live dialog whose far end is
    // there (a call's, a subscription's), the answers to our requests inside a dialog sent
    // there, and copies of requests a live server transaction took from there are taken. -1 when
    // one of them is no host (the list is then unchanged).
    // A server named by a host name has one address, of the socket's family: where messages to
    // it go and whose datagrams are its. The name is looked up on the resolver's thread, never
    // here, so this may be called under any lock; it is looked up again for each REGISTER (not
    // an un-REGISTER, not a resend with credentials), which waits for the answer while every
    // other message goes to the address the server has. A name that keeps its place in the list
    // keeps its address until its new look-up answers; one that does not resolve keeps it too.
    int setTrustedServers(const std::vector<std::string>& servers);
    // The numeric address messages to that host and port go to, as far as the stack knows it
    // without a look-up (a numeric host, a configured server's, a dialog peer's). False when
    // it knows none.
    bool knownAddressOf(const std::string& host, int port, std::string& numericHost,
                        int& numericPort) const;
    // With it on, an empty list of trusted servers accepts no datagram at all (a user agent
    // with no SIP server configured takes no requests from anyone).
    void requireTrustedServers(bool required);
    void setTraceSink(TraceSink sink) { tracer_.setSink(std::move(sink)); }
    const Config& config() const { return config_; }

    // --- Events -------------------------------------------------------------------------
    // The next event, waiting at most the given time (0, 0: never waits).
    EventPtr waitEvent(int seconds, int milliseconds);

    // --- Requests outside any dialog ----------------------------------------------------
    // Builds a request (see MessageFactory::buildOutOfDialogRequest). 0 or -1.
    int buildRequest(MessagePtr& out, const std::string& method, const std::string& to,
                     const std::string& from, const std::string& route);
    int buildOptions(MessagePtr& out, const std::string& to, const std::string& from,
                     const std::string& route) {
        return buildRequest(out, "OPTIONS", to, from, route);
    }
    // Starts a client transaction for the request; its answers come back as
    // MessageProceeding/Answered/Redirected/RequestFailure/ServerFailure/GlobalFailure
    // events, no answer at all as MessageRequestFailure with timedOut. The transaction id,
    // or -1.
    int sendRequest(MessagePtr request);

    // --- Answers to received requests ---------------------------------------------------
    // Default answer to the request of server transaction tid. 0 or -1.
    int buildAnswer(int tid, int status, MessagePtr& out);
    // Sends the answer (the default one when answer is null) in transaction tid. 0 or -1.
    int sendAnswer(int tid, int status, MessagePtr answer);
    // A received request other than an initial INVITE that has no final answer 32 T1 after
    // its event was taken from waitEvent (half its sender's time-out) is answered 500 by the
    // stack, and its transaction then ends as any answered one does. An initial INVITE waits
    // for the user's answer.
    static constexpr int kUnansweredRequestT1s = 32;
    // Transactions the stack holds, client and server.
    std::size_t transactionCount() const;

    // --- Registrations ------------------------------------------------------------------
    // First REGISTER of a new registration: From and To the identity, the given request URI,
    // the contact (built from the local address when empty), Expires. The new registration
    // id (> 0), or -1.
    int registrationBuildInitial(const std::string& identity, const std::string& requestUri,
                                 const std::string& contact, int expires, MessagePtr& out);
    // Next REGISTER of registration rid: same Call-ID, tags, Route and Contact, CSeq + 1, new
    // branch, no credentials of an earlier challenge. 0 or -1.
    int registrationBuildRefresh(int rid, int expires, MessagePtr& out);
    // Sends a REGISTER of registration rid. 0 or -1.
    int registrationSend(int rid, MessagePtr request);
    // Forgets registration rid (no message is sent). 0 or -1.
    int registrationRemove(int rid);
    std::vector<int> registrationIds() const;

    // Expires the registrar granted in its last 2xx for registration rid (its Contact's
    // expires parameter, else the Expires header, else what was asked); 0 before any 2xx, -1
    // for an unknown rid.
    int registrationGrantedExpires(int rid) const;

    // --- Credentials --------------------------------------------------------------------
    // Adds credentials for a realm (empty realm: any realm). The digest is computed with
    // `userid` as the user name, `username` when userid is empty. The password never leaves
    // the stack except inside a digest. 0, or -1 for texts holding control characters.
    int addAuthenticationInfo(const std::string& username, const std::string& userid,
                              const std::string& password, const std::string& realm);
    // Forgets every credential.
    void clearAuthenticationInfo();

    // --- Default and automatic actions --------------------------------------------------
    // What the stack does with an event the layer above leaves to it:
    // - 401/407 of any request: resends the request with Authorization/Proxy-Authorization
    //   for every challenge it holds credentials for (new CSeq and branch; same Call-ID,
    //   tags and ids, so a call keeps its cid, a registration its rid; requests inside a
    //   dialog take the dialog's next CSeq). Each request gets at
    //   most kMaxAuthenticatedRetries authenticated resends in a row, so a server that
    //   always challenges cannot make the client loop;
    // - 3xx of an initial INVITE: sends the INVITE again to the first Contact of the answer,
    //   in the same call.
    // 0 when a new request went out, -1 otherwise (no credentials for the realm, retry cap
    // reached, nothing to do for that event).
    static constexpr int kMaxAuthenticatedRetries = 2;
    int defaultAction(const Event& event);
    // Sends the refreshes of registrations and outgoing subscriptions that are due (before
    // the expiry the server granted runs out). The stack's thread also runs it each pass.
    void automaticRefresh();
    // Runs the actions the stack keeps for later: a PUBLISH answered 412 (its entity tag
    // was unknown to the server) goes out again as an initial PUBLISH.
    void automaticAction();

    // --- Calls --------------------------------------------------------------------------
    // Initial INVITE: request URI and To from `to`, From with brand and tag, Route when
    // given, a Contact of this side, Subject when not empty; no body. 0 or -1.
    int callBuildInitialInvite(MessagePtr& out, const std::string& to, const std::string& from,
                               const std::string& route, const std::string& subject);
    // Sends an initial INVITE, starting a new call: its call id (cid > 0), or -1.
    int callSendInitialInvite(MessagePtr invite);
    // Answer of the given status to the INVITE or re-INVITE of server transaction tid, with
    // the dialog's To tag and, for 101 to 299, a Contact of this side; for another request
    // inside a call (INFO, NOTIFY, REFER...) a plain answer. 0 or -1.
    int callBuildAnswer(int tid, int status, MessagePtr& out);
    // Sends the answer (a default one when answer is null). A 2xx to an INVITE is sent again
    // until its ACK arrives. 0 or -1.
    int callSendAnswer(int tid, int status, MessagePtr answer);
    // ACK for the last 2xx to an INVITE in dialog did. 0 or -1.
    int callBuildAck(int did, MessagePtr& out);
    // Sends the ACK; it is sent again whenever that 2xx arrives again. 0 or -1.
    int callSendAck(int did, MessagePtr ack);
    // Request of `method` inside dialog did: INVITE (a re-INVITE), INFO, NOTIFY, REFER,
    // MESSAGE, OPTIONS, UPDATE. Next local CSeq, the dialog's route set, Contact for INVITE,
    // REFER and NOTIFY. 0 or -1.
    int callBuildRequest(int did, const std::string& method, MessagePtr& out);
    // NOTIFY inside dialog did with the given Subscription-State (the layer above adds Event
    // and body, e.g. the state of a REFER). 0 or -1.
    int callBuildNotify(int did, SubscriptionStatus state, MessagePtr& out);
    // Sends a request built by callBuildRequest/callBuildNotify in dialog did: its transaction
    // id, or -1.
    int callSendRequest(int did, MessagePtr request);
    // Our re-INVITE in dialog did that met a 491 and waits to go again does not go: the far
    // end's own exchange meanwhile made its change. 0, or -1 when none waits.
    int callDropReinviteRetry(int did);
    // Ends call cid (dialog did, -1 when unknown) as its state asks: an outgoing call without
    // a final answer is cancelled (once a provisional answer came; the CANCEL waits for one
    // otherwise), an incoming one not yet answered is declined 603, an established one gets a
    // BYE with the call-quality header. 0, or -1 when the call is unknown or already ending.
    int callTerminate(int cid, int did);
    // Call-ID and tags of call cid's dialog, this side's tag as the local one (what a
    // Replaces header names). false when the call is unknown or has no dialog yet.
    bool callDialogIds(int cid, CallDialogIds& out);
    // The Call-ID of call cid; empty when the call is unknown.
    std::string callCallId(int cid);
    // Whether the call with that Call-ID is ending and still has its end on the wire: a
    // message of it waits to be sent (the BYE, CANCEL or final answer just handed over, the
    // 200 to the peer's BYE), or a request of it waits for its final answer (the BYE, the
    // CANCEL and the INVITE it cancels). Another call's messages do not count. Taken under
    // the lock, so it never sees a pass of the stack's thread half done: once false, every
    // message of the end is in the call-flow logs.
    bool callEndOnTheWire(const std::string& callId);

    // --- Subscriptions and publication --------------------------------------------------
    // Initial SUBSCRIBE for `event` (e.g. "presence") with Expires and a Contact of this side;
    // From with brand and tag. 0 or -1.
    int subscriptionBuildInitial(MessagePtr& out, const std::string& to, const std::string& from,
                                 const std::string& route, const std::string& event,
                                 int expires);
    // Sends it, starting an outgoing subscription: its id (sid > 0), or -1. The stack
    // refreshes it before it expires.
    int subscriptionSendInitial(MessagePtr request);
    // Next SUBSCRIBE in dialog did of an outgoing subscription, with the same Event and
    // Expires (set Expires to 0 to end it). 0 or -1.
    int subscriptionBuildRefresh(int did, MessagePtr& out);
    // Sends it: its transaction id, or -1.
    int subscriptionSendRefresh(int did, MessagePtr request);
    // Forgets outgoing subscription sid (no message is sent). 0 or -1.
    int subscriptionRemove(int sid);
    // Answer to the SUBSCRIBE of server transaction tid (a 2xx establishes the incoming
    // subscription's dialog; 2xx carry Expires and a Contact of this side). 0 or -1.
    int inSubscriptionBuildAnswer(int tid, int status, MessagePtr& out);
    int inSubscriptionSendAnswer(int tid, int status, MessagePtr answer);
    // NOTIFY in dialog did of an incoming subscription: its Event, Subscription-State with the
    // time left for active and pending, reason "noresource" for terminated, a Contact of this
    // side. A subscription with no time granted (a SUBSCRIBE with Expires 0: a fetch, or an
    // unsubscribe, which the stack answers 200 itself) or none left is notified
    // "terminated;reason=timeout" whatever the state asked. 0, or -1 (also once the
    // subscription's last NOTIFY, one with state terminated, went out).
    int inSubscriptionBuildNotify(int did, SubscriptionStatus state, MessagePtr& out);
    // Sends it: its transaction id, 0 while the subscriber's name is looked up (it leaves once
    // the name is known, with the time left then; a later NOTIFY replaces it meanwhile), or -1.
    // A NOTIFY with state terminated ends the subscription once answered; so does one that
    // times out, whose subscriber's name is not found, or that is answered 404, 405, 408,
    // 410, 416, 480 to 485, 489, 501 or 604 (RFC 6665 4.2.2) (event 46).
    int inSubscriptionSendRequest(int did, MessagePtr request);
    // PUBLISH of `event` with Expires, Content-Type and body (no body: a refresh). 0 or -1.
    int buildPublish(MessagePtr& out, const std::string& to, const std::string& from,
                     const std::string& route, const std::string& event,
                     const std::string& expires, const std::string& contentType,
                     const std::string& body);
    // Sends it; the stack adds SIP-If-Match with the entity tag the server gave the last
    // PUBLISH of the same target and event. Its transaction id, or -1.
    int publish(MessagePtr request);

    // --- Local address ------------------------------------------------------------------
    // Address this host would send from to reach the internet in that family (no packet is
    // sent). 0, or -1 when the system has no route.
    int guessLocalIp(int family, std::string& out) const;

    // --- Keep-alive ---------------------------------------------------------------------
    // Sends one keep-alive datagram per registration that has a destination. 0, or -1
    // without a listening socket.
    int sendKeepAlives();

private:
    // --- StackCore, for the parts of the stack (called under the lock) ---
    MessageFactory& factory() override { return factory_; }
    StackRandom& random() override { return random_; }
    const Tracer& tracer() const override { return tracer_; }
    Clock::time_point now() const override {
        return config_.clock ? config_.clock() : Clock::now();
    }
    int t1Ms() const override { return std::max(config_.t1Ms, 1); }
    LocalEndpoint localEndpoint(const std::string& destinationHost) const override;
    std::string contactFor(const std::string& identity,
                           const std::string& destinationHost) const override;
    int startTransaction(MessagePtr request, const TransactionOwner& owner) override;
    void dropWaitingRequests(const std::string& callId, const std::string& localTag,
                             const std::string& remoteTag) override;
    int answerInTransaction(int tid, MessagePtr answer) override;
    int sendStateless(const osip_message_t* message, const std::string& host, int port) override;
    TransactionOwner* owner(int tid) override;
    const osip_message_t* transactionRequest(int tid) override;
    EventPtr makeEvent(EventType type, int tid, const osip_message_t* response) override;
    void raise(EventPtr event) override {
        events_.push(std::move(event));
        if (config_.eventQueued) config_.eventQueued();
    }
    int nextDialogId() override { return nextDid_++; }
    int addressFamily() const override { return transport_.family(); }
    void lookUpName(const std::string& host) override;

    static Engine* from(osip_transaction_t* transaction);
    static void onMessage(int type, osip_transaction_t* transaction, osip_message_t* message);
    static void onKill(int type, osip_transaction_t* transaction);
    static void onTransportError(int type, osip_transaction_t* transaction, int error);
    static int onSend(osip_transaction_t* transaction, osip_message_t* message, char* host,
                      int port, int socket);

    void installCallbacks();
    void threadMain();
    void pass();
    int nextWaitMs();
    void wakeUp();
    void drainWakeUps();
    void receiveOne();
    void receiveFromElsewhere(std::vector<std::uint8_t>& buffer, std::size_t length,
                              const SocketAddress& from);
    // A request of a live dialog from its far end whose method the stack does not know, or
    // that requires an extension it does not support, is answered 501 or 420 as the
    // configured server's is. False when the text is no such request.
    bool refusedRequestOfPeer(const char* text, std::size_t length, const SocketAddress& from);
    // A request from a live call's far end with the call's Call-ID but tags not its dialog's
    // is answered 481. False when it is no such request (then it is a stranger's).
    bool refusedMistaggedRequestOfPeer(const osip_message_t* request,
                                     const std::vector<std::uint8_t>& buffer, std::size_t length,
                                     const SocketAddress& from);
    // Numeric host and port of a datagram's sender, with their trace lines.
    std::pair<std::string, int> sourceText(const SocketAddress& from);
    // The received text checked and parsed; null when it fails either (nothing answered).
    static osip_event_t* parseReceived(const char* text, std::size_t length);
    void handleIncomingMessage(const char* text, std::size_t length, const std::string& host,
                               int port, const SocketAddress& from);
    // Hands a parsed message to its transaction, or to a new server transaction.
    void takeReceived(osip_event_t* event, const std::string& host, int port,
                      const SocketAddress& from);
    // The message's entry in the shared call-flow log and in its call's own record.
    void recordInFlowLogs(const osip_message_t* message, const std::string& entry, bool received);
    // Answers a request the checks refused, outside any transaction; a retransmission of it
    // gets the same answer again.
    void sendRefusal(std::string_view request, int status, const std::string& reason,
                     const std::string& host, int port);
    // Hands a received message to its transaction: 0, or OSIP_NOTFOUND.
    int addToTransaction(osip_event_t* event);
    void runTransactions();
    void releaseKilled();
    void runKeepAliveTimer();
    void runStackTimers();
    // The requests whose events the layer above took start their wait for its answer.
    void waitAnswersOfTakenRequests();
    // Answers 500 the requests whose wait for an answer from above ran out.
    void answerUnanswered(Clock::time_point now);
    void logStranger(const SocketAddress& from);
    void logStrangersSummary();

    void applyTimers(osip_transaction_t* transaction) const;
    // Starts again from now the timers the transaction runs from its creation (a request that
    // waited for its turn in its dialog leaves with all its time before it).
    static void restartTimers(osip_transaction_t* transaction);
    // Hands the request to its transaction to be sent. False when it could not be.
    bool emitRequest(osip_transaction_t* transaction, MessagePtr request);
    // At the stop: each request still waiting for its turn is sent once.
    void sendWaitingRequestsAtTheStop();
    // Lines held longer than dialogLineHold() by their request in flight: the next one leaves.
    void sendOverdueInDialogs();
    // A waiting request's turn came: sent (true), or its transaction failed.
    bool emitTurn(DialogRequestQueue::Turn& turn);
    Clock::duration dialogLineHold() const;
    // Transaction tid has its final answer or has ended: the request of ours that waited for
    // it in its dialog leaves.
    void sendNextInDialog(int tid);
    osip_transaction_t* transaction(int tid) const;
    TransactionOwner* info(osip_transaction_t* transaction);

    void reportClientAnswer(osip_transaction_t* transaction, osip_message_t* answer);
    void handClientAnswer(int tid, const TransactionOwner& owner, osip_message_t* answer);
    void reportClientFailure(osip_transaction_t* transaction);
    void handClientFailure(int tid, const TransactionOwner& owner);
    // A transport error on the transaction: traced, and a client transaction's failure reported.
    void reportTransportError(osip_transaction_t* transaction, int error);
    void reportServerRequest(osip_transaction_t* transaction, osip_message_t* request);
    void answerStatus(int tid, const osip_message_t* request, int status);
    int sendMessage(osip_transaction_t* transaction, osip_message_t* message, const char* host,
                    int port);
    // Sends the message to an address: 0, or -1 on a send error.
    int deliver(osip_transaction_t* transaction, const osip_message_t* message,
                const std::string& host, int port, const SocketAddress& destination);
    // Sends the messages whose host names were looked up (or fails their transactions when
    // the name does not resolve).
    void takeLookUps();
    // Gives up the held sends and look-ups nothing waits for any more.
    void forgetUnwantedLookUps();
    void releaseHeld(RemoteParties::AnsweredSend& answered);
    // A REGISTER held for its server's first look-up, which found nothing, fails saying so.
    void reportServerNameNotFound(osip_transaction_t* transaction,
                                  const RemoteParties::HeldSend& held);
    // The message is a REGISTER whose server name is to be looked up again beside it (true
    // once per transaction).
    bool asksServerNameAgain(osip_transaction_t* transaction, const osip_message_t* message,
                             const std::string& host);
    // Ends a transaction whose message could not be sent, as a send error does.
    void failTransaction(osip_transaction_t* transaction);
    // Marks the transaction ended; it is freed after the pass.
    void endTransaction(osip_transaction_t* transaction);
    // Authenticated resends in a row of one request (Call-ID and method).
    static std::string authentication_key(const osip_message_t* request);
    void noteAnswerForRetries(const osip_message_t* request, const osip_message_t* answer);

    Config config_;
    Tracer tracer_;
    StackRandom random_;
    MessageFactory factory_;
    UdpTransport transport_;
    EventQueue events_;
    KeepAliveSchedule keepAlive_;

    mutable std::recursive_mutex mutex_;
    osip_t* osip_ = nullptr;
    std::unordered_map<int, osip_transaction_t*> transactions_;
    std::unordered_map<osip_transaction_t*, TransactionOwner> transactionInfo_;
    std::vector<osip_transaction_t*> killed_;
    TransactionIndex index_;
    DialogRequestQueue dialogRequests_;
    UnansweredRequests unanswered_;
    // When waitEvent handed over an event of a transaction, and which (its own lock: the
    // layer above takes events without the stack lock).
    std::mutex takenMutex_;
    std::vector<std::pair<Clock::time_point, int>> takenEvents_;
    CredentialStore credentials_;
    DigestAuthenticator digest_;
    std::unordered_map<std::string, int> authenticatedRetries_;
    Registrations registrations_;
    Calls calls_;
    Subscriptions subscriptions_;
    Publications publications_;
    int nextDid_ = 1;
    bool dontSend101_ = false;
    bool useRport_ = true;
    StrangerDatagramLog strangers_;
    // One datagram at a time, of any size UDP carries, so allocated once.
    std::vector<std::uint8_t> receiveBuffer_;
    std::deque<std::pair<std::string, std::string>> refusals_;  // transaction key, answer
    // Who may speak to us and where messages go; its look-ups wake the stack's thread.
    RemoteParties parties_;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> listening_{false};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

// Holds the stack lock for a scope.
class StackLock {
public:
    explicit StackLock(Engine& engine) : guard_(engine.mutex()) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

} // namespace ua
