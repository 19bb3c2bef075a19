/*
 * A local UDP SIP server that tests drive and inspect. A single thread (run) waits on the socket
 * and on a wake pipe. Each received datagram is recorded, checked for being a keep-alive,
 * unwrapped, and handled as a request or as an answer. Requests are handled through server
 * transactions, scripts, digest checks and built-in answers. Everything the server sends is first
 * queued as a Pending item with a due time. sendDue later records it, updates the transaction,
 * dialog and registrar state on its first copy, and sends it. Public methods lock Impl's mutex,
 * queue work and wake the thread. The wait methods block on `changed`, which is notified after
 * each receive and each batch sent. start must come before anything can be sent; stop joins the
 * thread and closes its descriptors.
 */
#include "tools/operator_sim/sip/SipServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <random>
#include <set>

#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SimSdp.h"
#include "tools/operator_sim/sip/SipDigest.h"

namespace operator_sim {

namespace {

// Bounds both the server and the client transaction maps; past 4096 the oldest entry is forgotten,
// so a late retransmission of it is handled as a new request.
constexpr std::size_t kTransactionMemory = 4096;  // server transactions kept for retransmissions
// A nonce older than the last 1024 issued is no longer in `nonces`, so checkDigest then reports
// Invalid.
constexpr std::size_t kNonceMemory = 1024;

// inet_pton accepts only a dotted IPv4 literal, so a name such as "localhost" fails. The port is
// cut to 16 bits.
bool to_address(const std::string& host, int port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

// Header names compare case-insensitively, so a scripted "contact" header stops completeAnswer
// from adding its own Contact.
bool has_header(const SipAnswerScript& script, const std::string& name) {
    return std::any_of(script.headers.begin(), script.headers.end(), [&](const auto& header) {
        return strcasecmp(header.first.c_str(), name.c_str()) == 0;
    });
}

// An unparsed message leaves every SIP field at its default and `parsed` false; fromUser is filled
// only for requests.
void fill_record(SipDatagramRecord& record, const SimMessage& message) {
    if (!message.valid()) return;
    record.parsed = true;
    record.method = message.method();
    record.status = message.status();
    record.callId = message.callId();
    record.cseqMethod = message.cseqMethod();
    record.cseqNumber = message.cseqNumber();
    if (message.isRequest()) record.fromUser = message.fromUser();
}

std::string angle(const std::string& uri) { return "<" + uri + ">"; }

// A request's server transaction: its branch and method, or, for a request without a branch
// (older clients), its Call-ID, CSeq number and method.
std::string transaction_key(const SimMessage& request, const std::string& method) {
    // Putting the method in the key gives an INVITE and its CANCEL, which share a branch, separate
    // transactions: "z9hG4bKabc CANCEL" against "z9hG4bKabc INVITE". cancel() finds the INVITE by
    // computing its key with "INVITE".
    const std::string branch = request.branch();
    if (!branch.empty()) return branch + " " + method;
    // Without a branch the key is, for example, "abc@host/5 INVITE", so a CANCEL with the same
    // Call-ID and CSeq number still finds its INVITE.
    return request.callId() + "/" + std::to_string(request.cseqNumber()) + " " + method;
}

// An empty tag gives just "<uri>", with no ";tag=" part.
std::string with_tag(const std::string& uri, const std::string& tag) {
    return tag.empty() ? angle(uri) : angle(uri) + ";tag=" + tag;
}

}  // namespace

// ---------------------------------------------------------------------------------------

struct SipServer::Impl {
    // One entry per request from the client. All of its answers carry the same toTag. lastAnswer
    // holds the latest answer sent, for retransmissions. `final` and finalStatus are set by the
    // first answer of 200 or above.
    struct ServerTransaction {
        std::string requestText;
        std::string method;
        std::string callId;
        std::string host;
        int port = 0;
        std::string toTag;
        std::vector<std::uint8_t> lastAnswer;
        SimWireForm form = SimWireForm::Wrapped;
        bool final = false;
        int finalStatus = 0;
        int cseq = 0;
        bool cancelled = false;
        bool inDialog = false;  // the request carried a To tag
    };
    // A request the server sent, kept by its branch so the client's answers can be matched to it
    // and an ACK built from it.
    struct ClientTransaction {
        std::string method;
        std::string callId;
        int cseq = 0;
        std::string requestUri;
        std::string fromHeader;  // with tag
        std::string toUri;
        std::string host;
        int port = 0;
        bool inDialog = false;
    };
    // Kept in `dialogs` by Call-ID. inviteKey ties state changes to answers to the initial INVITE
    // only. sdpVersion rises with each new SDP the server produces in the dialog.
    struct Dialog {
        SipDialogRecord record;
        std::string localUri;
        std::string remoteUri;
        std::string inviteKey;     // server transaction of the client's INVITE
        std::string inviteBranch;  // the server's own INVITE (for its CANCEL)
        std::string inviteText;
        int sdpVersion = 1;
    };
    // An empty transactionKey (requests, retransmitted answers) makes sendDue skip answerSent.
    // firstCopy is false for repeats so that state changes happen only once.
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::string text;
        std::string host;
        int port = 0;
        std::string transactionKey;  // answers: the server transaction they belong to
        int status = 0;
        bool firstCopy = true;
    };

    // The generator is seeded once; token and newNonce both draw from it.
    explicit Impl(SipServer& owner) : owner(owner), random(std::random_device{}()) {}

    SipServer& owner;
    int socket = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread thread;
    // Only the server thread receives; one buffer for its life, so a datagram costs a copy
    // of its own length rather than clearing the largest possible one each time.
    std::vector<std::uint8_t> receiveBuffer = std::vector<std::uint8_t>(65536);

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::deque<SipDatagramRecord> received;
    std::deque<SipDatagramRecord> sent;
    // 0 means no limit on received or sent records.
    std::size_t recordLimit = 0;
    // `once` holds queues consumed in order; `always` holds standing scripts that stay until
    // replaced or cleared. Both are keyed by method, by "re-INVITE", or by "*".
    std::map<std::string, std::deque<SipScript>> once;
    std::map<std::string, std::vector<SipScript>> always;
    SipRegistrarSettings registrar;
    SipCallSettings calls;
    std::map<std::string, std::string> accounts;
    // `nonces` answers lookups; `nonceOrder` gives their age, for eviction.
    std::set<std::string> nonces;
    std::deque<std::string> nonceOrder;
    std::map<std::string, SipBinding> bindings;
    std::map<std::string, ServerTransaction> serverTransactions;
    std::deque<std::string> serverTransactionOrder;
    std::map<std::string, ClientTransaction> clientTransactions;
    // A CANCEL reuses its INVITE's branch, so its answers are kept apart here and handleAnswer
    // picks this map by the CSeq method.
    std::map<std::string, ClientTransaction> clientCancels;  // by the branch of the INVITE
    std::deque<std::string> clientTransactionOrder;
    std::map<std::string, Dialog> dialogs;
    std::vector<Pending> pending;
    // What a strict server would refuse from the client, and the highest CSeq number the
    // client has used with each Call-ID.
    std::vector<std::string> violations;
    std::map<std::string, int> clientCSeqs;
    // Set by every stored datagram, including keep-alives and unparsed ones; destination() falls
    // back to it.
    std::optional<std::pair<std::string, int>> lastPeer;
    std::string mediaHost;
    int mediaPort = 40000;
    // The counter keeps tokens distinct even if the random part repeats.
    unsigned counter = 0;
    std::mt19937_64 random;

    std::mutex logMutex;
    std::function<void(const std::string&)> logSink;

    // --- helpers (mutex held unless said otherwise) -----------------------------------
    std::string token(const std::string& prefix) {
        // For example prefix "sim", counter 3 and draw 123456789 give "sim3x123456789".
        return prefix + std::to_string(++counter) + "x" + std::to_string(random() % 1000000000ULL);
    }
    // host_ and port_ are set by start, so the text is only meaningful after it.
    std::string serverContact() const {
        return "<sip:operator@" + owner.host_ + ":" + std::to_string(owner.port_) + ">";
    }
    std::string media() const { return mediaHost.empty() ? owner.host_ : mediaHost; }
    std::string realmText() const {
        return registrar.realm.empty() ? owner.host_ : registrar.realm;
    }

    // Takes only logMutex, long enough to copy the sink, and calls the copy after releasing it, so
    // a sink that blocks does not hold up setLog.
    void log(const std::string& line) {  // without the main lock
        std::function<void(const std::string&)> sink;
        {
            std::lock_guard<std::mutex> guard(logMutex);
            sink = logSink;
        }
        if (sink) sink(line);
    }

