#pragma once
// The operator's SIP server on 127.0.0.1 as far as the client's transport is concerned: it
// speaks the wrapped datagram format, records every datagram byte for byte (and unwrapped),
// counts keep-alives with their user ids, and answers requests as a test scripts them
// (status, delay, silence, repeats, damaged forms). Tests start it in-process on an ephemeral
// port; the operator_sim program runs one for local use.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/operator_sim/sip/SimWireCodec.h"

namespace operator_sim {

struct SipDatagramRecord {
    std::vector<std::uint8_t> raw;  // exactly as received
    bool tagged = false;            // carried the wrap tag
    bool deciphered = false;        // tagged and its length field fit
    std::string text;               // the SIP text (deciphered, or the plain bytes)
    bool keepAlive = false;
    std::int64_t keepAliveUserId = 0;
    bool parsed = false;            // the text parsed as a SIP message
    std::string method;             // request method, empty for answers
    int status = 0;                 // answer status, 0 for requests
    std::string callId;
    std::string cseqMethod;
    std::string peerHost;
    int peerPort = 0;
    std::chrono::steady_clock::time_point receivedAt;
};

// How the server answers one request.
struct SipAnswerScript {
    int status = 200;
    std::string reason;  // empty: the status's usual phrase
    std::chrono::milliseconds delay{0};
    bool drop = false;   // no answer at all
    int repeat = 1;      // copies of the answer sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    std::string body;
    SimWireForm form = SimWireForm::Wrapped;
};

class SipServer {
public:
    using Clock = std::chrono::steady_clock;
    using Predicate = std::function<bool(const std::vector<SipDatagramRecord>&)>;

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

    // Answers by request method ("OPTIONS", or "*" for any). A one-shot script is used before
    // a standing one; without any, a request is answered 200 (an ACK never is).
    void scriptOnce(const std::string& method, SipAnswerScript script);
    void scriptAlways(const std::string& method, SipAnswerScript script);
    void clearScripts();

    std::vector<SipDatagramRecord> datagrams() const;
    // Requests of that method (all requests for an empty method), in arrival order.
    std::vector<SipDatagramRecord> requests(const std::string& method = "") const;
    std::vector<std::int64_t> keepAliveUserIds() const;
    std::vector<Clock::time_point> keepAliveTimes() const;
    void clearRecords();

    // Wait (real time) until the records satisfy the predicate.
    bool waitFor(const Predicate& predicate, std::chrono::milliseconds timeout) const;
    bool waitForRequests(const std::string& method, std::size_t count,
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
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::string host;
        int port = 0;
    };

    void run();
    void receiveOne();
    void record(SipDatagramRecord record);
    void answer(const SipDatagramRecord& request);
    std::optional<SipAnswerScript> takeScript(const std::string& method);
    void schedule(Pending pending);
    void sendDue();
    int nextTimeoutMs() const;
    void wake();
    void log(const std::string& line) const;

    int socket_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::string host_;
    std::thread thread_;
    bool stopping_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<SipDatagramRecord> records_;
    std::map<std::string, std::deque<SipAnswerScript>> once_;
    std::map<std::string, SipAnswerScript> always_;
    std::vector<Pending> pending_;
    std::optional<std::pair<std::string, int>> lastPeer_;
    std::function<void(const std::string&)> log_;
    unsigned tagCounter_ = 0;
};

} // namespace operator_sim
