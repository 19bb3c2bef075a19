/*
 * Runs the SIP user agent on libosip2. A stack thread loops over pass(): it selects on the UDP
 * socket and a wake pipe, parses and checks each datagram, and feeds it to a transaction or
 * creates a server transaction for it. Then it runs osip's state machines and timers, the call,
 * registration and subscription timers, and the keep-alives. Callers on other threads take
 * StackLock and go through the registration, call, subscription and publication managers, which
 * start client transactions through startTransaction. There each request is admitted to its
 * dialog's line before it leaves. osip reports back through the static callbacks. Transactions
 * live in transactions_ (by tid) and transactionInfo_ (by pointer, with their owner) until
 * releaseKilled frees them.
 */
#include "voip/signalling/ua/Engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <strings.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/CallFlowRecords.h"
#include "voip/signalling/ua/FlowLog.h"
#include "voip/signalling/ua/FlowLogEntries.h"
#include "voip/signalling/ua/KeepAliveDatagram.h"
#include "voip/signalling/ua/ReceivedMessageCheck.h"
#include "voip/signalling/ua/SentHeaderCheck.h"
#include "voip/signalling/ua/SipDatagram.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace ua {

namespace {

constexpr int kNoTimerSeconds = 10;  // farther timers than this: the pass waits the idle wait
// Added to osip's next timeout so the pass wakes just after a timer is due, not just before it.
constexpr int kTimerSlackMs = 10;
// authenticatedRetries_ is emptied as a whole once it holds more than this many keys.
constexpr std::size_t kRetryMemory = 256;
// A pass reads at most this many datagrams, so timers and queued sends still run when traffic
// keeps coming.
constexpr int kDatagramsPerPass = 32;
// refusals_ keeps the answers of this many refused requests; the oldest one is dropped first.
constexpr std::size_t kRefusalMemory = 32;

bool is_wildcard(const std::string& address) {
    // Empty, any IPv4 address and any IPv6 address all mean unbound to one address. localHostFor
    // then asks the system which address it would use.
    return address.empty() || address == "0.0.0.0" || address == "::";
}

bool method_is(const osip_message_t* message, const char* method) {
    return message != nullptr && message->sip_method != nullptr &&
           strcasecmp(message->sip_method, method) == 0;
}

// Every request sent carries Max-Forwards (RFC 3261 8.1.1.6); the transaction layer makes the
// ACK of a non-2xx answer without one.
void carry_max_forwards(osip_message_t* message) {
    osip_header_t* present = nullptr;
    // A negative return means the request has no Max-Forwards. Answers are never touched.
    if (MSG_IS_REQUEST(message) && osip_message_get_max_forwards(message, 0, &present) < 0)
        osip_message_set_max_forwards(message, "70");
}

// Maps a status range to its event. Examples: 183 gives Proceeding, 302 Redirected, 486
// RequestFailure, 503 ServerFailure, and 603 or above GlobalFailure.
EventType message_event(int status) {
    if (status < 200) return EventMessageProceeding;
    if (status < 300) return EventMessageAnswered;
    if (status < 400) return EventMessageRedirected;
    if (status < 500) return EventMessageRequestFailure;
    if (status < 600) return EventMessageServerFailure;
    return EventMessageGlobalFailure;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

Engine::Engine(Config config)
    : config_(config),
      random_(config.randomSeed),
      factory_(random_),
      transport_(tracer_, [this] { return random_.next32(); }),
      keepAlive_(std::chrono::milliseconds(config.keepAliveIntervalMs)),
      digest_(random_),
      registrations_(*this),
      calls_(*this),
      subscriptions_(*this),
      publications_(*this),
      receiveBuffer_(wire::kReceiveBufferSize + 1, 0),
      parties_(tracer_, transport_, calls_, subscriptions_, transactions_, transactionInfo_, index_,
               [this] { wakeUp(); }) {
    osip_library_prepare();
    // When osip cannot start, osip_ stays null, and listen then refuses with -1.
    if (osip_init(&osip_) != OSIP_SUCCESS) osip_ = nullptr;
    if (osip_ != nullptr) {
        // The application context lets the static callbacks find this engine again through
        // Engine::from.
        osip_set_application_context(osip_, this);
        installCallbacks();
    }
    int pipeEnds[2];
    // The wake pipe is non-blocking: wakeUp never blocks on a full pipe, and drainWakeUps reads
    // until it is empty. If the pipe cannot be made, listen refuses.
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = pipeEnds[0];
        wakeWrite_ = pipeEnds[1];
    }
}

Engine::~Engine() {
    // quit stops and joins the thread and frees every transaction before osip itself is released.
    quit();
    if (osip_ != nullptr) osip_release(osip_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void Engine::installCallbacks() {
    osip_set_cb_send_message(osip_, &Engine::onSend);
    // One handler serves every message callback type; onMessage tells them apart by type.
    for (int type = 0; type < OSIP_MESSAGE_CALLBACK_COUNT; ++type) {
        osip_set_message_callback(osip_, type, &Engine::onMessage);
    }
    for (int type = 0; type < OSIP_KILL_CALLBACK_COUNT; ++type) {
        osip_set_kill_transaction_callback(osip_, type, &Engine::onKill);
    }
    for (int type = 0; type < OSIP_TRANSPORT_ERROR_CALLBACK_COUNT; ++type) {
        osip_set_transport_error_callback(osip_, type, &Engine::onTransportError);
    }
}

// ---------------------------------------------------------------------------------------
// Listening and the stack's thread

int Engine::listen(const std::string& address, int port, int family) {
    // Without osip or the wake pipe, the stack thread could not run.
    if (osip_ == nullptr || wakeRead_ < 0) return -1;
    {
        StackLock guard(*this);
        // A second listen without quit is refused.
        if (listening_) return -1;
        transport_.configure(address, port, family);
        if (transport_.open() != 0) return -1;
        keepAlive_.restart();
        listening_ = true;
    }
    stopping_ = false;
    // The thread starts only after the transport is open and listening_ is set.
    thread_ = std::thread([this] { threadMain(); });
    return 0;
}

void Engine::quit() {
    // stopping_ is set first and then the pipe is written, so select returns at once and pass
    // returns before touching the stack.
    stopping_ = true;
    wakeUp();
    // Everything below runs after the thread has ended, so no pass runs while the state is torn
    // down.
    if (thread_.joinable()) thread_.join();
    StackLock guard(*this);
    // This must come before the transport closes and listening_ is cleared, since sending needs
    // both.
    sendWaitingRequestsAtTheStop();
    // Never waits: a look-up under way is left to end on its own thread.
    parties_.abandonLookUps();
    listening_ = false;
    transport_.close();
    // Transactions are freed directly: their owners hear nothing, and no kill callback runs for
    // them.
    for (auto& [tid, transaction] : transactions_) osip_transaction_free(transaction);
    transactions_.clear();
    transactionInfo_.clear();
    index_.clear();
    dialogRequests_.clear();
    unanswered_.clear();
    {
        std::lock_guard<std::mutex> takenGuard(takenMutex_);
        takenEvents_.clear();
    }
    killed_.clear();
    registrations_.clear();
    calls_.clear();
    subscriptions_.clear();
    publications_.clear();
    authenticatedRetries_.clear();
    refusals_.clear();
    keepAlive_.restart();
    events_.clear();
}

// A request still waiting for its turn (a hang-up's BYE behind a NOTIFY the far end never
// answered) is sent once now: no answer will be waited for any more, and a far end that never
// hears our BYE keeps the call up, and counting, until its own time-out.
void Engine::sendWaitingRequestsAtTheStop() {
    // Without an open transport nothing could be sent.
    if (!listening_) return;
    bool sent = false;
    for (DialogRequestQueue::Turn& turn : dialogRequests_.releaseWaiting()) {
        osip_transaction_t* waiting = transaction(turn.tid);
        // sent is or-ed after the call, so every waiting request is emitted even after one has
        // succeeded.
        if (waiting != nullptr) sent = emitRequest(waiting, std::move(turn.request)) || sent;
    }
    // One run of the state machines turns the queued events into datagrams before the transport
    // closes.
    if (sent) runTransactions();
}

bool Engine::listening() const { return listening_; }

int Engine::boundPort() const {
    // The lock needs a non-const engine, even for reading.
    StackLock guard(const_cast<Engine&>(*this));
    return transport_.boundPort();
}

int Engine::openAttempts() const {
    StackLock guard(const_cast<Engine&>(*this));
    return transport_.openAttempts();
}

void Engine::threadMain() {
    while (!stopping_) pass();
}

int Engine::nextWaitMs() {
    timeval lower{};
    {
        StackLock guard(*this);
        // osip's time until its nearest transaction timer.
        osip_timers_gettimeout(osip_, &lower);
    }
    int waitMs;
    // When no osip timer falls within 10 s, the pass waits the configured idle wait instead.
    if (lower.tv_sec > kNoTimerSeconds) {
        waitMs = config_.idleWaitMs;
    } else {
        // Example: a timeout of 1 s and 250000 µs gives 1250 + 10 = 1260 ms.
        waitMs = static_cast<int>(lower.tv_sec * 1000 + lower.tv_usec / 1000) + kTimerSlackMs;
    }
    {
        // Refreshes and 2xx retransmissions are not osip timers: wake for them too.
        StackLock guard(*this);
        const auto now = this->now();
        // If a call's own timer falls within the wait, the pass wakes at least every T1 to serve
        // it.
        if (calls_.timerWithin(now, std::chrono::milliseconds(waitMs))) {
            waitMs = std::min(waitMs, t1Ms());
        }
        if (const auto due = dialogRequests_.nextDue(dialogLineHold())) {
            // Rounded up so the pass wakes at or after the deadline rather than 1 ms before it. A
            // deadline already past gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
            waitMs = std::min(waitMs, static_cast<int>(std::max<long long>(left.count(), 0)));
        }
        if (const auto due = unanswered_.nextDue()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
            waitMs = std::min(waitMs, static_cast<int>(std::max<long long>(left.count(), 0)));
        }
        if (registrations_.refreshWithin(now, std::chrono::milliseconds(waitMs)) ||
            subscriptions_.refreshWithin(now, std::chrono::milliseconds(waitMs))) {
            // A registration or subscription refresh due within the wait shortens it to
            // refreshWaitMs.
            waitMs = std::min(waitMs, config_.refreshWaitMs);
        }
    }
    // Shortened idle waits (tests) cap every wait, so keep-alives stay near their time.
    if (config_.idleWaitMs < Config::kDefaultIdleWaitMs) waitMs = std::min(waitMs, config_.idleWaitMs);
    // A negative wait is never handed to select.
    return std::max(waitMs, 0);
}

void Engine::pass() {
    const int waitMs = nextWaitMs();
    int socket;
    {
        StackLock guard(*this);
        // The socket is read under the lock, but select runs without it, so callers on other
        // threads are not blocked during the wait.
        socket = transport_.socket();
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(wakeRead_, &readable);
    int highest = wakeRead_;
    if (socket >= 0) {
        FD_SET(socket, &readable);
        highest = std::max(highest, socket);
    }
    // Example: 1260 ms becomes 1 s and 260000 µs.
    timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
    const int ready = ::select(highest + 1, &readable, nullptr, nullptr, &timeout);
    // After quit, the pass returns without touching anything.
    if (stopping_) return;
    // Draining keeps the next select from returning at once for wake-ups already seen.
    if (ready > 0 && FD_ISSET(wakeRead_, &readable)) drainWakeUps();
    {
        StackLock guard(*this);
        if (ready > 0 && socket >= 0 && FD_ISSET(socket, &readable)) {
            // Datagrams that came together are handled in one pass: the transaction lists
            // are walked once for all of them.
            int handled = 0;
            do {
                receiveOne();
            } while (++handled < kDatagramsPerPass && transport_.readable());
        }
        // The order matters. Answered look-ups release held sends first. Overdue dialog turns are
        // queued next. The state machines then send both in this same pass. Then the stack timers
        // run, and failed look-ups fail their transactions.
        takeLookUps();
        sendOverdueInDialogs();
        runTransactions();
        runStackTimers();
        forgetUnwantedLookUps();
        logStrangersSummary();
    }
    // Runs outside this lock; runKeepAliveTimer takes the lock itself and sends after releasing
    // it.
    runKeepAliveTimer();
}

void Engine::wakeUp() {
    // Without a pipe the thread only wakes at the end of its wait.
    if (wakeWrite_ < 0) return;
    const char byte = 1;
    // The result is ignored: when the pipe is full, select already sees it readable.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
}

void Engine::drainWakeUps() {
    char bytes[64];
    // Reads until the non-blocking pipe is empty.
    while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
    }
}

void Engine::runTransactions() {
    // The timer walks cost a pass through every transaction: only when one is due.
    timeval lower{};
    osip_timers_gettimeout(osip_, &lower);
    // The four timer walks run only when an osip timer is due within about 1 ms or already past.
    // Otherwise the pass skips them.
    if (lower.tv_sec <= 0 && lower.tv_usec <= 1000) {
        osip_timers_ict_execute(osip_);
        osip_timers_ist_execute(osip_);
        osip_timers_nict_execute(osip_);
        osip_timers_nist_execute(osip_);
    }
    // The state machines run on every pass, so events just added (received datagrams, requests,
    // answers) are handled now.
    osip_ict_execute(osip_);
    osip_ist_execute(osip_);
    osip_nict_execute(osip_);
    osip_nist_execute(osip_);
    osip_retransmissions_execute(osip_);
    // Transactions that the callbacks reported killed are freed only here, after the walks that
    // reported them.
    releaseKilled();
}

void Engine::runKeepAliveTimer() {
    std::optional<KeepAliveSchedule::Milliseconds> late;
    {
        StackLock guard(*this);
        // pass gives how late the keep-alive is when one is due, or nothing otherwise.
        late = keepAlive_.pass(std::chrono::steady_clock::now());
    }
    if (!late) return;
    // The lateness is traced in seconds, for example 20000 ms as 20.
    tracer_.tracef(TraceInfo2, "keep alive: %i\n", static_cast<int>(late->count() / 1000));
    sendKeepAlives();
}

// ---------------------------------------------------------------------------------------
// Receiving

void Engine::logStranger(const SocketAddress& from) {
    std::string host;
    int port = from.port();
    from.numeric(host, port);
    // Each line that strangers_ returns for this source is traced as a warning.
    for (const std::string& line : strangers_.dropped(host + ":" + std::to_string(port), now()))
        tracer_.tracef(TraceWarning, "%s\n", line.c_str());
}

void Engine::logStrangersSummary() {
    if (auto line = strangers_.summaryDue(now())) tracer_.tracef(TraceWarning, "%s\n", line->c_str());
}

void Engine::receiveOne() {
    // The buffer has one byte more than the largest datagram, so a terminator always fits after
    // it.
    std::vector<std::uint8_t>& buffer = receiveBuffer_;
    std::size_t length = 0;
    SocketAddress from;
    if (transport_.read(buffer, length, from) != UdpTransport::ReadResult::Datagram) return;
    // Sources that are not configured servers take a stricter path.
    if (!parties_.configuredSource(from)) {
        receiveFromElsewhere(buffer, length, from);
        return;
    }
    // Datagrams shorter than the minimum SIP size are traced and ignored.
    if (length < wire::kMinSipDatagram) {
        tracer_.trace(TraceInfo1, "Dummy SIP message received\n");
        return;
    }
    const SipUnwrapVerdict verdict = sip_datagram_unwrap(buffer.data(), length);
    // The text is terminated for the parsers and traces; the extra byte of the buffer makes room
    // for it.
    buffer[length] = 0;
    if (verdict == SipUnwrapNotDeciphered) {
        // Undeciphered bytes are no SIP text; the parser would only reject them.
        tracer_.tracef(TraceWarning, "Datagram of %zu bytes not deciphered, ignored\n", length);
        return;
    }
    // The numeric source is used to fix the top Via and as the destination of any answer.
    const auto [host, port] = sourceText(from);
    handleIncomingMessage(reinterpret_cast<const char*>(buffer.data()), length, host, port, from);
}

void Engine::receiveFromElsewhere(std::vector<std::uint8_t>& buffer, std::size_t length,
                                  const SocketAddress& from) {
    // Not a configured server: only what belongs to a live dialog with that peer is taken,
    // or an answer to one of our requests inside a dialog sent there. A stranger's datagram,
    // whatever its size or form, gets no line of its own and no answer.
    osip_event_t* event = nullptr;
    // Only an expected peer's datagram, long enough and deciphered, is parsed at all.
    if (parties_.expectedPeer(from) && length >= wire::kMinSipDatagram &&
        sip_datagram_unwrap(buffer.data(), length) != SipUnwrapNotDeciphered) {
        buffer[length] = 0;
        const char* text = reinterpret_cast<const char*>(buffer.data());
        event = parseReceived(text, length);
        // A request that failed parsing only for its method or a required extension, and that
        // belongs to the peer's dialog, is answered by its refusal and goes no further.
        if (event == nullptr && refusedRequestOfPeer(text, length, from)) return;
    }
    // A message that parsed but does not belong to that peer's dialogs may still earn a 481 for a
    // mistagged request of a live call. Otherwise it is logged as a stranger's.
    if (event == nullptr || !parties_.takenFromPeer(event->sip, from)) {
        const bool refused =
            event != nullptr && refusedMistaggedRequestOfPeer(event->sip, buffer, length, from);
        // The event is freed on every path except takeReceived, which hands it on.
        if (event != nullptr) osip_event_free(event);
        if (!refused) logStranger(from);
        return;
    }
    const auto [host, port] = sourceText(from);
    tracer_.tracef(TraceInfo1, "Received message [%s:%i]:\n%.*s\n", host.c_str(), port,
                   static_cast<int>(length), reinterpret_cast<const char*>(buffer.data()));
    takeReceived(event, host, port, from);
}

bool Engine::refusedMistaggedRequestOfPeer(const osip_message_t* request,
                                         const std::vector<std::uint8_t>& buffer,
                                         std::size_t length, const SocketAddress& from) {
    // The far end of a live call sends a request with the call's Call-ID but a To or From
    // tag not the dialog's: RFC 3261 12.2.2 answers it 481, as the server's is, so that the
    // far end does not send it again and again. The answer changes nothing here. Requests of
    // other dialogs, or after the call ended, stay a stranger's (no answer).
    if (!parties_.mistaggedByLivePeer(request, from)) return false;
    const auto [host, port] = sourceText(from);
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), length);
    tracer_.tracef(TraceInfo1, "Received message [%s:%i]:\n%.*s\n", host.c_str(), port,
                   static_cast<int>(length), text.data());
    sendRefusal(text, 481, "Call/Transaction Does Not Exist", host, port);
    return true;
}

bool Engine::refusedRequestOfPeer(const char* text, std::size_t length, const SocketAddress& from) {
    // Only refusals with 501 (method) or 420 (extension) are answered here. Any other refusal from
    // such a source stays unanswered.
    const MessageCheck check = check_received_message(std::string_view(text, length));
    if (check.action != MessageCheck::Action::Refuse ||
        (check.status != 501 && check.status != 420)) {
        return false;
    }
    // Refused for its method or an extension it requires, the rest of the request reads: the
    // parser takes any method, so whose dialog it belongs to is known.
    osip_event_t* event = osip_parse(text, length);
    // The peer's request is matched on the reparsed headers; the refusal is sent only when it
    // belongs to that peer.
    const bool taken = event != nullptr && event->sip != nullptr &&
                       parties_.takenFromPeer(event->sip, from);
    if (event != nullptr) osip_event_free(event);
    if (!taken) return false;
    const auto [host, port] = sourceText(from);
    tracer_.tracef(TraceInfo1, "Received message [%s:%i]:\n%.*s\n", host.c_str(), port,
                   static_cast<int>(length), text);
    sendRefusal(std::string_view(text, length), check.status, check.reason, host, port);
    return true;
}

std::pair<std::string, int> Engine::sourceText(const SocketAddress& from) {
    std::string host;
    int port = from.port();
    if (!from.numeric(host, port)) {
        tracer_.tracef(TraceError, "Message received from: NULL:%i getnameinfo failure\n", port);
        host = "127.0.0.1";
    }
    tracer_.tracef(TraceInfo1, "Message received from: %s:%i\n", host.c_str(), port);
    return {host, port};
}

osip_event_t* Engine::parseReceived(const char* text, std::size_t length) {
    const MessageCheck check = check_received_message(std::string_view(text, length));
    // Dropped and refused messages both give null, which the caller treats as not parsed.
    if (check.action != MessageCheck::Action::Accept) return nullptr;
    // Only the length that the check accepted is parsed, which can be shorter than the datagram.
    osip_event_t* event = osip_parse(text, check.length);
    // An event without a message is freed, so null is the only failure the caller sees.
    if (event != nullptr && event->sip == nullptr) {
        osip_event_free(event);
        return nullptr;
    }
    return event;
}

void Engine::handleIncomingMessage(const char* text, std::size_t length, const std::string& host,
                                   int port, const SocketAddress& from) {
    tracer_.tracef(TraceInfo1, "Received message [%s:%i]:\n%.*s\n", host.c_str(), port,
                   static_cast<int>(length), text);
    const MessageCheck check = check_received_message(std::string_view(text, length));
    // A configured source's message is dropped, refused with the check's status and reason, or
    // parsed.
    if (check.action == MessageCheck::Action::Drop) {
        tracer_.tracef(TraceWarning, "Message dropped: %s\n", check.reason.c_str());
        return;
    }
    if (check.action == MessageCheck::Action::Refuse) {
        sendRefusal(std::string_view(text, length), check.status, check.reason, host, port);
        return;
    }
    osip_event_t* event = osip_parse(text, check.length);
    if (event == nullptr || event->sip == nullptr) {
        if (event != nullptr) osip_event_free(event);
        // Only a message that the check found answerable gets a 400 when it fails to parse; other
        // messages are only traced.
        if (check.answerable) {
            sendRefusal(std::string_view(text, length), 400, "Malformed Message", host, port);
        } else {
            tracer_.trace(TraceError, "could not parse message\n");
        }
        return;
    }
    takeReceived(event, host, port, from);
}

void Engine::takeReceived(osip_event_t* event, const std::string& host, int port,
                          const SocketAddress& from) {
    osip_message_t* message = event->sip;
    if (tracer_.enabled()) tracer_.trace(TraceCallFlow, flow_trace_received(message));
    // Every received message is traced and recorded before it is routed, including those that
    // match no transaction.
    recordInFlowLogs(message, flow_entry_received(message), /*received=*/true);

    if (MSG_IS_RESPONSE(message)) {
        // Answers join only existing transactions. One that matches none is offered to the calls
        // as a possible 2xx sent again, and then freed.
        if (addToTransaction(event) != OSIP_SUCCESS) {
            // A 2xx to an INVITE comes again until it is acknowledged, also after its
            // transaction ended.
            calls_.onStrayAnswer(message);
            osip_event_free(event);
        }
        return;
    }

    // The top Via gets the real source before matching, so answers go back to where the request
    // came from.
    osip_message_fix_last_via_header(message, host.c_str(), port);
    // A request sent again joins its transaction and is handled there.
    if (addToTransaction(event) == OSIP_SUCCESS) return;
    // An ACK that matches no transaction is the ACK of a 2xx, which has no transaction of its own;
    // the calls take it.
    if (MSG_IS_ACK(message)) {
        calls_.onAck(message);
        osip_event_free(event);
        return;
    }
    // A new request gets a server transaction. Its owner records the source, the index learns it
    // for later matching, and its event is handled at the next run of the state machines, which
    // calls reportServerRequest.
    osip_transaction_t* transaction = osip_create_transaction(osip_, event);
    if (transaction == nullptr) {
        tracer_.trace(TraceError, "Could not create a transaction for the request\n");
        osip_event_free(event);
        return;
    }
    applyTimers(transaction);
    TransactionOwner incoming;
    incoming.kind = TransactionOwner::Kind::Incoming;
    incoming.sourceHost = host;
    incoming.sourcePort = port;
    incoming.source = from;
    transactions_[transaction->transactionid] = transaction;
    transactionInfo_[transaction] = incoming;
    index_.addServer(transaction, message);
    osip_transaction_add_event(transaction, event);
}

void Engine::recordInFlowLogs(const osip_message_t* message, const std::string& entry,
                              bool received) {
    // Only requests with method INVITE start the logs.
    const bool invite = MSG_IS_REQUEST(message) && MSG_IS_INVITE(message);
    // The shared log starts again with every INVITE that comes in; each call's own record
    // starts with its first INVITE, whichever side sent it.
    if (invite && received) flow_log_reset();
    flow_log_append(entry);
    const std::string callId = call_id_of(message);
    CallFlowRecords& records = CallFlowRecords::shared();
    // A call still going on keeps its record, however many calls begin meanwhile.
    if (invite)
        records.begin(callId, [this](const std::string& id) { return calls_.holds(id); });
    records.append(callId, entry);
}

void Engine::sendRefusal(std::string_view request, int status, const std::string& reason,
                         const std::string& host, int port) {
    // A request seen again gets the very same answer, with the same To tag, as the first time.
    const std::string key = refusal_key(request);
    const auto earlier = std::find_if(refusals_.begin(), refusals_.end(),
                                      [&](const auto& refusal) { return refusal.first == key; });
    std::string answer;
    if (earlier != refusals_.end()) {
        answer = earlier->second;
    } else {
        answer = refusal_answer(request, status, reason, factory_.newTag());
        refusals_.emplace_back(key, answer);
        // At most kRefusalMemory answers are kept; the oldest one goes first.
        if (refusals_.size() > kRefusalMemory) refusals_.pop_front();
    }
    tracer_.tracef(TraceWarning, "Request refused with %i %s\n", status, reason.c_str());
    SocketAddress destination;
    // The host is taken only as numeric text, so a refusal never waits on a look-up. A host that
    // is not numeric is traced as a send failure.
    if (!numeric_address(host, port, transport_.family(), destination) ||
        transport_.sendWrapped(answer, destination) != 0) {
        tracer_.tracef(TraceError, "Message sent: (to dest=%s:%i) failure\n", host.c_str(), port);
    }
}

int Engine::addToTransaction(osip_event_t* event) {
    // Messages the index cannot hold are matched by osip's own search over its lists.
    if (!TransactionIndex::indexable(event->sip)) {
        return osip_find_transaction_and_add_event(osip_, event);
    }
    osip_transaction_t* match = index_.find(event->sip);
    if (match == nullptr) return OSIP_NOTFOUND;
    // The event is tagged with the matched transaction's id before it is added.
    event->transactionid = match->transactionid;
    return osip_transaction_add_event(match, event);
}

// ---------------------------------------------------------------------------------------
// osip callbacks (stack's thread, under the lock)

Engine* Engine::from(osip_transaction_t* transaction) {
    // The transaction's config points to the osip_t whose context is this engine.
    if (transaction == nullptr || transaction->config == nullptr) return nullptr;
    return static_cast<Engine*>(
        osip_get_application_context(static_cast<osip_t*>(transaction->config)));
}

void Engine::onMessage(int type, osip_transaction_t* transaction, osip_message_t* message) {
    Engine* engine = from(transaction);
    if (engine == nullptr) return;
    switch (type) {
    case OSIP_ICT_STATUS_2XX_RECEIVED_AGAIN:
        // The same 2xx again (its ACK was lost), or the 2xx of another branch.
        engine->calls_.onStrayAnswer(message);
        break;
    case OSIP_ICT_STATUS_1XX_RECEIVED:
    case OSIP_ICT_STATUS_2XX_RECEIVED:
    case OSIP_ICT_STATUS_3XX_RECEIVED:
    case OSIP_ICT_STATUS_4XX_RECEIVED:
    case OSIP_ICT_STATUS_5XX_RECEIVED:
    case OSIP_ICT_STATUS_6XX_RECEIVED:
    case OSIP_NICT_STATUS_1XX_RECEIVED:
    case OSIP_NICT_STATUS_2XX_RECEIVED:
    case OSIP_NICT_STATUS_3XX_RECEIVED:
    case OSIP_NICT_STATUS_4XX_RECEIVED:
    case OSIP_NICT_STATUS_5XX_RECEIVED:
    case OSIP_NICT_STATUS_6XX_RECEIVED:
        // Provisional and final answers are both reported; reportClientAnswer treats finals once.
        engine->reportClientAnswer(transaction, message);
        break;
    case OSIP_NICT_STATUS_TIMEOUT:
    case OSIP_ICT_STATUS_TIMEOUT:
        // A timeout counts as the request's failure, like a transport error.
        engine->reportClientFailure(transaction);
        break;
    case OSIP_IST_INVITE_RECEIVED:
    case OSIP_NIST_REGISTER_RECEIVED:
    case OSIP_NIST_BYE_RECEIVED:
    case OSIP_NIST_OPTIONS_RECEIVED:
    case OSIP_NIST_INFO_RECEIVED:
    case OSIP_NIST_CANCEL_RECEIVED:
    case OSIP_NIST_NOTIFY_RECEIVED:
    case OSIP_NIST_SUBSCRIBE_RECEIVED:
    case OSIP_NIST_UNKNOWN_REQUEST_RECEIVED:
        engine->reportServerRequest(transaction, message);
        break;
    // Other callback types are ignored.
    default:
        break;
    }
}

void Engine::onKill(int, osip_transaction_t* transaction) {
    Engine* engine = from(transaction);
    if (engine == nullptr) return;
    // The transaction is only collected here; releaseKilled frees it after osip's walk.
    engine->killed_.push_back(transaction);
}

void Engine::onTransportError(int, osip_transaction_t* transaction, int error) {
    Engine* engine = from(transaction);
    if (engine == nullptr) return;
    engine->reportTransportError(transaction, error);
}

void Engine::reportTransportError(osip_transaction_t* transaction, int error) {
    tracer_.tracef(TraceError, "Transport error %i on transaction %i\n", error,
                   transaction->transactionid);
    // A transport error is reported to the owner as the request's failure.
    reportClientFailure(transaction);
}

int Engine::onSend(osip_transaction_t* transaction, osip_message_t* message, char* host, int port,
                   int) {
    Engine* engine = from(transaction);
    if (engine == nullptr) return -1;
    return engine->sendMessage(transaction, message, host, port);
}

int Engine::sendMessage(osip_transaction_t* transaction, osip_message_t* message,
                        const char* host, int port) {
    // Without an open socket the send fails with -1.
    if (transport_.socket() < 0) return -1;
    std::string destinationHost = host != nullptr ? host : "";
    // With no host given, the destination is taken from the message itself.
    if (destinationHost.empty() &&
        !RemoteParties::defaultDestination(message, destinationHost, port)) {
        return -1;
    }
    // A missing or non-positive port becomes 5060.
    if (port <= 0) port = 5060;
    carry_max_forwards(message);
    SocketAddress destination;
    // A host not resolved yet holds the message until its look-up answers. takeLookUps then
    // delivers it through releaseHeld.
    if (!parties_.knownAddress(destinationHost, port, destination)) {
        return parties_.hold(transaction != nullptr ? transaction->transactionid : -1, message,
                             destinationHost, port);
    }
    // A first REGISTER may ask the server's name again while it leaves for the address already
    // known.
    if (asksServerNameAgain(transaction, message, destinationHost))
        parties_.lookUpWhenRoom(destinationHost);
    return deliver(transaction, message, destinationHost, port, destination);
}

bool Engine::asksServerNameAgain(osip_transaction_t* transaction, const osip_message_t* message,
                                 const std::string& host) {
    // A registration follows its server when the server's name moves (a fail-over): each
    // REGISTER asks for the name again, once, and leaves meanwhile for the address the server
    // has, so a slow resolver never holds it past its own timers; the answer moves the server
    // for what follows. An un-REGISTER and a resend with credentials ask nothing: they end or
    // finish what the last look-up started.
    if (transaction == nullptr || !MSG_IS_REQUEST(message) || !MSG_IS_REGISTER(message)) return false;
    TransactionOwner* owner = info(transaction);
    if (owner == nullptr || owner->serverNameLookedUp || !parties_.namesServer(host)) return false;
    const std::string expires = header_value(message, "Expires");
    // An Expires of 0 is an un-REGISTER, which asks nothing.
    if (!expires.empty() && osip_atoi(expires.c_str()) == 0) return false;
    if (osip_list_size(&message->authorizations) != 0 ||
        osip_list_size(&message->proxy_authorizations) != 0) {
        return false;
    }
    owner->serverNameLookedUp = true;  // its copies sent again ask nothing more
    return true;
}

int Engine::deliver(osip_transaction_t* transaction, const osip_message_t* message,
                    const std::string& host, int port, const SocketAddress& destination) {
    // A request with a line break in a header is never put on the wire.
    if (MSG_IS_REQUEST(message) && headers_break_lines(message)) {
        // Whatever built it, the request fails here as a send that could not be made.
        tracer_.tracef(TraceError, "Request not sent: a header holds a line break\n");
        return -1;
    }
    const std::string text = message_to_text(message);
    // A message that osip cannot write as text fails as a send.
    if (text.empty()) return -1;
    tracer_.tracef(TraceInfo1, "Message sent: (to dest=%s:%i)\n%s\n", host.c_str(), port,
                   text.c_str());
    if (transport_.sendWrapped(text, destination) != 0) {
        tracer_.tracef(TraceError, "Message sent: (to dest=%s:%i) failure\n", host.c_str(), port);
        return -1;
    }
    if (tracer_.enabled()) tracer_.trace(TraceCallFlow, flow_trace_sent(message));
    recordInFlowLogs(message, flow_entry_sent(message), /*received=*/false);
    TransactionOwner* owner = transaction != nullptr ? info(transaction) : nullptr;
    // A request with a To tag is inside a dialog, so its destination is kept on the owner.
    if (owner != nullptr && MSG_IS_REQUEST(message) && !to_tag(message).empty()) {
        owner->dialogDestination = destination;
    }
    if (keepAlive_.enabled() && owner != nullptr && MSG_IS_REQUEST(message) &&
        MSG_IS_REGISTER(message)) {
        Registration* record = registrations_.find(owner->rid);
        if (record != nullptr) record->keepAliveDestination = destination;
    }
    return 0;
}

void Engine::lookUpName(const std::string& host) { parties_.lookUpWhenRoom(host); }

void Engine::forgetUnwantedLookUps() {
    // Look-ups that nobody waits for any more end their transactions as failed.
    for (const int tid : parties_.forgetUnwanted()) {
        if (osip_transaction_t* given = transaction(tid)) failTransaction(given);
    }
}

void Engine::takeLookUps() {
    for (RemoteParties::AnsweredSend& answered : parties_.takeLookUps()) releaseHeld(answered);
}

void Engine::releaseHeld(RemoteParties::AnsweredSend& answered) {
    const RemoteParties::HeldSend& held = answered.held;
    // A held send of tid -1 was stateless. A held send whose transaction ended in the meantime is
    // dropped.
    osip_transaction_t* owner = held.tid >= 0 ? transaction(held.tid) : nullptr;
    if (held.tid >= 0 && owner == nullptr) return;  // its transaction ended meanwhile
    // Its copies sent again go where this one goes, without another look-up.
    if (TransactionOwner* looked = owner != nullptr ? info(owner) : nullptr)
        looked->serverNameLookedUp = true;
    // The send is delivered only when the look-up found an address.
    const bool sent = answered.found && deliver(owner, held.message.get(), held.host, held.port,
                                                answered.destination) == 0;
    if (sent) return;
    // A name that did not resolve is traced and reported to a registration. Found or not, a send
    // that failed fails its transaction.
    if (!answered.found) {
        tracer_.tracef(TraceError, "Message sent: (to dest=%s:%i) failure\n", held.host.c_str(),
                       held.port);
        if (owner != nullptr) reportServerNameNotFound(owner, held);
    }
    if (owner != nullptr) failTransaction(owner);
}

void Engine::reportServerNameNotFound(osip_transaction_t* transaction,
                                      const RemoteParties::HeldSend& held) {
    TransactionOwner* owner = info(transaction);
    // Only the first failure of an unfinished registration transaction whose host is a configured
    // server's name is reported here.
    if (owner == nullptr || owner->finished ||
        owner->kind != TransactionOwner::Kind::Registration || !parties_.namesServer(held.host)) {
        return;
    }
    // Marked finished, so the failure that failTransaction reports next is ignored.
    owner->finished = true;
    registrations_.onServerNameNotFound(transaction->transactionid, *owner, held.message.get(),
                                        held.host);
}

void Engine::failTransaction(osip_transaction_t* transaction) {
    reportTransportError(transaction, -1);
    // The owner hears of the failure first; then the transaction is ended and queued to be freed.
    endTransaction(transaction);
}

void Engine::endTransaction(osip_transaction_t* transaction) {
    // The transaction is put in the terminated state of its kind, so the state machines take it as
    // ended.
    switch (transaction->ctx_type) {
        case ICT:
            transaction->state = ICT_TERMINATED;
            break;
        case IST:
            transaction->state = IST_TERMINATED;
            break;
        case NICT:
            transaction->state = NICT_TERMINATED;
            break;
        case NIST:
            transaction->state = NIST_TERMINATED;
            break;
    }
    // Queued only if it is not queued already, so releaseKilled frees it once.
    if (std::find(killed_.begin(), killed_.end(), transaction) == killed_.end())
        killed_.push_back(transaction);
}

int Engine::sendStateless(const osip_message_t* message, const std::string& host, int port) {
    if (message == nullptr) return -1;
    std::string destination = host;
    if (destination.empty() && !RemoteParties::defaultDestination(message, destination, port)) {
        return -1;
    }
    // Sent with no transaction: nothing is recorded on an owner, and an unresolved host holds it
    // with tid -1.
    return sendMessage(nullptr, const_cast<osip_message_t*>(message), destination.c_str(), port);
}

// ---------------------------------------------------------------------------------------
// Reporting

EventPtr Engine::makeEvent(EventType type, int tid, const osip_message_t* response) {
    auto event = std::make_unique<Event>();
    event->type = type;
    event->text = event_type_name(type);
    // For an unknown tid the event carries only its type and the answer.
    if (osip_transaction_t* found = transaction(tid)) {
        event->tid = tid;
        // The request is cloned, so the event outlives the transaction.
        event->request = clone_message(found->orig_request);
        if (TransactionOwner* owner = info(found)) {
            event->rid = owner->rid;
            event->cid = owner->cid;
            event->did = owner->did;
            event->sid = owner->sid;
            event->nid = owner->nid;
            event->sourceHost = owner->sourceHost;
            event->sourcePort = owner->sourcePort;
        }
    }
    event->response = clone_message(response);
    // For a 401 or 407, the event says whether this request's key has reached the retry limit, so
    // the caller knows another attempt will be refused.
    if (response != nullptr && (response->status_code == 401 || response->status_code == 407) &&
        event->request) {
        const auto found = authenticatedRetries_.find(authentication_key(event->request.get()));
        event->authenticationExhausted =
            found != authenticatedRetries_.end() && found->second >= kMaxAuthenticatedRetries;
    }
    return event;
}

std::string Engine::authentication_key(const osip_message_t* request) {
    // Call-ID, From tag and CSeq method stay the same when a request is resent with credentials
    // and a new CSeq, so retries count across resends.
    return call_id_of(request) + " " + from_tag(request) + " " + cseq_method(request);
}

void Engine::noteAnswerForRetries(const osip_message_t* request, const osip_message_t* answer) {
    // Provisional answers and new challenges keep the count; any other final answer clears it.
    if (request == nullptr || answer == nullptr || answer->status_code < 200) return;
    if (answer->status_code == 401 || answer->status_code == 407) return;
    authenticatedRetries_.erase(authentication_key(request));
}

void Engine::reportClientAnswer(osip_transaction_t* transaction, osip_message_t* answer) {
    TransactionOwner* owner = info(transaction);
    if (owner == nullptr || answer == nullptr) return;
    const int status = answer->status_code;
    const int tid = transaction->transactionid;
    if (status >= 200) {
        // Only the first final is handed on. A second final, or a final after a failure, is
        // ignored.
        if (owner->finished) return;
        owner->finished = true;
        noteAnswerForRetries(transaction->orig_request, answer);
    }
    // The handlers get a copy of the owner rather than the map entry.
    const TransactionOwner copy = *owner;
    handClientAnswer(tid, copy, answer);
    // Only once its owner took the answer, which may have ended the dialog (and so dropped
    // what waited in it).
    if (status >= 200) sendNextInDialog(tid);
}

void Engine::handClientAnswer(int tid, const TransactionOwner& copy, osip_message_t* answer) {
    const int status = answer->status_code;
    switch (copy.kind) {
    case TransactionOwner::Kind::Registration:
        // Registrations hear only final answers.
        if (status >= 200) registrations_.onAnswer(tid, copy, answer);
        return;
    case TransactionOwner::Kind::Invite:
        calls_.onInviteAnswer(tid, copy, answer);
        return;
    case TransactionOwner::Kind::InDialog:
    case TransactionOwner::Kind::Cancel:
    case TransactionOwner::Kind::StrayBye:
        calls_.onRequestAnswer(tid, copy, answer);
        return;
    case TransactionOwner::Kind::Subscribe:
        subscriptions_.onSubscribeAnswer(tid, copy, answer);
        return;
    case TransactionOwner::Kind::Notify:
        subscriptions_.onNotifyAnswer(tid, copy, answer);
        return;
    case TransactionOwner::Kind::Publish:
        // A publication hears only finals. Then, unlike the cases that return, the answer also
        // becomes an event.
        if (status >= 200) publications_.onAnswer(tid, answer);
        break;
    case TransactionOwner::Kind::OutOfDialog:
    case TransactionOwner::Kind::Incoming:
        break;
    }
    if (copy.kind == TransactionOwner::Kind::Incoming) return;
    // Publication and out-of-dialog answers reach the application as an event whose type follows
    // the status.
    raise(makeEvent(message_event(status), tid, answer));
}

void Engine::reportClientFailure(osip_transaction_t* transaction) {
    TransactionOwner* owner = info(transaction);
    // Server transactions and owners already finished report nothing.
    if (owner == nullptr || owner->finished || owner->kind == TransactionOwner::Kind::Incoming) {
        return;
    }
    owner->finished = true;
    const int tid = transaction->transactionid;
    const TransactionOwner copy = *owner;
    handClientFailure(tid, copy);
    // Only once its owner heard of it (see reportClientAnswer).
    sendNextInDialog(tid);
}

void Engine::handClientFailure(int tid, const TransactionOwner& copy) {
    switch (copy.kind) {
    case TransactionOwner::Kind::Registration:
        registrations_.onFailure(tid, copy);
        return;
    case TransactionOwner::Kind::Invite:
        calls_.onInviteFailure(tid, copy);
        return;
    case TransactionOwner::Kind::InDialog:
    case TransactionOwner::Kind::Cancel:
    case TransactionOwner::Kind::StrayBye:
        calls_.onRequestFailure(tid, copy);
        return;
    case TransactionOwner::Kind::Subscribe:
        subscriptions_.onSubscribeFailure(tid, copy);
        return;
    case TransactionOwner::Kind::Notify:
        subscriptions_.onNotifyFailure(tid, copy);
        return;
    case TransactionOwner::Kind::Publish:
        publications_.onAnswer(tid, nullptr);
        break;
    case TransactionOwner::Kind::OutOfDialog:
    case TransactionOwner::Kind::Incoming:
        break;
    }
    // The event says timedOut for any failure reported here: timeouts, transport errors and sends
    // that could not be made.
    EventPtr event = makeEvent(EventMessageRequestFailure, tid, nullptr);
    event->timedOut = true;
    raise(std::move(event));
}

void Engine::answerStatus(int tid, const osip_message_t* request, int status) {
    TransactionOwner* owner = this->owner(tid);
    if (owner == nullptr) return;
    // One local tag per server transaction, so every answer carries the same To tag.
    if (owner->localTag.empty()) owner->localTag = factory_.newTag();
    MessagePtr answer;
    if (factory_.buildDefaultAnswer(request, status, owner->localTag, answer) == 0) {
        answerInTransaction(tid, std::move(answer));
    }
}

void Engine::reportServerRequest(osip_transaction_t* transaction, osip_message_t* request) {
    const int tid = transaction->transactionid;
    if (MSG_IS_INVITE(request)) {
        calls_.onInvite(tid, request);
        return;
    }
    if (method_is(request, "CANCEL")) {
        // A CANCEL that matches no call gets 481.
        if (!calls_.onCancel(tid, request)) answerStatus(tid, request, 481);
        return;
    }
    // A To tag means the request claims a dialog. Subscriptions are asked first, then calls; a
    // dialog neither knows gets 481.
    if (!to_tag(request).empty()) {
        if (subscriptions_.onInDialogRequest(tid, request)) return;
        if (calls_.onInDialogRequest(tid, request)) return;
        // Inside a dialog this side does not know.
        answerStatus(tid, request, 481);
        return;
    }
    if (method_is(request, "SUBSCRIBE")) {
        subscriptions_.onNewSubscribe(tid, request);
        return;
    }
    // A BYE without a To tag matches no dialog, so it gets 481.
    if (method_is(request, "BYE")) {
        answerStatus(tid, request, 481);
        return;
    }
    EventPtr event = makeEvent(EventMessageNew, tid, nullptr);
    // If the transaction's request could not be cloned, the request given is cloned instead.
    if (!event->request) event->request = clone_message(request);
    raise(std::move(event));
}

void Engine::releaseKilled() {
    std::vector<osip_transaction_t*> killed;
    // Swapping means that kills reported during this loop wait for the next run, not this one.
    killed.swap(killed_);
    for (osip_transaction_t* transaction : killed) {
        const auto found = transactionInfo_.find(transaction);
        if (found != transactionInfo_.end()) {
            const TransactionOwner owner = found->second;
            const int tid = transaction->transactionid;
            // INVITE transactions and those tied to a call tell the calls that they ended.
            if (owner.kind == TransactionOwner::Kind::Invite || owner.cid > 0) {
                calls_.onTransactionEnded(tid, owner);
            }
        }
        transactions_.erase(transaction->transactionid);
        transactionInfo_.erase(transaction);
        index_.remove(transaction);
        // The dialog line is released, and the next waiting request is queued, while the maps no
        // longer hold the ended transaction.
        sendNextInDialog(transaction->transactionid);
        osip_transaction_free(transaction);
    }
}

void Engine::waitAnswersOfTakenRequests() {
    std::vector<std::pair<Clock::time_point, int>> taken;
    {
        std::lock_guard<std::mutex> guard(takenMutex_);
        // Swapped under the small mutex only; the rest runs under the stack lock that the caller
        // holds.
        taken.swap(takenEvents_);
    }
    for (const auto& [takenAt, tid] : taken) {
        osip_transaction_t* server = transaction(tid);
        const TransactionOwner* owner = server != nullptr ? info(server) : nullptr;
        if (owner == nullptr || owner->kind != TransactionOwner::Kind::Incoming ||
            owner->finished) {
            continue;
        }
        // The user answers an incoming call; every other request is answered at once above.
        const osip_message_t* request = server->orig_request;
        // An initial INVITE, which has no To tag, is left to the user. Every other taken request
        // must be answered within kUnansweredRequestT1s times T1 from when the application took
        // its event.
        if (request == nullptr || (MSG_IS_INVITE(request) && to_tag(request).empty())) continue;
        unanswered_.add(tid, takenAt + std::chrono::milliseconds(kUnansweredRequestT1s * t1Ms()));
    }
}

void Engine::answerUnanswered(Clock::time_point now) {
    waitAnswersOfTakenRequests();
    // Requests still unfinished at their deadline are answered 500 by the stack.
    for (const int tid : unanswered_.takeDue(now)) {
        osip_transaction_t* server = transaction(tid);
        const TransactionOwner* owner = server != nullptr ? info(server) : nullptr;
        if (owner == nullptr || owner->finished) continue;
        tracer_.tracef(TraceWarning,
                       "Request of transaction %i left unanswered: 500 from the stack\n", tid);
        answerStatus(tid, server->orig_request, 500);
    }
}

void Engine::runStackTimers() {
    const auto now = this->now();
    answerUnanswered(now);
    // Unanswered requests come first, then call timers, registration and subscription refreshes,
    // and subscription expiry.
    calls_.runTimers(now);
    registrations_.refreshDue(now);
    subscriptions_.refreshDue(now);
    subscriptions_.expireDue(now);
}

// ---------------------------------------------------------------------------------------
// Settings and events

int Engine::setOption(Option option, int value) {
    StackLock guard(*this);
    switch (option) {
    case Option::UdpKeepAlive:
        keepAlive_.setPeriod(value);
        return 0;
    case Option::DontSend101:
        dontSend101_ = value != 0;
        // The calls are told whether to send 101.
        calls_.setSend101(!dontSend101_);
        return 0;
    case Option::UseRport:
        useRport_ = value != 0;
        return 0;
    }
    // An unknown option gives -1.
    return -1;
}

int Engine::option(Option option) const {
    StackLock guard(const_cast<Engine&>(*this));
    switch (option) {
    case Option::UdpKeepAlive:
        return keepAlive_.period();
    case Option::DontSend101:
        return dontSend101_ ? 1 : 0;
    case Option::UseRport:
        return useRport_ ? 1 : 0;
    }
    return -1;
}

int Engine::setTrustedServers(const std::vector<std::string>& servers) {
    std::optional<ConfiguredServers> parsed = ConfiguredServers::parse(servers);
    // Text that does not parse leaves the current servers unchanged.
    if (!parsed) return -1;
    StackLock guard(*this);
    parties_.setServers(std::move(*parsed));
    return 0;
}

bool Engine::knownAddressOf(const std::string& host, int port, std::string& numericHost,
                            int& numericPort) const {
    StackLock guard(const_cast<Engine&>(*this));
    SocketAddress address;
    return parties_.knownAddress(host, port, address) && address.numeric(numericHost, numericPort);
}

void Engine::requireTrustedServers(bool required) {
    StackLock guard(*this);
    parties_.requireServers(required);
}

EventPtr Engine::waitEvent(int seconds, int milliseconds) {
    EventPtr event = events_.wait(
        std::chrono::milliseconds(static_cast<long long>(seconds) * 1000 + milliseconds));
    // Events tied to a transaction are noted with the time taken, so the stack thread can answer
    // 500 if the application never answers.
    if (event && event->tid >= 0) {
        // Not under the stack lock: the stack's thread sorts out what waits for an answer.
        {
            std::lock_guard<std::mutex> guard(takenMutex_);
            takenEvents_.emplace_back(now(), event->tid);
        }
        // Wakes the stack thread so it picks them up soon.
        wakeUp();
    }
    return event;
}

// ---------------------------------------------------------------------------------------
// Transactions

std::size_t Engine::transactionCount() const {
    StackLock guard(const_cast<Engine&>(*this));
    return transactions_.size();
}

osip_transaction_t* Engine::transaction(int tid) const {
    const auto found = transactions_.find(tid);
    return found == transactions_.end() ? nullptr : found->second;
}

TransactionOwner* Engine::info(osip_transaction_t* transaction) {
    const auto found = transactionInfo_.find(transaction);
    return found == transactionInfo_.end() ? nullptr : &found->second;
}

TransactionOwner* Engine::owner(int tid) {
    osip_transaction_t* found = transaction(tid);
    return found != nullptr ? info(found) : nullptr;
}

const osip_message_t* Engine::transactionRequest(int tid) {
    osip_transaction_t* found = transaction(tid);
    return found != nullptr ? found->orig_request : nullptr;
}

namespace {

// Gives a transaction timer a new length; a timer the transaction already started (some
// start when the transaction is made) is restarted from now with it.
void set_timer(int& length, timeval& start, int newLength) {
    if (length <= 0) return;  // not used on this transport
    length = newLength;
    // A timer that has not started only gets its new length.
    if (start.tv_sec <= 0) return;
    timeval now{};
    osip_gettimeofday(&now, nullptr);
    // Example: now 10.900000 s and a new length of 250 ms give 10 s and 1150000 µs, which is
    // carried to 11.150000 s.
    start.tv_sec = now.tv_sec + newLength / 1000;
    start.tv_usec = now.tv_usec + (newLength % 1000) * 1000;
    if (start.tv_usec >= 1000000) {
        start.tv_sec += 1;
        start.tv_usec -= 1000000;
    }
}

} // namespace

void Engine::applyTimers(osip_transaction_t* transaction) const {
    const int t1 = std::max(config_.t1Ms, 1);
    const int t4 = std::max(config_.t4Ms, 1);
    // With default T1 and T4, osip's own lengths stand.
    if (config_.t1Ms == Config::kDefaultT1Ms && config_.t4Ms == Config::kDefaultT4Ms) return;
    if (osip_ict_t* ict = transaction->ict_context) {
        set_timer(ict->timer_a_length, ict->timer_a_start, t1);
        set_timer(ict->timer_b_length, ict->timer_b_start, 64 * t1);
        set_timer(ict->timer_d_length, ict->timer_d_start, 64 * t1);
    }
    if (osip_nict_t* nict = transaction->nict_context) {
        set_timer(nict->timer_e_length, nict->timer_e_start, t1);
        set_timer(nict->timer_f_length, nict->timer_f_start, 64 * t1);
        set_timer(nict->timer_k_length, nict->timer_k_start, t4);
    }
    if (osip_ist_t* ist = transaction->ist_context) {
        set_timer(ist->timer_g_length, ist->timer_g_start, t1);
        set_timer(ist->timer_h_length, ist->timer_h_start, 64 * t1);
        set_timer(ist->timer_i_length, ist->timer_i_start, t4);
    }
    if (osip_nist_t* nist = transaction->nist_context) {
        set_timer(nist->timer_j_length, nist->timer_j_start, 64 * t1);
    }
}

void Engine::restartTimers(osip_transaction_t* transaction) {
    // Each timer restarts from now with its current length.
    const auto restart = [](int& length, timeval& start) { set_timer(length, start, length); };
    if (osip_ict_t* ict = transaction->ict_context) {
        restart(ict->timer_a_length, ict->timer_a_start);
        // Only the client timers A/B and E/F are restarted.
        restart(ict->timer_b_length, ict->timer_b_start);
    }
    if (osip_nict_t* nict = transaction->nict_context) {
        restart(nict->timer_e_length, nict->timer_e_start);
        restart(nict->timer_f_length, nict->timer_f_start);
    }
}

int Engine::startTransaction(MessagePtr request, const TransactionOwner& owner) {
    // Only requests start client transactions.
    if (!request || !MSG_IS_REQUEST(request.get())) return -1;
    StackLock guard(*this);
    if (!listening_ || osip_ == nullptr) return -1;
    osip_transaction_t* created = nullptr;
    // An INVITE gets an INVITE client transaction; any other request gets a non-INVITE one.
    const osip_fsm_type_t type = MSG_IS_INVITE(request.get()) ? ICT : NICT;
    if (osip_transaction_init(&created, type, osip_, request.get()) != OSIP_SUCCESS) return -1;
    applyTimers(created);
    transactions_[created->transactionid] = created;
    transactionInfo_[created] = owner;
    // Indexed at once, so its answers match even if it waits in its dialog first.
    index_.addClient(created, request.get());
    const int tid = created->transactionid;
    // A null return means it waits behind the request in flight in its dialog.
    MessagePtr leaving = dialogRequests_.admit(tid, std::move(request), now());
    if (!leaving) {
        tracer_.tracef(TraceInfo1,
                       "Request of transaction %i waits for the one before it in its dialog\n",
                       tid);
        // The tid is returned even though the request waits; it leaves later through
        // sendNextInDialog or sendOverdueInDialogs.
        return tid;
    }
    if (emitRequest(created, std::move(leaving))) return tid;
    sendNextInDialog(tid);  // never sent: it holds back nothing of its dialog
    return -1;
}

bool Engine::emitRequest(osip_transaction_t* transaction, MessagePtr request) {
    // The request's ownership passes to the event.
    osip_event_t* event = osip_new_outgoing_sipmessage(request.release());
    if (event == nullptr) return false;
    event->transactionid = transaction->transactionid;
    osip_transaction_add_event(transaction, event);
    // Wakes the stack thread, whose state machines send it.
    wakeUp();
    return true;
}

void Engine::sendNextInDialog(int tid) {
    for (auto turn = dialogRequests_.finish(tid, now()); turn;
         turn = dialogRequests_.finish(turn->tid, now())) {
        if (emitTurn(*turn)) return;
    }
}

bool Engine::emitTurn(DialogRequestQueue::Turn& turn) {
    osip_transaction_t* next = transaction(turn.tid);
    if (next == nullptr) return false;
    // Its timers ran from its creation: they run from its leaving.
    restartTimers(next);
    if (emitRequest(next, std::move(turn.request))) return true;
    // A turn whose event could not be made fails and ends its transaction, and the caller moves
    // on.
    failTransaction(next);
    return false;
}

Engine::Clock::duration Engine::dialogLineHold() const {
    // 64 × T1, the lifetime of a non-INVITE transaction. Example: T1 500 ms gives 32 s.
    return std::chrono::milliseconds(64 * t1Ms());
}

// The request in flight has held its dialog's line for a whole transaction's time (an INVITE
// answered 1xx and never more): the next one leaves all the same.
void Engine::sendOverdueInDialogs() {
    for (DialogRequestQueue::Turn& turn : dialogRequests_.overdue(now(), dialogLineHold())) {
        tracer_.tracef(TraceInfo1,
                       "Request of transaction %i leaves: the one before it held its dialog too long\n",
                       turn.tid);
        // A turn that could not leave hands its line to the next waiting request.
        if (!emitTurn(turn)) sendNextInDialog(turn.tid);
    }
}

void Engine::dropWaitingRequests(const std::string& callId, const std::string& localTag,
                                 const std::string& remoteTag) {
    // The same key that dialog_key gives our requests, whose From carries localTag.
    const std::string key = DialogRequestQueue::dialog_key(callId, localTag, remoteTag);
    bool dropped = false;
    for (const DialogRequestQueue::Turn& turn : dialogRequests_.dropWaiting(key)) {
        osip_transaction_t* waiting = transaction(turn.tid);
        if (waiting == nullptr) continue;
        tracer_.tracef(TraceInfo1, "Request of transaction %i not sent: its dialog has ended\n",
                       turn.tid);
        // Each waiting request is reported to its owner as failed, then ended; its finish moves
        // nothing because it was never in flight.
        reportClientFailure(waiting);
        endTransaction(waiting);
        dropped = true;
    }
    if (dropped) wakeUp();  // frees them on the stack's thread
}

int Engine::answerInTransaction(int tid, MessagePtr answer) {
    StackLock guard(*this);
    osip_transaction_t* server = transaction(tid);
    if (server == nullptr || !answer || !MSG_IS_RESPONSE(answer.get())) return -1;
    TransactionOwner* owner = info(server);
    // Only unfinished incoming transactions take answers.
    if (owner == nullptr || owner->kind != TransactionOwner::Kind::Incoming || owner->finished) {
        return -1;
    }
    // A final answer marks the transaction finished, so later answers are refused.
    if (answer->status_code >= 200) owner->finished = true;
    osip_event_t* event = osip_new_outgoing_sipmessage(answer.release());
    if (event == nullptr) return -1;
    event->transactionid = tid;
    osip_transaction_add_event(server, event);
    wakeUp();
    return 0;
}

std::string Engine::localHostFor(const std::string& destinationHost) const {
    StackLock guard(const_cast<Engine&>(*this));
    const int family = transport_.family();
    // A socket bound to one address always sends from it.
    if (!is_wildcard(transport_.localAddress())) return transport_.localAddress();
    // The address the system would send from towards the destination (no packet leaves).
    SocketAddress destination;
    std::string host;
    // For a known destination, a UDP socket connected to it reveals the local address of that
    // route. For an unknown one, the address is guessed towards a public host of the family.
    if (parties_.knownAddress(destinationHost, 5060, destination)) {
        const int probe = ::socket(destination.storage.ss_family, SOCK_DGRAM, 0);
        if (probe >= 0) {
            SocketAddress local;
            local.length = sizeof local.storage;
            int port = 0;
            const bool found = ::connect(probe, destination.get(), destination.length) == 0 &&
                               getsockname(probe, reinterpret_cast<sockaddr*>(&local.storage),
                                           &local.length) == 0 &&
                               local.numeric(host, port);
            ::close(probe);
            if (found) return host;
        }
    } else if (guessLocalIp(family, host) == 0) {
        return host;
    }
    // Last resort: the loopback address of the family.
    return family == AF_INET6 ? "::1" : "127.0.0.1";
}

int Engine::guessLocalIp(int family, std::string& out) const {
    // A well-known public address of the family: connecting a datagram socket sends nothing.
    const std::string target = family == AF_INET6 ? "2001:4860:4860::8888" : "8.8.8.8";
    SocketAddress destination;
    if (!numeric_address(target, 53, family == AF_INET6 ? AF_INET6 : AF_INET, destination)) {
        return -1;
    }
    const int probe = ::socket(destination.storage.ss_family, SOCK_DGRAM, 0);
    if (probe < 0) return -1;
    SocketAddress local;
    local.length = sizeof local.storage;
    int port = 0;
    const bool found =
        ::connect(probe, destination.get(), destination.length) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&local.storage), &local.length) == 0 &&
        local.numeric(out, port);
    ::close(probe);
    return found ? 0 : -1;
}