    template <typename Records>
    void trim(Records& records) {
        while (recordLimit > 0 && records.size() > recordLimit) records.pop_front();
    }

    // Evicts the oldest keys once more than kTransactionMemory are held.
    void remember(std::map<std::string, ServerTransaction>& map, std::deque<std::string>& order,
                  const std::string& key, ServerTransaction transaction) {
        map[key] = std::move(transaction);
        order.push_back(key);
        while (order.size() > kTransactionMemory) {
            map.erase(order.front());
            order.pop_front();
        }
    }

    void rememberClient(const std::string& branch, ClientTransaction transaction) {
        clientTransactions[branch] = std::move(transaction);
        clientTransactionOrder.push_back(branch);
        while (clientTransactionOrder.size() > kTransactionMemory) {
            clientTransactions.erase(clientTransactionOrder.front());
            clientTransactionOrder.pop_front();
        }
    }

    // 32 hex characters from two 64-bit draws. The nonce is recorded so that checkDigest accepts
    // only nonces this server issued and still remembers.
    std::string newNonce() {
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        nonces.insert(hex);
        nonceOrder.push_back(hex);
        while (nonceOrder.size() > kNonceMemory) {
            nonces.erase(nonceOrder.front());
            nonceOrder.pop_front();
        }
        return hex;
    }

    // --- scripts ------------------------------------------------------------------------
    std::optional<SipScript> takeScript(const std::string& method, const std::string& user,
                                        bool beforeChallenge) {
        // beforeChallenge must match exactly, so a script with it set is seen only by the first
        // lookup in handleRequest, and one without it only by the second.
        auto fits = [&](const SipScript& script) {
            return script.beforeChallenge == beforeChallenge &&
                   (script.user.empty() || script.user == user);
        };
        // One-shot scripts win over standing ones, and the method's own key over "*". A one-shot
        // "*" script is therefore consumed by whichever request first fits it, whatever its
        // method.
        for (const std::string& key : {method, std::string("*")}) {
            auto found = once.find(key);
            if (found == once.end()) continue;
            auto& queue = found->second;
            auto it = std::find_if(queue.begin(), queue.end(), fits);
            if (it != queue.end()) {
                SipScript script = std::move(*it);
                queue.erase(it);
                return script;
            }
        }
        for (const std::string& key : {method, std::string("*")}) {
            auto found = always.find(key);
            if (found == always.end()) continue;
            // A user's own standing script before one for any user.
            const SipScript* best = nullptr;
            for (const SipScript& script : found->second) {
                if (!fits(script)) continue;
                // A script for this user replaces one for any user; among scripts of equal
                // standing the first listed stays.
                if (best == nullptr || (!script.user.empty() && best->user.empty())) best = &script;
            }
            // A copy is returned, so the standing script stays for the next request.
            if (best != nullptr) return *best;
        }
        return std::nullopt;
    }

    // --- sending ------------------------------------------------------------------------
    void schedule(Pending item) { pending.push_back(std::move(item)); }

    // Queues the answers of a script for the request of server transaction key.
    void scheduleAnswers(const std::string& key, const SimMessage& request,
                         const std::vector<SipAnswerScript>& answers) {
        // The transaction was remembered before any answers are scheduled; if it has since been
        // evicted, nothing is queued.
        auto transaction = serverTransactions.find(key);
        if (transaction == serverTransactions.end()) return;
        // All delays are measured from this one instant: 100 at 0 ms, 180 at 200 ms and 200 at
        // 1000 ms go out at those offsets from the request, whatever their gaps.
        const Clock::time_point now = Clock::now();
        for (const SipAnswerScript& given : answers) {
            if (given.drop) continue;
            const SipAnswerScript answer = completeAnswer(given, request);
            const std::string text = request.answer(answer, transaction->second.toTag);
            // An answer whose text comes back empty is skipped; the rest of the sequence still
            // goes out.
            if (text.empty()) continue;
            const std::vector<std::uint8_t> bytes = SimWireCodec::encode(text, answer.form);
            // A repeat below 1 still sends one copy; only copy 0 is marked firstCopy.
            for (int copy = 0; copy < std::max(answer.repeat, 1); ++copy) {
                schedule(Pending{now + answer.delay, bytes, text, transaction->second.host,
                                 transaction->second.port, key, answer.status, copy == 0});
            }
        }
    }

    // Adds what the server adds on its own: challenge, SDP, Contact.
    SipAnswerScript completeAnswer(SipAnswerScript answer, const SimMessage& request) {
        const std::string method = request.method();
        // INVITE challenges also use the registrar's realm and qop setting. Each challenge draws a
        // fresh nonce.
        if (answer.status == 401 && !has_header(answer, "WWW-Authenticate")) {
            answer.headers.push_back(
                {"WWW-Authenticate",
                 SipDigest::challenge(realmText(), newNonce(), registrar.offerQopAuth)});
        }
        if (answer.status == 407 && !has_header(answer, "Proxy-Authenticate")) {
            answer.headers.push_back(
                {"Proxy-Authenticate",
                 SipDigest::challenge(realmText(), newNonce(), registrar.offerQopAuth)});
        }
        // Answers from 101 to 299 to INVITE or SUBSCRIBE get the server's Contact; a 100 does not.
        const bool dialogAnswer = (method == "INVITE" || method == "SUBSCRIBE") &&
                                  answer.status > 100 && answer.status < 300;
        if (dialogAnswer && !has_header(answer, "Contact"))
            answer.headers.push_back({"Contact", serverContact()});
        // A request with no body gets an offer rather than an answer. The version comes from the
        // dialog, which requestReceived has already created for an initial INVITE.
        if (answer.withSdp && answer.body.empty()) {
            auto dialog = dialogs.find(request.callId());
            const int version = dialog != dialogs.end() ? dialog->second.sdpVersion : 1;
            const std::string offer = request.body();
            answer.body = offer.empty()
                              ? SimSdp::offer(media(), mediaPort, version)
                              : SimSdp::answer(offer, media(), mediaPort, version,
                                               calls.preferredPayload, calls.keepComfortNoise,
                                               calls.answerNumber);
            answer.contentType = "application/sdp";
        }
        return answer;
    }

    // Marks sent records deciphered whenever they are tagged, and stores the plain text rather
    // than unwrapping the bytes again.
    void recordSent(const std::string& text, const std::vector<std::uint8_t>& bytes,
                    const std::string& host, int port) {
        SipDatagramRecord record;
        record.raw = bytes;
        record.tagged = bytes.size() >= 4 && SimWireCodec::unwrap(bytes).tagged;
        record.deciphered = record.tagged;
        record.text = text;
        record.peerHost = host;
        record.peerPort = port;
        record.receivedAt = Clock::now();
        const SimMessage message(text);
        fill_record(record, message);
        sent.push_back(std::move(record));
        trim(sent);
    }

    // Fails when the server is not started, when the host is not an IPv4 literal, or when fewer
    // bytes than given were sent.
    bool sendNow(const std::vector<std::uint8_t>& bytes, const std::string& host, int port) const {
        sockaddr_in address{};
        if (socket < 0 || !to_address(host, port, address)) return false;
        const ssize_t count = ::sendto(socket, bytes.data(), bytes.size(), 0,
                                       reinterpret_cast<sockaddr*>(&address), sizeof address);
        return count == static_cast<ssize_t>(bytes.size());
    }

    // Sends what is due; the dialog and registrar records follow each first copy.
    void sendDue() {
        // Three phases: take what is due, update the records, then send. The mutex is released
        // before the sockets are used and before the log sink runs.
        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const Clock::time_point now = Clock::now();
            // stable_partition keeps queue order among due items, so a 100 and a 180 both due now,
            // or the copies of a repeated answer, go out in the order they were queued.
            auto split = std::stable_partition(pending.begin(), pending.end(),
                                               [&](const Pending& p) { return p.due > now; });
            due.assign(std::make_move_iterator(split), std::make_move_iterator(pending.end()));
            pending.erase(split, pending.end());
        }
        if (due.empty()) return;
        {
            // Records first: a test that has the datagram in hand finds them up to date.
            std::lock_guard<std::mutex> guard(mutex);
            for (const Pending& item : due) {
                recordSent(item.text, item.bytes, item.host, item.port);
                if (!item.transactionKey.empty()) answerSent(item);
            }
        }
        // Send results are ignored; the record exists even when sendto failed.
        for (const Pending& item : due) sendNow(item.bytes, item.host, item.port);
        changed.notify_all();
        for (const Pending& item : due) {
            log("sent " + item.text.substr(0, item.text.find('\r')) + " to " + item.host + ":" +
                std::to_string(item.port));
        }
    }

