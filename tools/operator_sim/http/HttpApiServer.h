#pragma once
// The operator's HTTP API on 127.0.0.1: every request path of the client, signature checks
// with the shared keys, default answers from DefaultDataSet, answers a test scripts, and a
// record of every request byte for byte. Tests start it in-process on an ephemeral port.
#include "tools/operator_sim/http/ApiConfig.h"
#include "tools/operator_sim/http/DefaultDataSet.h"
#include "tools/operator_sim/http/HttpServer.h"
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"
#include "tools/operator_sim/http/RequestSignature.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace operator_sim {

struct RecordedRequest {
    RawHttpRequest request;     // raw bytes and the decoded parts
    std::string route;          // path, or "/common_interface/<bid>/<fid>" for a POST
    SignatureStatus signature = SignatureStatus::NotSigned;
    std::string expectedSignature;  // what the server computed; empty when not signed
};

class HttpApiServer {
public:
    using LogLine = std::function<void(const std::string&)>;
    // The answer to a request no script answers: the API's default data set, or another
    // service's own (the contact-backup service shares the record and the scripting).
    using Answerer = std::function<HttpServerReply(const RawHttpRequest&, SignatureStatus)>;

    explicit HttpApiServer(ApiConfig config = {});
    HttpApiServer(ApiConfig config, Answerer answerer);
    ~HttpApiServer();
    HttpApiServer(const HttpApiServer&) = delete;
    HttpApiServer& operator=(const HttpApiServer&) = delete;

    bool start(std::uint16_t port = 0, const std::string& host = "127.0.0.1",
               std::string* error = nullptr);
    void stop();
    std::uint16_t port() const { return server_.port(); }
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"
    const ApiConfig& config() const { return config_; }
    DefaultDataSet& dataSet() { return dataSet_; }
    // One line per request: method, path, route and signature status (never the query).
    void setLog(LogLine log);

    // Scripted answers. A route is a path ("/mobile/login"), one common-interface business
    // ("/common_interface/appserver/checkin"), every POST ("/common_interface"), or "*".
    // The most specific route that has an answer wins; a one-shot answer before a standing one.
    void scriptOnce(const std::string& route, HttpServerReply reply);
    void scriptAlways(const std::string& route, HttpServerReply reply);
    void clearScripts();

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits (real time) until at least `count` requests have been recorded.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearRequests();
    std::size_t acceptedConnections() const { return server_.acceptedConnections(); }

private:
    HttpServerReply handle(const RawHttpRequest& request);
    std::optional<HttpServerReply> takeScripted(const std::vector<std::string>& routes);

    const ApiConfig config_;
    DefaultDataSet dataSet_;
    Answerer answerer_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<RecordedRequest> requests_;
    std::map<std::string, std::deque<HttpServerReply>> once_;
    std::map<std::string, HttpServerReply> always_;
    LogLine log_;
    HttpServer server_;  // last: its threads stop before the members above go
};

} // namespace operator_sim