LocalEndpoint Engine::localEndpoint(const std::string& destinationHost) const {
    LocalEndpoint local;
    local.host = localHostFor(destinationHost);
    StackLock guard(const_cast<Engine&>(*this));
    local.port = transport_.boundPort();
    local.rport = useRport_;
    return local;
}

std::string Engine::contactFor(const std::string& identity,
                               const std::string& destinationHost) const {
    const LocalEndpoint local = localEndpoint(destinationHost);
    const std::string user = uri_user_of(identity);
    return "<sip:" + (user.empty() ? std::string() : user + "@") + host_for_uri(local.host) + ":" +
           std::to_string(local.port) + ">";
}

// ---------------------------------------------------------------------------------------
// Requests outside any dialog and their answers

int Engine::buildRequest(MessagePtr& out, const std::string& method, const std::string& to,
                         const std::string& from, const std::string& route) {
    // The route's host, when there is one, chooses the local address; otherwise the To host does.
    const std::string destination = uri_host_of(route.empty() ? to : route);
    return factory_.buildOutOfDialogRequest(out, method, "", to, from, route,
                                            localEndpoint(destination));
}

int Engine::sendRequest(MessagePtr request) {
    return startTransaction(std::move(request), TransactionOwner{});
}

int Engine::buildAnswer(int tid, int status, MessagePtr& out) {
    StackLock guard(*this);
    osip_transaction_t* server = transaction(tid);
    TransactionOwner* owner = server != nullptr ? info(server) : nullptr;
    if (owner == nullptr || owner->kind != TransactionOwner::Kind::Incoming ||
        server->orig_request == nullptr) {
        out.reset();
        return -1;
    }
    // The same local tag is used for every answer of this transaction.
    if (owner->localTag.empty()) owner->localTag = factory_.newTag();
    return factory_.buildDefaultAnswer(server->orig_request, status, owner->localTag, out);
}