    // lastAnswer follows every answer sent, provisional ones included, so a retransmitted request
    // gets the latest one. finalStatus keeps the first final status even if a script sends more.
    void answerSent(const Pending& item) {
        auto found = serverTransactions.find(item.transactionKey);
        if (found == serverTransactions.end()) return;
        ServerTransaction& transaction = found->second;
        transaction.lastAnswer = item.bytes;
        if (item.status >= 200 && !transaction.final) {
            transaction.final = true;
            transaction.finalStatus = item.status;
        }
        // With repeat, only the first copy moves dialog and binding state.
        if (!item.firstCopy) return;
        if (transaction.method == "INVITE") inviteAnswerSent(transaction, item);
        if (transaction.method == "REGISTER" && item.status >= 200 && item.status < 300) {
            registerAccepted(transaction, item.text);
        }
    }

    // serverSdp is updated before the inviteKey check, so answers to re-INVITEs also change it.
    void inviteAnswerSent(const ServerTransaction& transaction, const Pending& item) {
        auto found = dialogs.find(transaction.callId);
        if (found == dialogs.end()) return;
        SipDialogRecord& dialog = found->second.record;
        const SimMessage answer(item.text);
        const std::string sdp = answer.body();
        if (!sdp.empty()) dialog.serverSdp = sdp;
        if (dialog.state == SipDialogState::Terminated ||
            found->second.inviteKey != item.transactionKey) {
            return;  // a re-INVITE's answer, or an answer after the end
        }
        // Early is reached only from Proceeding; a 1xx arriving after Confirmed changes nothing.
        if (item.status > 100 && item.status < 200 && dialog.state == SipDialogState::Proceeding) {
            dialog.state = SipDialogState::Early;
        } else if (item.status >= 200 && item.status < 300) {
            dialog.state = SipDialogState::Confirmed;
            dialog.finalStatus = item.status;
        } else if (item.status >= 300) {
            // Only a 487 after cancel() has marked the transaction counts as Cancelled; a scripted
            // 487 without any CANCEL gives Failed.
            dialog.state = transaction.cancelled && item.status == 487 ? SipDialogState::Cancelled
                                                                       : SipDialogState::Failed;
            dialog.finalStatus = item.status;
        }
    }

    // The binding is keyed by the To user. Expires is taken from the answer's Expires header, else
    // the REGISTER's, else 3600: a request for 60 answered with Expires: 30 is bound for 30.
    void registerAccepted(const ServerTransaction& transaction, const std::string& answerText) {
        const SimMessage request(transaction.requestText);
        const std::string user = request.toUser();
        const SimMessage answer(answerText);
        const int expires = answer.expires().value_or(request.expires().value_or(3600));
        // A removal drops the whole binding, so the next accepted REGISTER starts registerCount
        // again at 1.
        if (expires == 0 || request.contactUri() == "*") {
            bindings.erase(user);
            return;
        }
        SipBinding& binding = bindings[user];
        binding.user = user;
        binding.aor = request.toUri();
        binding.contact = request.contactUri();
        binding.expires = expires;
        binding.host = transaction.host;
        binding.port = transaction.port;
        binding.callId = request.callId();
        binding.cseq = request.cseqNumber();
        // The count rises across refreshes because the binding is updated in place.
        binding.registerCount += 1;
        binding.registeredAt = Clock::now();
    }

