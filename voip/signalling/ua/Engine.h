#pragma once
// The SIP stack the signalling layer drives: a libosip2 context with its transactions, the
// wrapped UDP transport, registrations, and a thread of its own that receives datagrams and
// runs transaction timers and keep-alives. The layer above builds and sends messages through
// it under its lock and takes what happened from its event queue.
//
// Threads: every public operation may be called from any thread. The stack's thread takes
// the lock for each pass; callers that build a message and then send it hold the lock across
// both (lock()/unlock() or StackLock). Events are copies, read without the lock.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "voip/signalling/ua/Config.h"
#include "voip/signalling/ua/EventQueue.h"
#include "voip/signalling/ua/KeepAliveSchedule.h"
#include "voip/signalling/ua/MessageFactory.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/Registration.h"
#include "voip/signalling/ua/StackRandom.h"
#include "voip/signalling/ua/Trace.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

// Option numbers as the signalling layer sets them.
enum class Option : int {
    UdpKeepAlive = 1,  // keep-alive period in ms; positive: one keep-alive per interval
    DontSend101 = 6,   // 1: no automatic 101 answer to an INVITE
    UseRport = 7,      // 1: ask for rport in Via
};

class Engine {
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
    // events. The engine may listen again afterwards. Not to be called under the lock.
    void quit();
    bool listening() const;
    int boundPort() const;
    int openAttempts() const;
    // Host this side puts in Via and Contact for messages to that destination host.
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
    // "host:port"). -1 when one of them does not resolve (the list is then unchanged).
    int setTrustedServers(const std::vector<std::string>& servers);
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

    // --- Registrations ------------------------------------------------------------------
    // First REGISTER of a new registration: From and To the identity, the given request URI,
    // the contact (built from the local address when empty), Expires. The new registration
    // id (> 0), or -1.
    int registrationBuildInitial(const std::string& identity, const std::string& requestUri,
                                 const std::string& contact, int expires, MessagePtr& out);
    // Next REGISTER of registration rid: same Call-ID and tags, CSeq + 1, new branch. 0 or -1.
    int registrationBuildRefresh(int rid, int expires, MessagePtr& out);
    // Sends a REGISTER of registration rid. 0 or -1.
    int registrationSend(int rid, MessagePtr request);
    // Forgets registration rid (no message is sent). 0 or -1.
    int registrationRemove(int rid);
    std::vector<int> registrationIds() const;

    // --- Keep-alive ---------------------------------------------------------------------
    // Sends one keep-alive datagram per registration that has a destination. 0, or -1
    // without a listening socket.
    int sendKeepAlives();

private:
    enum class TransactionKind { OutOfDialog, Registration, Incoming };
    struct TransactionInfo {
        TransactionKind kind = TransactionKind::OutOfDialog;
        int rid = -1;
        std::string sourceHost;
        int sourcePort = 0;
        std::string localTag;
        bool finished = false;  // its final answer or failure was reported
    };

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
    void handleIncomingMessage(const char* text, std::size_t length, const std::string& host,
                               int port);
    void runTransactions();
    void releaseKilled();
    void runKeepAliveTimer();
    bool trustedSource(const SocketAddress& from) const;

    int startClientTransaction(MessagePtr request, TransactionInfo info);
    void applyTimers(osip_transaction_t* transaction) const;
    osip_transaction_t* transaction(int tid) const;
    TransactionInfo* info(osip_transaction_t* transaction);
    Registration* registration(int rid);
    LocalEndpoint localEndpointFor(const std::string& destinationHost) const;

    void reportClientAnswer(osip_transaction_t* transaction, osip_message_t* answer);
    void reportClientFailure(osip_transaction_t* transaction);
    void reportServerRequest(osip_transaction_t* transaction, osip_message_t* request);
    EventPtr makeEvent(EventType type, osip_transaction_t* transaction,
                       const osip_message_t* response);
    int sendMessage(osip_transaction_t* transaction, osip_message_t* message, const char* host,
                    int port);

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
    std::unordered_map<osip_transaction_t*, TransactionInfo> transactionInfo_;
    std::vector<osip_transaction_t*> killed_;
    std::vector<Registration> registrations_;
    int nextRid_ = 1;
    bool dontSend101_ = false;
    bool useRport_ = true;
    std::vector<std::pair<SocketAddress, bool>> trustedServers_;  // address, port matters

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