int Engine::sendAnswer(int tid, int status, MessagePtr answer) {
    StackLock guard(*this);
    // With no answer given, a default answer of that status is built.
    if (!answer && buildAnswer(tid, status, answer) != 0) return -1;
    return answerInTransaction(tid, std::move(answer));
}

// ---------------------------------------------------------------------------------------
// Registrations

int Engine::registrationBuildInitial(const std::string& identity, const std::string& requestUri,
                                     const std::string& contact, int expires, MessagePtr& out) {
    StackLock guard(*this);
    return registrations_.buildInitial(identity, requestUri, contact, expires, out);
}

int Engine::registrationBuildRefresh(int rid, int expires, MessagePtr& out) {
    StackLock guard(*this);
    return registrations_.buildRefresh(rid, expires, out);
}

int Engine::registrationSend(int rid, MessagePtr request) {
    StackLock guard(*this);
    return registrations_.send(rid, std::move(request));
}

int Engine::registrationRemove(int rid) {
    StackLock guard(*this);
    return registrations_.remove(rid);
}

std::vector<int> Engine::registrationIds() const {
    StackLock guard(const_cast<Engine&>(*this));
    return registrations_.ids();
}

int Engine::registrationGrantedExpires(int rid) const {
    StackLock guard(const_cast<Engine&>(*this));
    return registrations_.grantedExpires(rid);
}