    // --- receiving ----------------------------------------------------------------------
    void receiveOne() {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t count = ::recvfrom(socket, receiveBuffer.data(), receiveBuffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
        // A failed recvfrom is dropped without a record; an empty datagram is still recorded.
        if (count < 0) return;

        SipDatagramRecord record;
        record.raw.assign(receiveBuffer.begin(), receiveBuffer.begin() + count);
        record.receivedAt = Clock::now();
        char host[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        record.peerHost = host;
        record.peerPort = ntohs(from.sin_port);

        // Keep-alives are recognised before unwrap, so they are never parsed as SIP and never
        // reach the handlers.
        if (const auto userId = SimWireCodec::keepAliveUserId(record.raw)) {
            record.keepAlive = true;
            record.keepAliveUserId = *userId;
            log("keep-alive uid=" + std::to_string(*userId));
            store(std::move(record));
            return;
        }
        const SimUnwrapped unwrapped = SimWireCodec::unwrap(record.raw);
        record.tagged = unwrapped.tagged;
        record.deciphered = unwrapped.deciphered;
        record.text = unwrapped.text;
        const SimMessage message(record.text);
        fill_record(record, message);
        log("recv " + (record.method.empty() ? std::to_string(record.status) : record.method) +
            " from " + record.peerHost + ":" + std::to_string(record.peerPort) +
            (record.tagged ? " wrapped" : " plain"));
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Unparsable text is only recorded; nothing is answered.
            if (!message.valid()) {
                storeLocked(std::move(record));
            } else if (message.isRequest()) {
                handleRequest(std::move(record), message);
            } else {
                handleAnswer(std::move(record), message);
            }
        }
        // Waiters are notified after the lock is released, so they can take it at once.
        changed.notify_all();
    }

    void store(SipDatagramRecord record) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            storeLocked(std::move(record));
        }
        changed.notify_all();
    }

    void storeLocked(SipDatagramRecord record) {
        lastPeer = std::make_pair(record.peerHost, record.peerPort);
        received.push_back(std::move(record));
        trim(received);
    }

    // The steps run in this order: ACK handling, retransmission, new transaction, dialog
    // bookkeeping, scripts that answer before any challenge, the digest challenge, other scripts,
    // and finally the built-in answers.
    void handleRequest(SipDatagramRecord record, const SimMessage& request) {
        const std::string method = request.method();
        const std::string key = transaction_key(request, method);
        // An ACK gets no transaction and no answer; checkAck and ackReceived are its only effects.
        if (method == "ACK") {
            checkAck(request, key);
            ackReceived(request);
            storeLocked(std::move(record));
            return;
        }
        auto known = serverTransactions.find(key);
        // A retransmission gets the last answer again, sent to the retransmission's source. The
        // empty key keeps state from changing twice. If no answer has gone out yet, such as one
        // held back by a delay or dropped, it gets nothing.
        if (known != serverTransactions.end()) {  // a retransmission
            if (!known->second.lastAnswer.empty()) {
                const SimUnwrapped again = SimWireCodec::unwrap(known->second.lastAnswer);
                schedule(Pending{Clock::now(), known->second.lastAnswer, again.text,
                                 record.peerHost, record.peerPort, "", 0, false});
            }
            storeLocked(std::move(record));
            return;
        }
        ServerTransaction transaction;
        transaction.requestText = record.text;
        transaction.method = method;
        transaction.callId = request.callId();
        transaction.cseq = request.cseqNumber();
        transaction.host = record.peerHost;
        transaction.port = record.peerPort;
        // An initial request gets a fresh tag; an in-dialog one keeps the tag it carries.
        transaction.toTag = request.toTag().empty() ? token("sim") : request.toTag();
        const bool inDialog = !request.toTag().empty();
        transaction.inDialog = inDialog;
        // A CANCEL reuses its INVITE's CSeq number, so it is left out of both ordering checks.
        if (method != "CANCEL") checkCSeqRises(request);
        if (method != "CANCEL" && inDialog) checkOneRequestInFlight(request);
        remember(serverTransactions, serverTransactionOrder, key, std::move(transaction));

        // A re-INVITE is scripted under its own key, so scripts for "INVITE" answer only initial
        // INVITEs.
        const std::string scriptKey = method == "INVITE" && inDialog ? "re-INVITE" : method;
        const std::string user = request.fromUser();
        // Dialog bookkeeping runs before any script answers, so a scripted call still gets a
        // dialog record.
        requestReceived(request, key, inDialog);

        // A script that answers before the challenge leaves record.digest at NotChecked.
        if (auto script = takeScript(scriptKey, user, true)) {
            storeLocked(std::move(record));
            scheduleAnswers(key, request, script->answers);
            return;
        }
        const int challengeStatus = challengeFor(method, inDialog);
        if (challengeStatus != 0) {
            // Missing credentials get the method's challenge status. Invalid credentials on a
            // REGISTER get wrongCredentialsStatus instead: 401 challenges again with a new nonce
            // through completeAnswer, while 403 refuses.
            record.digest = checkDigest(request);
            if (record.digest != SipDatagramRecord::Digest::Valid) {
                SipAnswerScript challenge;
                challenge.status =
                    record.digest == SipDatagramRecord::Digest::Invalid && method == "REGISTER"
                        ? registrar.wrongCredentialsStatus
                        : challengeStatus;
                storeLocked(std::move(record));
                scheduleAnswers(key, request, {challenge});
                return;
            }
        }
        storeLocked(std::move(record));
        if (auto script = takeScript(scriptKey, user, false)) {
            scheduleAnswers(key, request, script->answers);
            return;
        }
        builtIn(request, key, inDialog);
    }

    int challengeFor(const std::string& method, bool inDialog) const {
        // Every REGISTER is challenged when the registrar demands it, in-dialog or not. For INVITE
        // only 401 and 407 count; another value, such as 403, turns the challenge off.
        if (method == "REGISTER" && registrar.challenge) return 401;
        if (method == "INVITE" && !inDialog &&
            (calls.challengeStatus == 401 || calls.challengeStatus == 407)) {
            return calls.challengeStatus;
        }
        return 0;
    }

    // Reports Invalid when the value does not parse, the user has no account, the realm differs,
    // the nonce is not one still remembered, or the response differs. The hex comparison ignores
    // case.
    SipDatagramRecord::Digest checkDigest(const SimMessage& request) const {
        const std::optional<std::string> value = request.credentials();
        if (!value) return SipDatagramRecord::Digest::Missing;
        const auto credentials = SipDigest::parse(*value);
        if (!credentials) return SipDatagramRecord::Digest::Invalid;
        const auto account = accounts.find(credentials->username);
        if (account == accounts.end() || credentials->realm != realmText() ||
            nonces.count(credentials->nonce) == 0) {
            return SipDatagramRecord::Digest::Invalid;
        }
        // The method is the request's own, so a REGISTER's response is computed with "REGISTER".
        const std::string expected =
            SipDigest::expectedResponse(*credentials, request.method(), account->second);
        return strcasecmp(expected.c_str(), credentials->response.c_str()) == 0
                   ? SipDatagramRecord::Digest::Valid
                   : SipDatagramRecord::Digest::Invalid;
    }

    // Dialog bookkeeping for a new request from the client, whoever answers it.
    void requestReceived(const SimMessage& request, const std::string& key, bool inDialog) {
        const std::string method = request.method();
        const std::string callId = request.callId();
        auto found = dialogs.find(callId);
        // A new INVITE with a Call-ID already in use resets that dialog's record; sdpVersion and
        // the other Dialog fields stay as they were.
        if (method == "INVITE" && !inDialog) {
            Dialog& dialog = dialogs[callId];
            dialog.record = SipDialogRecord{};
            dialog.record.callId = callId;
            dialog.record.clientUser = request.fromUser();
            dialog.record.clientTag = request.fromTag();
            // The transaction was remembered just before this call, so indexing by key finds it
            // rather than inserting an empty one.
            dialog.record.serverTag = serverTransactions[key].toTag;
            dialog.record.clientTarget = request.contactUri();
            dialog.record.peerHost = serverTransactions[key].host;
            dialog.record.peerPort = serverTransactions[key].port;
            dialog.record.clientSdp = request.body();
            dialog.localUri = request.toUri();
            dialog.remoteUri = request.fromUri();
            dialog.inviteKey = key;
            return;
        }
        // In-dialog requests under an unknown Call-ID change no dialog.
        if (found == dialogs.end()) return;
        SipDialogRecord& dialog = found->second.record;
        if (method == "INVITE") {
            dialog.reInvites += 1;
            if (!request.body().empty()) dialog.clientSdp = request.body();
            if (!request.contactUri().empty()) dialog.clientTarget = request.contactUri();
        } else if (method == "BYE") {
            dialog.byeFromClient = true;
            if (const auto emodel = request.header("Emodel")) dialog.emodel = *emodel;
            // The dialog counts as ended as soon as the BYE arrives, whatever answer it later
            // gets.
            dialog.state = SipDialogState::Terminated;
        }
    }

    // --- what a strict server checks ---------------------------------------------------
    void violation(const std::string& what) {
        // Violations are only collected and logged; the request is still handled normally.
        violations.push_back(what);
        log("violation: " + what);
    }

    // A new request (not ACK or CANCEL) takes a CSeq number above the client's earlier ones
    // with the same Call-ID.
    void checkCSeqRises(const SimMessage& request) {
        const int number = request.cseqNumber();
        // The first request in a Call-ID sets the baseline. With REGISTER CSeq 2 already seen, a
        // new REGISTER (new branch) with CSeq 2 gives "REGISTER with CSeq 2 after 2 in Call-ID
        // ...". Retransmissions are caught earlier and never get here.
        auto [earlier, first] = clientCSeqs.try_emplace(request.callId(), number);
        if (first) return;
        if (number <= earlier->second) {
            violation(request.method() + " with CSeq " + std::to_string(number) + " after " +
                      std::to_string(earlier->second) + " in Call-ID " + request.callId());
        }
        earlier->second = std::max(earlier->second, number);
    }

    // A new request inside a dialog comes once the client's earlier one there has its final
    // answer (RFC 3261 12.2.1.1: a far end refuses a lower CSeq that a proxy delivers late).
    // Only an answer the server still holds back is seen here: one never sent leaves the
    // client to its own time-out.
    void checkOneRequestInFlight(const SimMessage& request) {
        // Only final answers still queued are examined. The earlier transaction must be in-dialog,
        // not final, not a CANCEL, have the same Call-ID and a different CSeq; at most one
        // violation is reported per request.
        for (const Pending& item : pending) {
            if (item.status < 200 || item.transactionKey.empty()) continue;
            const auto earlier = serverTransactions.find(item.transactionKey);
            if (earlier == serverTransactions.end()) continue;
            const ServerTransaction& open = earlier->second;
            if (!open.inDialog || open.final || open.method == "CANCEL" ||
                open.callId != request.callId() || open.cseq == request.cseqNumber()) {
                continue;
            }
            violation(request.method() + " with CSeq " + std::to_string(request.cseqNumber()) +
                      " while " + open.method + " with CSeq " + std::to_string(open.cseq) +
                      " waits for its final answer in Call-ID " + request.callId());
            return;
        }
    }

    // An ACK acknowledges a final answer to an INVITE of the same Call-ID and CSeq number;
    // one for an answer above 2xx belongs to the INVITE's transaction (its branch).
    void checkAck(const SimMessage& ack, const std::string& ackKey) {
        // The first INVITE transaction with the ACK's Call-ID and CSeq that has a final answer
        // sent is taken. An ACK arriving while that final answer is still queued matches none.
        for (const auto& [key, transaction] : serverTransactions) {
            if (transaction.method != "INVITE" || transaction.callId != ack.callId() ||
                transaction.cseq != ack.cseqNumber() || !transaction.final) {
                continue;
            }
            // An ACK for a failure must reuse the INVITE's branch; a 2xx ACK has a new branch by
            // rule, so its branch is not checked.
            if (transaction.finalStatus >= 300 && key != transaction_key(ack, "INVITE")) {
                violation("ACK of a " + std::to_string(transaction.finalStatus) +
                          " with another branch than its INVITE's (" + ackKey + ")");
            }
            return;
        }
        violation("ACK matching no answered INVITE: Call-ID " + ack.callId() + " CSeq " +
                  std::to_string(ack.cseqNumber()));
    }

    // ACKs are counted whether or not checkAck found them valid. An ACK body becomes the client's
    // SDP.
    void ackReceived(const SimMessage& ack) {
        auto found = dialogs.find(ack.callId());
        if (found == dialogs.end()) return;
        found->second.record.ackCount += 1;
        if (!ack.body().empty()) found->second.record.clientSdp = ack.body();
    }

    // --- built-in answers ---------------------------------------------------------------
    void builtIn(const SimMessage& request, const std::string& key, bool inDialog) {
        const std::string method = request.method();
        // Every built-in answer starts as a 200 unless changed below.
        SipAnswerScript ok;
        if (method == "REGISTER") {
            scheduleAnswers(key, request, {registrarAnswer(request)});
        } else if (method == "INVITE" && !inDialog) {
            scheduleAnswers(key, request, calls.answers);
        } else if (method == "INVITE") {
            // With re-INVITE answers turned off, the re-INVITE gets no answer at all.
            if (!calls.answerReInvites) return;
            auto dialog = dialogs.find(request.callId());
            // The version rises before completeAnswer builds the SDP, so each answered re-INVITE
            // carries a higher SDP version.
            if (dialog != dialogs.end()) dialog->second.sdpVersion += 1;
            ok.withSdp = true;
            scheduleAnswers(key, request, {ok});
        } else if (method == "CANCEL") {
            cancel(request, key);
        } else if (method == "BYE") {
            // A BYE is answered 200 for any Call-ID with a dialog record, even a terminated one,
            // and 481 otherwise.
            if (dialogs.count(request.callId()) == 0) ok.status = 481;
            scheduleAnswers(key, request, {ok});
        } else if (method == "SUBSCRIBE") {
            subscribe(request, key, inDialog);
        } else if (method == "PUBLISH") {
            ok.headers = {{"SIP-ETag", token("etag")},
                          {"Expires", std::to_string(request.expires().value_or(3600))}};
            scheduleAnswers(key, request, {ok});
        } else if (method == "REFER") {
            ok.status = 202;
            scheduleAnswers(key, request, {ok});
        } else {
            // Any other method, such as INFO, MESSAGE, NOTIFY or UPDATE, gets a plain 200; only
            // OPTIONS also lists Allow and Accept.
            if (method == "OPTIONS") {
                ok.headers = {{"Allow",
                               "INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, MESSAGE, NOTIFY, "
                               "SUBSCRIBE, REFER, PUBLISH, UPDATE"},
                              {"Accept", "application/sdp"}};
            }
            scheduleAnswers(key, request, {ok});
        }
    }

    // The order matters: the 423 check comes first, then removal, then the grant. With minExpires
    // 60, asking for 30 gives 423 with Min-Expires: 60, while asking for 0 still removes the
    // binding.
    SipAnswerScript registrarAnswer(const SimMessage& request) {
        SipAnswerScript answer;
        const int asked = request.expires().value_or(3600);
        if (registrar.minExpires > 0 && asked > 0 && asked < registrar.minExpires) {
            answer.status = 423;
            answer.headers = {{"Min-Expires", std::to_string(registrar.minExpires)}};
            return answer;
        }
        if (asked == 0 || request.contactUri() == "*") {
            answer.headers = {{"Expires", "0"}};
            return answer;
        }
        // With grantedExpires 20 and a request for 3600, the 200 carries "Contact:
        // <uri>;expires=20" and "Expires: 20".
        const int granted = registrar.grantedExpires.value_or(asked);
        const std::string contact = request.contactUri();
        if (!contact.empty()) {
            answer.headers.push_back(
                {"Contact", angle(contact) + ";expires=" + std::to_string(granted)});
        }
        answer.headers.push_back({"Expires", std::to_string(granted)});
        return answer;
    }

    void cancel(const SimMessage& request, const std::string& key) {
        SipAnswerScript ok;
        // The CANCEL's own branch, or its Call-ID and CSeq when it has no branch, finds the
        // INVITE's transaction.
        auto invite = serverTransactions.find(transaction_key(request, "INVITE"));
        if (invite == serverTransactions.end()) {
            ok.status = 481;
            scheduleAnswers(key, request, {ok});
            return;
        }
        // The INVITE's branch alone does not make the match: Call-ID and CSeq number too.
        if (invite->second.callId != request.callId() ||
            invite->second.cseq != request.cseqNumber()) {
            violation("CANCEL with Call-ID " + request.callId() + " CSeq " +
                      std::to_string(request.cseqNumber()) + " does not match its INVITE (" +
                      invite->second.callId + " CSeq " + std::to_string(invite->second.cseq) + ")");
            ok.status = 481;
            scheduleAnswers(key, request, {ok});
            return;
        }
        // Once the INVITE already has its final answer sent, the CANCEL gets only its 200.
        scheduleAnswers(key, request, {ok});
        if (invite->second.final) return;
        const std::string inviteKey = invite->first;
        // Answers to the INVITE still queued, such as a delayed 200, are dropped, and a 487 takes
        // their place. The 487 goes to the INVITE's source with the INVITE's To tag.
        pending.erase(
            std::remove_if(pending.begin(), pending.end(),
                           [&](const Pending& p) { return p.transactionKey == inviteKey; }),
            pending.end());
        // The flag makes inviteAnswerSent record the 487 as Cancelled rather than Failed.
        invite->second.cancelled = true;
        SipAnswerScript terminated;
        terminated.status = 487;
        const SimMessage inviteRequest(invite->second.requestText);
        scheduleAnswers(inviteKey, inviteRequest, {terminated});
    }

    void subscribe(const SimMessage& request, const std::string& key, bool inDialog) {
        // An Expires of 0 is answered as given, and the NOTIFY then says
        // "terminated;reason=timeout".
        const int expires = request.expires().value_or(calls.subscribeExpires);
        SipAnswerScript ok;
        ok.headers = {{"Expires", std::to_string(expires)}};
        scheduleAnswers(key, request, {ok});
        const std::string callId = request.callId();
        if (!inDialog) {
            // The dialog is marked Confirmed as soon as the 200 is queued, before it is sent.
            Dialog& dialog = dialogs[callId];
            dialog.record = SipDialogRecord{};
            dialog.record.kind = "SUBSCRIBE";
            dialog.record.callId = callId;
            dialog.record.clientUser = request.fromUser();
            dialog.record.clientTag = request.fromTag();
            dialog.record.serverTag = serverTransactions[key].toTag;
            dialog.record.clientTarget = request.contactUri();
            dialog.record.peerHost = serverTransactions[key].host;
            dialog.record.peerPort = serverTransactions[key].port;
            dialog.record.state = SipDialogState::Confirmed;
            dialog.record.finalStatus = 200;
            dialog.localUri = request.toUri();
            dialog.remoteUri = request.fromUri();
        }
        if (!calls.notifyOnSubscribe) return;
        auto dialog = dialogs.find(callId);
        if (dialog == dialogs.end()) return;
        SipOutgoingRequest notify;
        notify.method = "NOTIFY";
        notify.headers = {
            {"Event", request.header("Event").value_or("presence")},
            {"Subscription-State", expires > 0 ? "active;expires=" + std::to_string(expires)
                                               : std::string("terminated;reason=timeout")}};
        if (expires == 0) dialog->second.record.state = SipDialogState::Terminated;
        // The NOTIFY is queued after the 200 with a due time no earlier, and sendDue keeps queue
        // order, so the 200 goes out first.
        queueInDialog(dialog->second, notify);
    }

    // --- requests to the client ---------------------------------------------------------
    std::string requestText(const std::string& method, const std::string& requestUri,
                            const std::string& fromHeader, const std::string& toHeader,
                            const std::string& callId, int cseq, const std::string& branch,
                            const SipOutgoingRequest& request, const std::string& body) const {
        // The Via carries rport and the server's own address. The test's headers follow the fixed
        // ones. Content-Type is added only with a body, while Content-Length is always present.
        std::string text = method + " " + requestUri + " SIP/2.0\r\n";
        text += "Via: SIP/2.0/UDP " + owner.host_ + ":" + std::to_string(owner.port_) +
                ";branch=" + branch + ";rport\r\n";
        text += "Max-Forwards: 70\r\n";
        text += "From: " + fromHeader + "\r\n";
        text += "To: " + toHeader + "\r\n";
        text += "Call-ID: " + callId + "\r\n";
        text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
        // ACK and CANCEL carry no Contact.
        if (method != "ACK" && method != "CANCEL") text += "Contact: " + serverContact() + "\r\n";
        text += "User-Agent: operator_sim\r\n";
        for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
        if (!body.empty()) {
            text += "Content-Type: " +
                    (request.contentType.empty() ? std::string("application/sdp")
                                                 : request.contentType) +
                    "\r\n";
        }
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return text;
    }

    // Requests are due at once and carry no transaction key, so answerSent ignores them. `sent` in
    // the result means queued, not yet on the wire.
    SipSentRequest queueRequest(const std::string& text, const std::string& branch,
                                const std::string& callId, int cseq, const std::string& method,
                                const std::string& host, int port, SimWireForm form) {
        SipSentRequest result;
        result.sent = true;
        result.callId = callId;
        result.branch = branch;
        result.cseq = cseq;
        result.method = method;
        result.text = text;
        schedule(
            Pending{Clock::now(), SimWireCodec::encode(text, form), text, host, port, "", 0, true});
        return result;
    }

    SipSentRequest queueInDialog(Dialog& dialog, const SipOutgoingRequest& request) {
        SipDialogRecord& record = dialog.record;
        const std::string method = request.method;
        std::string body = request.body;
        // Only a generated offer raises the version; a body the test gives is sent as it is.
        if (body.empty() && request.withSdp) {
            dialog.sdpVersion += 1;
            body = SimSdp::offer(media(), mediaPort, dialog.sdpVersion);
        }
        // The first server request in a dialog uses CSeq 101, then 102 and so on, whatever the
        // dialog started with (1 when the server was the caller).
        record.serverCSeq = std::max(record.serverCSeq, 100) + 1;
        const std::string branch = "z9hG4bK" + token("sim");
        const std::string fromHeader = with_tag(dialog.localUri, record.serverTag);
        // The request goes to the client's Contact, or to its URI from the dialog when no Contact
        // is known.
        const std::string target =
            record.clientTarget.empty() ? dialog.remoteUri : record.clientTarget;
        const std::string text =
            requestText(method, target, fromHeader, with_tag(dialog.remoteUri, record.clientTag),
                        record.callId, record.serverCSeq, branch, request, body);
        // Marked in-dialog so that handleAnswer does not treat the answer to a server re-INVITE as
        // the answer to the initial INVITE.
        ClientTransaction transaction{method,          record.callId,   record.serverCSeq,
                                      target,          fromHeader,      dialog.remoteUri,
                                      record.peerHost, record.peerPort, true};
        rememberClient(branch, std::move(transaction));
        if (method == "INVITE") {
            record.reInvites += 1;
            if (!body.empty()) record.serverSdp = body;
        }
        if (method == "BYE") record.byeFromServer = true;
        return queueRequest(text, branch, record.callId, record.serverCSeq, method, record.peerHost,
                            record.peerPort, request.form);
    }

    // Where a request to the client goes, and the user it is for.
    std::optional<SipBinding> destination(const SipOutgoingRequest& request) const {
        // Without a user, the binding with the latest registeredAt is used. With a user that has
        // no binding, only the user name is kept, and the host comes from the request or from
        // lastPeer.
        SipBinding target;
        if (!request.user.empty()) {
            auto found = bindings.find(request.user);
            if (found != bindings.end()) target = found->second;
        } else if (!bindings.empty()) {
            const auto latest = std::max_element(
                bindings.begin(), bindings.end(), [](const auto& a, const auto& b) {
                    return a.second.registeredAt < b.second.registeredAt;
                });
            target = latest->second;
        }
        if (!request.user.empty()) target.user = request.user;
        if (!request.host.empty()) {
            target.host = request.host;
            target.port = request.port;
        }
        if (target.host.empty() && lastPeer) {
            target.host = lastPeer->first;
            target.port = lastPeer->second;
        }
        if (target.host.empty() || target.port <= 0) return std::nullopt;
        // An explicit host also overrides the registered Contact, so the Request-URI always names
        // where the datagram goes.
        if (target.contact.empty() || !request.host.empty()) {
            target.contact = "sip:" + (target.user.empty() ? std::string() : target.user + "@") +
                             target.host + ":" + std::to_string(target.port);
        }
        // Without a registered AOR, the To URI names the user at the server's own host and port.
        if (target.aor.empty()) {
            target.aor = "sip:" + (target.user.empty() ? std::string() : target.user + "@") +
                         owner.host_ + ":" + std::to_string(owner.port_);
        }
        return target;
    }

    SipSentRequest queueOutOfDialog(const SipOutgoingRequest& request) {
        const auto target = destination(request);
        // Returns an unsent result when no host or port can be found.
        if (!target) return {};
        const std::string callId =
            request.callId.empty() ? token("sim-call-") + "@" + owner.host_ : request.callId;
        const std::string branch = "z9hG4bK" + token("sim");
        const std::string fromTag = token("sim");
        const std::string fromUri =
            "sip:" + request.fromUser + "@" + owner.host_ + ":" + std::to_string(owner.port_);
        std::string body = request.body;
        if (body.empty() && request.withSdp) body = SimSdp::offer(media(), mediaPort, 1);
        const std::string text =
            requestText(request.method, target->contact, with_tag(fromUri, fromTag),
                        with_tag(target->aor, request.toTag), callId, 1, branch, request, body);
        rememberClient(branch, ClientTransaction{request.method, callId, 1, target->contact,
                                                 with_tag(fromUri, fromTag), target->aor,
                                                 target->host, target->port, false});
        // INVITE and SUBSCRIBE open a dialog under the Call-ID. The INVITE text and branch are
        // kept so that sendCancel can rebuild a matching CANCEL.
        if (request.method == "INVITE" || request.method == "SUBSCRIBE") {
            Dialog& dialog = dialogs[callId];
            dialog.record.kind = request.method;
            dialog.record.callId = callId;
            dialog.record.serverIsCaller = true;
            dialog.record.clientUser = target->user;
            dialog.record.serverTag = fromTag;
            dialog.record.clientTarget = target->contact;
            dialog.record.peerHost = target->host;
            dialog.record.peerPort = target->port;
            dialog.record.serverSdp = body;
            dialog.record.serverCSeq = 1;
            dialog.localUri = fromUri;
            dialog.remoteUri = target->aor;
            dialog.inviteBranch = branch;
            dialog.inviteText = text;
        }
        return queueRequest(text, branch, callId, 1, request.method, target->host, target->port,
                            request.form);
    }

    // The client's answer to one of the server's requests.
    void handleAnswer(SipDatagramRecord record, const SimMessage& answer) {
        // Every answer is recorded first; one whose branch matches no request the server sent
        // changes nothing else.
        storeLocked(std::move(record));
        auto& transactions = answer.cseqMethod() == "CANCEL" ? clientCancels : clientTransactions;
        auto found = transactions.find(answer.branch());
        if (found == transactions.end()) return;
        const ClientTransaction& transaction = found->second;
        const int status = answer.status();
        auto dialogEntry = dialogs.find(transaction.callId);
        if (dialogEntry != dialogs.end()) {
            SipDialogRecord& dialog = dialogEntry->second.record;
            // When the server was the caller, the client's tag is learned from its first tagged
            // answer.
            if (!answer.toTag().empty() && dialog.clientTag.empty() && dialog.serverIsCaller) {
                dialog.clientTag = answer.toTag();
            }
            if (!answer.body().empty()) dialog.clientSdp = answer.body();
            // The first final answer fixes the state, and later ones, such as a retransmitted 200,
            // leave it. A 487 counts as Cancelled whether or not the server sent a CANCEL.
            if (transaction.method == "INVITE" && !transaction.inDialog) {
                if (status >= 200 && status < 300 && !answer.contactUri().empty()) {
                    dialog.clientTarget = answer.contactUri();
                }
                if (status > 100 && status < 200 && dialog.state == SipDialogState::Proceeding) {
                    dialog.state = SipDialogState::Early;
                } else if (status >= 200 && dialog.finalStatus == 0) {
                    dialog.finalStatus = status;
                    dialog.state = status < 300    ? SipDialogState::Confirmed
                                   : status == 487 ? SipDialogState::Cancelled
                                                   : SipDialogState::Failed;
                }
            }
            // Every final answer to the initial SUBSCRIBE updates the state, not just the first.
            if (transaction.method == "SUBSCRIBE" && !transaction.inDialog && status >= 200) {
                dialog.finalStatus = status;
                dialog.state = status < 300 ? SipDialogState::Confirmed : SipDialogState::Failed;
            }
            if (transaction.method == "BYE" && status >= 200) {
                dialog.byeAnswerStatus = status;
                if (const auto emodel = answer.header("Emodel")) dialog.emodel = *emodel;
                dialog.state = SipDialogState::Terminated;
            }
        }
        // Every final answer to any INVITE the server sent is acknowledged, including
        // retransmitted 200s and answers to re-INVITEs.
        if (transaction.method == "INVITE" && status >= 200 && calls.ackAnswers)
            acknowledge(transaction, answer);
    }

    void acknowledge(const ClientTransaction& transaction, const SimMessage& answer) {
        const int status = answer.status();
        const bool success = status < 300;
        // A 2xx is acknowledged end to end (new branch, to the Contact); a failure hop by hop.
        const std::string branch = success ? "z9hG4bK" + token("sim") : answer.branch();
        std::string requestUri = transaction.requestUri;
        if (success && !answer.contactUri().empty()) requestUri = answer.contactUri();
        SipOutgoingRequest none;
        none.headers.clear();
        // The ACK keeps the INVITE's CSeq number, and its To carries the tag from the answer. It
        // is not remembered as a transaction.
        const std::string text = requestText(
            "ACK", requestUri, transaction.fromHeader, with_tag(transaction.toUri, answer.toTag()),
            transaction.callId, transaction.cseq, branch, none, "");
        queueRequest(text, branch, transaction.callId, transaction.cseq, "ACK", transaction.host,
                     transaction.port, SimWireForm::Wrapped);
    }

    // --- the server's thread ------------------------------------------------------------
    int nextTimeoutMs() const {
        std::lock_guard<std::mutex> guard(mutex);
        // With nothing queued, the wait is capped at one second.
        if (pending.empty()) return 1000;
        Clock::time_point first = pending.front().due;
        for (const Pending& item : pending) first = std::min(first, item.due);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now());
        // The wait is up to the earliest due item plus 1 ms, so poll does not return just before
        // it is due. duration_cast truncates, so 250.4 ms gives 251. Overdue items give 0, and the
        // cap is 1000 ms.
        return static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 1000));
    }

    void wake() const {
        // A full pipe makes the non-blocking write fail, which does not matter because the loop
        // wakes anyway.
        if (wakeWrite < 0) return;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    }

    void run() {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                // stopping is checked at the top of each loop, after wake() has interrupted the
                // poll.
                if (stopping) return;
            }
            pollfd fds[2] = {{socket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            const int ready = ::poll(fds, 2, nextTimeoutMs());
            if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
                char bytes[64];
                // The wake pipe is non-blocking, so this loop drains every pending byte and stops
                // when empty.
                while (::read(wakeRead, bytes, sizeof bytes) > 0) {
                }
            }
            // At most one datagram is read per loop; poll returns again at once while more are
            // waiting.
            if (ready > 0 && (fds[0].revents & POLLIN) != 0) receiveOne();
            // sendDue runs on every pass, so queued items go out after a wake, a receive or a
            // timeout alike.
            sendDue();
        }
    }
};

