#pragma once
// The operator's SIP server on 127.0.0.1, as the client sees it: it speaks the wrapped
// datagram format, records every datagram byte for byte (and unwrapped), counts keep-alives
// with their user ids, and serves a registrar with digest challenge and calls (answers with
// SDP, CANCEL, server-side BYE with a Reason, re-INVITE on hold, requests to the client).
// Tests start it in-process on an ephemeral port and script it; the operator_sim program
// runs one for local use.
//
// How a request is answered, first match wins:
//   1. a retransmission (same branch and method as a request already handled) gets the last
//      answer already sent again, or nothing when none was sent yet; it runs no script;
//   2. an ACK is recorded (dialog state) and never answered;
//   3. a script marked beforeChallenge for its method ("REGISTER", or "*" for any) and user;
//   4. the digest check when it is on for the method (registrar: REGISTER, calls: INVITE):
//      missing or wrong credentials get the challenge;
//   5. a script for its method and user: one-shot scripts in the order given, before
//      standing ones; a method's scripts before "*" ones;
//   6. the built-in behaviour: REGISTER the registrar; INVITE the call answers (re-INVITE:
//      200 with SDP); CANCEL 200 and 487 to the INVITE (481 when its Call-ID or CSeq
//      number is not the INVITE's); BYE 200 (481 for an unknown
//      dialog); SUBSCRIBE 200 with Expires then a NOTIFY; PUBLISH 200 with SIP-ETag; REFER
//      202; anything else (MESSAGE, OPTIONS, INFO, NOTIFY, UPDATE...) 200.
// Whatever answers it, the dialog records follow what was sent and received, and a 2xx to a
// REGISTER (built-in or scripted) updates the user's binding.
//
// Nothing runs on retransmission timers: the server resends an answer only when the request
// comes again, sends each of its own requests once, and ACKs each final answer the client
// sends to its INVITEs. Bindings do not run out with time; an un-REGISTER removes them.
//
// Threads: every public member may be called from any thread; the server's own thread
// receives and sends. Records are copies taken under the server's lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/operator_sim/sip/SimWireCodec.h"
#include "tools/operator_sim/sip/SipRecords.h"
#include "tools/operator_sim/sip/SipScript.h"

namespace operator_sim {

// A request the server sent: what a test needs to find its answers.
struct SipSentRequest {
    bool sent = false;
    std::string callId;
    std::string branch;
    int cseq = 0;
    std::string method;
    std::string text;  // as sent, before wrapping
};

class SipServer {
public:
    using Clock = std::chrono::steady_clock;
    using Predicate = std::function<bool(const std::vector<SipDatagramRecord>&)>;
    using DialogPredicate = std::function<bool(const SipDialogRecord&)>;

    SipServer();
    ~SipServer();
    SipServer(const SipServer&) = delete;
    SipServer& operator=(const SipServer&) = delete;

    bool start(std::uint16_t port = 0, const std::string& host = "127.0.0.1",
               std::string* error = nullptr);
    void stop();
    std::uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }
    std::string uri() const;  // "sip:127.0.0.1:<port>"
    void setLog(std::function<void(const std::string&)> log);

    // --- Scripts ----------------------------------------------------------------------
    // Answers by request method ("OPTIONS", "re-INVITE" for an INVITE inside a dialog, or
    // "*" for any). One-shot scripts are used once each, in the order given; a standing
    // script answers every matching request (a new standing script for the same method and
    // user replaces the old one).
    void scriptOnce(const std::string& method, SipAnswerScript script);
    void scriptAlways(const std::string& method, SipAnswerScript script);
    void scriptOnce(const std::string& method, SipScript script);
    void scriptAlways(const std::string& method, SipScript script);
    void clearScripts();

    // --- Registrar --------------------------------------------------------------------
    void setRegistrar(SipRegistrarSettings settings);
    SipRegistrarSettings registrar() const;
    // Users the digest check knows (REGISTER and INVITE), with their passwords.
    void setAccount(const std::string& user, const std::string& password);
    void removeAccount(const std::string& user);
    std::string realm() const;  // the realm challenges carry
    std::vector<SipBinding> bindings() const;
    std::optional<SipBinding> binding(const std::string& user) const;
    // Wait until the user has had that many REGISTERs accepted (expires > 0), or, with
    // count 0, until the user holds no binding.
    bool waitForBinding(const std::string& user, int registerCount,
                        std::chrono::milliseconds timeout) const;

    // --- Calls ------------------------------------------------------------------------
    void setCalls(SipCallSettings settings);
    SipCallSettings calls() const;
    // The media address the server's SDP carries (default: the server host, port 40000);
    // an RTP echo sets its own here.
    void setMediaAddress(const std::string& host, int port);
    std::vector<SipDialogRecord> dialogs() const;
    std::optional<SipDialogRecord> dialog(const std::string& callId) const;
    // Wait until the dialog (any dialog for an empty Call-ID) satisfies the predicate; the
    // matching record is copied to *found when given.
    bool waitForDialog(const std::string& callId, const DialogPredicate& predicate,
                       std::chrono::milliseconds timeout, SipDialogRecord* found = nullptr) const;
    bool waitForDialogState(const std::string& callId, SipDialogState state,
                            std::chrono::milliseconds timeout,
                            SipDialogRecord* found = nullptr) const;