// ---------------------------------------------------------------------------------------
// Credentials, default and automatic actions

int Engine::addAuthenticationInfo(const std::string& username, const std::string& userid,
                                  const std::string& password, const std::string& realm) {
    StackLock guard(*this);
    return credentials_.add(Credential{username, userid, password, realm});
}

void Engine::clearAuthenticationInfo() {
    StackLock guard(*this);
    credentials_.clear();
}

int Engine::defaultAction(const Event& event) {
    if (!event.response || !event.request) return -1;
    const int status = event.response->status_code;
    StackLock guard(*this);
    // Redirects are followed only for a call's INVITE.
    if (status >= 300 && status < 400) {
        if (event.cid > 0 && method_is(event.request.get(), "INVITE")) {
            return calls_.followRedirect(event);
        }
        return -1;
    }
    if (status != 401 && status != 407) return -1;
    const std::string key = authentication_key(event.request.get());
    // operator[] creates a count of 0. If the first attempt sends nothing, the entry is erased
    // again.
    int& retries = authenticatedRetries_[key];
    if (retries >= kMaxAuthenticatedRetries) {
        tracer_.trace(TraceWarning, "Credentials refused too often: no new attempt\n");
        return -1;
    }
    int result = -1;
    // The event's ids choose who resends: registration, call, subscription, NOTIFY, or else a
    // generic next attempt.
    if (event.rid > 0 && method_is(event.request.get(), "REGISTER")) {
        result = registrations_.resendWithCredentials(event.rid, event.response.get(), digest_,
                                                      credentials_);
    } else if (event.cid > 0) {
        result = calls_.resendWithCredentials(event, digest_, credentials_);
    } else if (event.sid > 0) {
        result = subscriptions_.resendWithCredentials(event, digest_, credentials_);
    } else if (event.nid > 0) {
        result = subscriptions_.resendNotifyWithCredentials(event, digest_, credentials_);
    } else {
        MessagePtr next = next_attempt(event.request.get(), factory_);
        // The next attempt is sent only if at least one challenge could be answered.
        if (next && digest_.authorize(next.get(), event.response.get(), credentials_) > 0) {
            result = method_is(next.get(), "PUBLISH") ? publications_.send(std::move(next))
                                                      : sendRequest(std::move(next));
            // A tid or 0 from the send becomes 0; a failure becomes -1.
            result = result >= 0 ? 0 : -1;
        }
    }
    // Only attempts actually sent count against the limit.
    if (result == 0) {
        ++retries;
    } else if (retries == 0) {
        authenticatedRetries_.erase(key);
    }
    // Past kRetryMemory keys, all the counts are forgotten together.
    if (authenticatedRetries_.size() > kRetryMemory) authenticatedRetries_.clear();
    return result;
}