// ---------------------------------------------------------------------------------------

SipServer::SipServer() : impl_(std::make_unique<Impl>(*this)) {}

SipServer::~SipServer() { stop(); }

// On any failure, fail calls stop to close whatever was opened so far.
bool SipServer::start(std::uint16_t port, const std::string& host, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        stop();
        return false;
    };
    if (impl_->socket >= 0) {
        if (error != nullptr) *error = "already started";
        return false;
    }
    sockaddr_in address{};
    // The host must be an IPv4 literal. Port 0 lets the system choose, and getsockname then reads
    // the real port into port_.
    if (!to_address(host, port, address)) return fail("bad host " + host);
    impl_->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (impl_->socket < 0) return fail("socket: " + std::string(std::strerror(errno)));
    if (::bind(impl_->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return fail("bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    getsockname(impl_->socket, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    host_ = host;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return fail("pipe");
    impl_->wakeRead = ends[0];
    impl_->wakeWrite = ends[1];
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        // stopping is reset so that a server stopped earlier can be started again.
        impl_->stopping = false;
    }
    // The thread starts last, once the socket and pipe descriptors are set.
    impl_->thread = std::thread([this] { impl_->run(); });
    return true;
}

// Bindings, dialogs, records and scripts survive stop; only the queued sends are dropped.
void SipServer::stop() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    for (int* fd : {&impl_->socket, &impl_->wakeRead, &impl_->wakeWrite}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->pending.clear();
}

std::string SipServer::uri() const { return "sip:" + host_ + ":" + std::to_string(port_); }

void SipServer::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard<std::mutex> guard(impl_->logMutex);
    impl_->logSink = std::move(log);
}