    // --- Requests to the client -------------------------------------------------------
    // A request outside any dialog (INVITE: an incoming call, which opens a dialog; the
    // server ACKs the client's final answers itself; MESSAGE, OPTIONS, SUBSCRIBE, NOTIFY,
    // INFO...). Sent once: the server does not retransmit its requests.
    SipSentRequest sendRequest(const SipOutgoingRequest& request);
    // A request inside the dialog of that Call-ID (INFO, NOTIFY, MESSAGE, UPDATE, re-INVITE
    // with request.body or withSdp...). Only method, headers, body, contentType, withSdp and
    // form of the request are used. Not sent (sent == false) for an unknown dialog.
    SipSentRequest sendInDialog(const std::string& callId, const SipOutgoingRequest& request);
    // BYE from the server with Reason: SIP;cause=<cause>;text="<text>" (no Reason header
    // when the text is empty).
    SipSentRequest sendBye(const std::string& callId, const std::string& reasonText,
                           int cause = 550);
    // re-INVITE putting the call on hold (SDP a=sendonly) or taking it off (a=sendrecv).
    SipSentRequest sendHold(const std::string& callId, bool hold = true);
    // CANCEL of the server's own INVITE of that Call-ID (same branch and CSeq number); the
    // client's 487 to the INVITE is then ACKed like any final answer. Not sent for a dialog
    // the server did not open.
    SipSentRequest sendCancel(const std::string& callId);
    // The client's answers to the server's requests, by Call-ID and CSeq method.
    std::vector<SipDatagramRecord> answers(const std::string& callId,
                                           const std::string& cseqMethod) const;
    // Wait for an answer with status >= minStatus; the first such answer, or nothing.
    std::optional<SipDatagramRecord> waitForAnswer(const std::string& callId,
                                                   const std::string& cseqMethod, int minStatus,
                                                   std::chrono::milliseconds timeout) const;

    // --- Records ----------------------------------------------------------------------
    std::vector<SipDatagramRecord> datagrams() const;      // received, in arrival order
    std::vector<SipDatagramRecord> sentDatagrams() const;  // sent, in order
    // Requests of that method (all requests for an empty method), in arrival order.
    std::vector<SipDatagramRecord> requests(const std::string& method = "") const;
    // The same, one per transaction: a request sent again before its answer arrived (the
    // same method, Call-ID and CSeq number) appears once, as first received.
    std::vector<SipDatagramRecord> transactionRequests(const std::string& method = "") const;
    std::vector<std::int64_t> keepAliveUserIds() const;
    std::vector<Clock::time_point> keepAliveTimes() const;
    // What a strict server would have refused from the client, one line each, in order:
    // a CANCEL whose Call-ID or CSeq number differs from the INVITE of its branch (answered
    // 481; the INVITE goes on), an ACK that matches no INVITE with a final answer by Call-ID
    // and CSeq number (or, after an answer above 2xx, not by the INVITE's branch), a
    // request whose CSeq number does not rise over the client's earlier ones with its
    // Call-ID, a request inside a dialog while an earlier one of the client there waits for
    // the final answer the server holds back (a scripted delay). Kept until the server stops.
    std::vector<std::string> violations() const;
    // Forgets datagram records (received and sent); dialogs and bindings stay.
    void clearRecords();
    // Keep at most this many datagram records per direction (oldest dropped first; 0: no
    // limit, the default). For floods.
    void setRecordLimit(std::size_t limit);

    // Wait (real time) until the received records satisfy the predicate.
    bool waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const;
    bool waitForRequests(const std::string& method, std::size_t count,
                         std::chrono::milliseconds timeout) const;
    // As many requests of that method as asked, each copy sent again counted once.
    bool waitForTransactionRequests(const std::string& method, std::size_t count,
                                    std::chrono::milliseconds timeout) const;
    bool waitForKeepAlives(std::size_t count, std::chrono::milliseconds timeout) const;

    // Sends SIP text (in the given form) or raw bytes to a peer. False when nothing went out.
    bool sendText(const std::string& text, const std::string& host, int port,
                  SimWireForm form = SimWireForm::Wrapped);
    bool sendBytes(const std::vector<std::uint8_t>& bytes, const std::string& host, int port);
    // The peer of the last datagram received.
    std::optional<std::pair<std::string, int>> lastPeer() const;

    // The answer text the server would send to a request under a script.
    static std::string buildAnswer(const std::string& requestText, const SipAnswerScript& script,
                                   const std::string& toTag);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
    std::string host_;
};

}  // namespace operator_sim