void Engine::automaticRefresh() {
    StackLock guard(*this);
    const auto now = this->now();
    registrations_.refreshDue(now);
    subscriptions_.refreshDue(now);
}

void Engine::automaticAction() {
    StackLock guard(*this);
    publications_.runPending();
}

// ---------------------------------------------------------------------------------------
// Calls

int Engine::callBuildInitialInvite(MessagePtr& out, const std::string& to, const std::string& from,
                                   const std::string& route, const std::string& subject) {
    StackLock guard(*this);
    return calls_.buildInitialInvite(out, to, from, route, subject);
}

int Engine::callSendInitialInvite(MessagePtr invite) {
    StackLock guard(*this);
    return calls_.sendInitialInvite(std::move(invite));
}

int Engine::callBuildAnswer(int tid, int status, MessagePtr& out) {
    StackLock guard(*this);
    return calls_.buildAnswer(tid, status, out);
}

int Engine::callSendAnswer(int tid, int status, MessagePtr answer) {
    StackLock guard(*this);
    return calls_.sendAnswer(tid, status, std::move(answer));
}

int Engine::callBuildAck(int did, MessagePtr& out) {
    StackLock guard(*this);
    return calls_.buildAck(did, out);
}

int Engine::callSendAck(int did, MessagePtr ack) {
    StackLock guard(*this);
    return calls_.sendAck(did, std::move(ack));
}