// --- scripts ----------------------------------------------------------------------------

void SipServer::scriptOnce(const std::string& method, SipAnswerScript script) {
    // The shortcut makes a script for any user, answering after any challenge, with one answer.
    scriptOnce(method, SipScript{"", {std::move(script)}, false});
}

void SipServer::scriptAlways(const std::string& method, SipAnswerScript script) {
    scriptAlways(method, SipScript{"", {std::move(script)}, false});
}

// One-shot scripts are used in the order added, subject to their user and beforeChallenge.
void SipServer::scriptOnce(const std::string& method, SipScript script) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->once[method].push_back(std::move(script));
}

// A standing script replaces any earlier one with the same user and beforeChallenge, so each such
// pair has at most one per method key.
void SipServer::scriptAlways(const std::string& method, SipScript script) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    auto& standing = impl_->always[method];
    standing.erase(std::remove_if(standing.begin(), standing.end(),
                                  [&](const SipScript& s) {
                                      return s.user == script.user &&
                                             s.beforeChallenge == script.beforeChallenge;
                                  }),
                   standing.end());
    standing.push_back(std::move(script));
}

// Registrar and call settings, accounts and records stay.
void SipServer::clearScripts() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->once.clear();
    impl_->always.clear();
}

// --- registrar --------------------------------------------------------------------------

void SipServer::setRegistrar(SipRegistrarSettings settings) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->registrar = std::move(settings);
}

SipRegistrarSettings SipServer::registrar() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->registrar;
}

// A new password takes effect for the next digest check; nonces already issued stay valid.
void SipServer::setAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->accounts[user] = password;
}

void SipServer::removeAccount(const std::string& user) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->accounts.erase(user);
}

std::string SipServer::realm() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->realmText();
}

std::vector<SipBinding> SipServer::bindings() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<SipBinding> all;
    for (const auto& [user, binding] : impl_->bindings) all.push_back(binding);
    return all;
}

std::optional<SipBinding> SipServer::binding(const std::string& user) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    auto found = impl_->bindings.find(user);
    if (found == impl_->bindings.end()) return std::nullopt;
    return found->second;
}

// A registerCount of 0 or less waits for the user to have no binding; 2 waits for the second
// accepted REGISTER, for example a refresh. Bindings change only once the 200 has been handed to
// sendDue.
bool SipServer::waitForBinding(const std::string& user, int registerCount,
                               std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(guard, timeout, [&] {
        auto found = impl_->bindings.find(user);
        if (registerCount <= 0) return found == impl_->bindings.end();
        return found != impl_->bindings.end() && found->second.registerCount >= registerCount;
    });
}

// --- calls ------------------------------------------------------------------------------

void SipServer::setCalls(SipCallSettings settings) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->calls = std::move(settings);
}

SipCallSettings SipServer::calls() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->calls;
}

void SipServer::setMediaAddress(const std::string& host, int port) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->mediaHost = host;
    impl_->mediaPort = port;
}

std::vector<SipDialogRecord> SipServer::dialogs() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<SipDialogRecord> all;
    for (const auto& [callId, dialog] : impl_->dialogs) all.push_back(dialog.record);
    return all;
}

std::optional<SipDialogRecord> SipServer::dialog(const std::string& callId) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    auto found = impl_->dialogs.find(callId);
    if (found == impl_->dialogs.end()) return std::nullopt;
    return found->second.record;
}

// An empty callId accepts any dialog. The first match in Call-ID order is copied out. The
// predicate runs with the mutex held, so it must not call back into the server.
bool SipServer::waitForDialog(const std::string& callId, const DialogPredicate& predicate,
                              std::chrono::milliseconds timeout, SipDialogRecord* found) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(guard, timeout, [&] {
        for (const auto& [id, dialog] : impl_->dialogs) {
            if ((callId.empty() || id == callId) && predicate(dialog.record)) {
                if (found != nullptr) *found = dialog.record;
                return true;
            }
        }
        return false;
    });
}

bool SipServer::waitForDialogState(const std::string& callId, SipDialogState state,
                                   std::chrono::milliseconds timeout,
                                   SipDialogRecord* found) const {
    return waitForDialog(
        callId, [state](const SipDialogRecord& dialog) { return dialog.state == state; }, timeout,
        found);
}

// --- requests to the client -------------------------------------------------------------

SipSentRequest SipServer::sendRequest(const SipOutgoingRequest& request) {
    // Returns an unsent result when the server is not started. wake makes run send the new item at
    // once instead of after its poll timeout.
    SipSentRequest result;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        if (impl_->socket < 0) return result;
        result = impl_->queueOutOfDialog(request);
    }
    impl_->wake();
    impl_->changed.notify_all();
    return result;
}

SipSentRequest SipServer::sendInDialog(const std::string& callId,
                                       const SipOutgoingRequest& request) {
    SipSentRequest result;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        auto found = impl_->dialogs.find(callId);
        if (impl_->socket < 0 || found == impl_->dialogs.end()) return result;
        result = impl_->queueInDialog(found->second, request);
    }
    impl_->wake();
    impl_->changed.notify_all();
    return result;
}

SipSentRequest SipServer::sendBye(const std::string& callId, const std::string& reasonText,
                                  int cause) {
    SipOutgoingRequest bye;
    bye.method = "BYE";
    // The Reason header is added only when text is given.
    if (!reasonText.empty()) {
        bye.headers = {
            {"Reason", "SIP;cause=" + std::to_string(cause) + ";text=\"" + reasonText + "\""}};
    }
    return sendInDialog(callId, bye);
}