int Engine::callBuildRequest(int did, const std::string& method, MessagePtr& out) {
    StackLock guard(*this);
    return calls_.buildRequest(did, method, out);
}

int Engine::callBuildNotify(int did, SubscriptionStatus state, MessagePtr& out) {
    StackLock guard(*this);
    return calls_.buildNotify(did, state, out);
}

int Engine::callSendRequest(int did, MessagePtr request) {
    StackLock guard(*this);
    return calls_.sendRequest(did, std::move(request));
}

int Engine::callDropReinviteRetry(int did) {
    StackLock guard(*this);
    return calls_.dropReinviteRetry(did);
}

int Engine::callTerminate(int cid, int did) {
    StackLock guard(*this);
    return calls_.terminate(cid, did);
}

bool Engine::callDialogIds(int cid, CallDialogIds& out) {
    StackLock guard(*this);
    return calls_.dialogIds(cid, out);
}

std::string Engine::callCallId(int cid) {
    StackLock guard(*this);
    return calls_.callIdOf(cid);
}

bool Engine::callEndOnTheWire(const std::string& callId) {
    StackLock guard(*this);
    // The end of the call is still under way while any of its ending transactions has events
    // queued, or is a client transaction without a final.
    for (const int tid : calls_.endingTransactionsOf(callId)) {
        osip_transaction_t* ending = transaction(tid);
        if (ending == nullptr) continue;
        if (osip_fifo_size(ending->transactionff) > 0) return true;
        const TransactionOwner* owner = info(ending);
        if (owner != nullptr && owner->kind != TransactionOwner::Kind::Incoming && !owner->finished)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Subscriptions and publication

int Engine::subscriptionBuildInitial(MessagePtr& out, const std::string& to,
                                     const std::string& from, const std::string& route,
                                     const std::string& event, int expires) {
    StackLock guard(*this);
    return subscriptions_.buildInitial(out, to, from, route, event, expires);
}

int Engine::subscriptionSendInitial(MessagePtr request) {
    StackLock guard(*this);
    return subscriptions_.sendInitial(std::move(request));
}

int Engine::subscriptionBuildRefresh(int did, MessagePtr& out) {
    StackLock guard(*this);
    return subscriptions_.buildRefresh(did, out);
}

int Engine::subscriptionSendRefresh(int did, MessagePtr request) {
    StackLock guard(*this);
    return subscriptions_.sendRefresh(did, std::move(request));
}

int Engine::subscriptionRemove(int sid) {
    StackLock guard(*this);
    return subscriptions_.remove(sid);
}

int Engine::inSubscriptionBuildAnswer(int tid, int status, MessagePtr& out) {
    StackLock guard(*this);
    return subscriptions_.buildAnswer(tid, status, out);
}

int Engine::inSubscriptionSendAnswer(int tid, int status, MessagePtr answer) {
    StackLock guard(*this);
    return subscriptions_.sendAnswer(tid, status, std::move(answer));
}

int Engine::inSubscriptionBuildNotify(int did, SubscriptionStatus state, MessagePtr& out) {
    StackLock guard(*this);
    return subscriptions_.buildNotify(did, state, out);
}

int Engine::inSubscriptionSendRequest(int did, MessagePtr request) {
    StackLock guard(*this);
    return subscriptions_.sendNotify(did, std::move(request));
}

int Engine::buildPublish(MessagePtr& out, const std::string& to, const std::string& from,
                         const std::string& route, const std::string& event,
                         const std::string& expires, const std::string& contentType,
                         const std::string& body) {
    StackLock guard(*this);
    return publications_.build(out, to, from, route, event, expires, contentType, body);
}

int Engine::publish(MessagePtr request) {
    StackLock guard(*this);
    return publications_.send(std::move(request));
}

// ---------------------------------------------------------------------------------------
// Keep-alive

int Engine::sendKeepAlives() {
    // The registration list changes on other threads: walk it under the lock.
    StackLock guard(*this);
    // With keep-alives off, nothing is sent and 0 is returned.
    if (!keepAlive_.enabled()) return 0;
    if (transport_.socket() < 0) {
        tracer_.trace(TraceError, "udp_tl_keepalive udp_socket<=0, Did not send keep alive\n");
        return -1;
    }
    for (const Registration& record : registrations_.records()) {
        // A registration whose REGISTER has not been delivered yet has no destination and is
        // skipped.
        if (record.keepAliveDestination.empty()) {
            tracer_.trace(TraceError, "udp_tl_keepalive jr->len<=0, Did not send keep alive.");
            continue;
        }
        const std::int64_t userId = keepalive_user_id(record.identity);
        const KeepAliveBytes bytes = keepalive_datagram(userId);
        // Any positive byte count counts as sent.
        if (transport_.sendRaw(bytes.data(), bytes.size(), record.keepAliveDestination) > 0) {
            // Sent as it should be, every 20 s: information; a keep-alive not sent stays an error.
            tracer_.tracef(TraceInfo1, "eXosip: Keep Alive sent on UDP uid = %lld!\n",
                           static_cast<long long>(userId));
        } else {
            tracer_.trace(TraceError, "udp_tl_keepalive sendto keep alive server failed");
        }
    }
    return 0;
}

} // namespace ua