SipSentRequest SipServer::sendHold(const std::string& callId, bool hold) {
    SipOutgoingRequest reInvite;
    reInvite.method = "INVITE";
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        auto found = impl_->dialogs.find(callId);
        if (found == impl_->dialogs.end()) return {};
        // The offer is built here with a raised version, so sendInDialog, seeing a body, does not
        // raise it again. A hold offer is sendonly.
        found->second.sdpVersion += 1;
        reInvite.body =
            SimSdp::offer(impl_->media(), impl_->mediaPort, found->second.sdpVersion,
                          hold ? SimMediaDirection::SendOnly : SimMediaDirection::SendRecv);
    }
    reInvite.headers = {{"Subject", hold ? "Call on hold" : "Call resuming"}};
    return sendInDialog(callId, reInvite);
}

SipSentRequest SipServer::sendCancel(const std::string& callId) {
    SipSentRequest result;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        auto found = impl_->dialogs.find(callId);
        // Only a dialog the server opened itself has inviteText, so only such calls can be
        // cancelled.
        if (impl_->socket < 0 || found == impl_->dialogs.end() || found->second.inviteText.empty())
            return result;
        const Impl::Dialog& dialog = found->second;
        const SimMessage invite(dialog.inviteText);
        SipOutgoingRequest none;
        // The CANCEL copies the INVITE's Request-URI, From with its tag, Call-ID, CSeq number and
        // branch. Its To carries no tag.
        const std::string text = impl_->requestText(
            "CANCEL", invite.requestUri(), with_tag(invite.fromUri(), invite.fromTag()),
            angle(invite.toUri()), callId, invite.cseqNumber(), dialog.inviteBranch, none, "");
        result = impl_->queueRequest(text, dialog.inviteBranch, callId, invite.cseqNumber(),
                                     "CANCEL", dialog.record.peerHost, dialog.record.peerPort,
                                     SimWireForm::Wrapped);
        Impl::ClientTransaction cancel{"CANCEL",
                                       callId,
                                       invite.cseqNumber(),
                                       invite.requestUri(),
                                       with_tag(invite.fromUri(), invite.fromTag()),
                                       invite.toUri(),
                                       dialog.record.peerHost,
                                       dialog.record.peerPort,
                                       false};
        // It is stored under the INVITE's branch so that handleAnswer finds the CANCEL's own
        // answer; the INVITE's 487 still matches clientTransactions.
        impl_->clientCancels[dialog.inviteBranch] = std::move(cancel);
    }
    impl_->wake();
    impl_->changed.notify_all();
    return result;
}

// Only received answers are returned, in arrival order, retransmissions included.
std::vector<SipDatagramRecord> SipServer::answers(const std::string& callId,
                                                  const std::string& cseqMethod) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<SipDatagramRecord> found;
    for (const SipDatagramRecord& record : impl_->received) {
        if (record.status > 0 && record.callId == callId && record.cseqMethod == cseqMethod)
            found.push_back(record);
    }
    return found;
}

std::optional<SipDatagramRecord> SipServer::waitForAnswer(const std::string& callId,
                                                          const std::string& cseqMethod,
                                                          int minStatus,
                                                          std::chrono::milliseconds timeout) const {
    std::optional<SipDatagramRecord> answer;
    std::unique_lock<std::mutex> guard(impl_->mutex);
    impl_->changed.wait_for(guard, timeout, [&] {
        for (const SipDatagramRecord& record : impl_->received) {
            // minStatus 200 skips provisional answers. `status > 0` keeps requests out even when
            // minStatus is 0. The result is empty when the wait times out.
            if (record.status >= minStatus && record.status > 0 && record.callId == callId &&
                record.cseqMethod == cseqMethod) {
                answer = record;
                return true;
            }
        }
        return false;
    });
    return answer;
}

// --- records ----------------------------------------------------------------------------

std::vector<SipDatagramRecord> SipServer::datagrams() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return {impl_->received.begin(), impl_->received.end()};
}

std::vector<SipDatagramRecord> SipServer::sentDatagrams() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return {impl_->sent.begin(), impl_->sent.end()};
}

// Retransmitted copies are included; transactionRequests leaves them out.
std::vector<SipDatagramRecord> SipServer::requests(const std::string& method) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<SipDatagramRecord> selected;
    for (const SipDatagramRecord& record : impl_->received) {
        if (!record.method.empty() && (method.empty() || record.method == method))
            selected.push_back(record);
    }
    return selected;
}

namespace {

// Requests of that method (all for an empty one) one per transaction: a copy sent again (the
// same method, Call-ID and CSeq number) is left out.
template <typename Records>
std::vector<SipDatagramRecord> distinct_requests(const Records& received, const std::string& method) {
    std::vector<SipDatagramRecord> distinct;
    for (const SipDatagramRecord& record : received) {
        if (record.method.empty() || (!method.empty() && record.method != method)) continue;
        // Retransmitted copies of an INVITE count once, while a CANCEL with the same CSeq is kept
        // as well, because its method differs.
        const bool resent =
            std::any_of(distinct.begin(), distinct.end(), [&](const SipDatagramRecord& kept) {
                return kept.method == record.method && kept.callId == record.callId &&
                       kept.cseqNumber == record.cseqNumber;
            });
        if (!resent) distinct.push_back(record);
    }
    return distinct;
}

}  // namespace

std::vector<SipDatagramRecord> SipServer::transactionRequests(const std::string& method) const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return distinct_requests(impl_->received, method);
}

std::vector<std::int64_t> SipServer::keepAliveUserIds() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<std::int64_t> ids;
    for (const SipDatagramRecord& record : impl_->received) {
        if (record.keepAlive) ids.push_back(record.keepAliveUserId);
    }
    return ids;
}

std::vector<SipServer::Clock::time_point> SipServer::keepAliveTimes() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    std::vector<Clock::time_point> times;
    for (const SipDatagramRecord& record : impl_->received) {
        if (record.keepAlive) times.push_back(record.receivedAt);
    }
    return times;
}

// Violations persist across clearRecords and stop.
std::vector<std::string> SipServer::violations() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->violations;
}

// Only the datagram records are cleared; bindings, dialogs and violations stay.
void SipServer::clearRecords() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->received.clear();
    impl_->sent.clear();
}

// The limit applies at once and on every new record.
void SipServer::setRecordLimit(std::size_t limit) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->recordLimit = limit;
    impl_->trim(impl_->received);
    impl_->trim(impl_->sent);
}

bool SipServer::waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(guard, timeout, [&] {
        // Every wake-up copies all records while the mutex is held, so the predicate must not call
        // back into the server.
        const std::vector<SipDatagramRecord> records(impl_->received.begin(),
                                                     impl_->received.end());
        return predicate(records);
    });
}

bool SipServer::waitForRequests(const std::string& method, std::size_t count,
                                std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(guard, timeout, [&] {
        return static_cast<std::size_t>(std::count_if(
                   impl_->received.begin(), impl_->received.end(), [&](const SipDatagramRecord& r) {
                       return !r.method.empty() && (method.empty() || r.method == method);
                   })) >= count;
    });
}

bool SipServer::waitForTransactionRequests(const std::string& method, std::size_t count,
                                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(
        guard, timeout, [&] { return distinct_requests(impl_->received, method).size() >= count; });
}

bool SipServer::waitForKeepAlives(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(impl_->mutex);
    return impl_->changed.wait_for(guard, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(impl_->received.begin(), impl_->received.end(),
                                 [](const SipDatagramRecord& r) { return r.keepAlive; })) >= count;
    });
}

std::optional<std::pair<std::string, int>> SipServer::lastPeer() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->lastPeer;
}

// Sent at once on the caller's thread, outside the queue and the transaction and dialog state. The
// datagram is recorded only if the send succeeded.
bool SipServer::sendText(const std::string& text, const std::string& host, int port,
                         SimWireForm form) {
    const std::vector<std::uint8_t> bytes = SimWireCodec::encode(text, form);
    if (!impl_->sendNow(bytes, host, port)) return false;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->recordSent(text, bytes, host, port);
    }
    impl_->changed.notify_all();
    return true;
}

bool SipServer::sendBytes(const std::vector<std::uint8_t>& bytes, const std::string& host,
                          int port) {
    if (!impl_->sendNow(bytes, host, port)) return false;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        // The recorded text is the deciphered text for tagged bytes, or the raw bytes as text
        // otherwise.
        impl_->recordSent(SimWireCodec::unwrap(bytes).text, bytes, host, port);
    }
    impl_->changed.notify_all();
    return true;
}

// Builds the text only: no challenge, SDP or Contact is added, since completeAnswer is not
// applied.
std::string SipServer::buildAnswer(const std::string& requestText, const SipAnswerScript& script,
                                   const std::string& toTag) {
    const SimMessage request(requestText);
    return request.answer(script, toTag);
}

}  // namespace operator_sim
