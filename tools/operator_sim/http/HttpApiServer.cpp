/*
 * Turns each request the raw HTTP server hands over into an answer. handle records the request
 * with its route and signature status, then answers with a matching scripted reply, else the
 * injected answerer, else the default data set. Scripts, the request record and the log callback
 * share one mutex. Waiters on the record are woken through a condition variable after each request
 * is stored. The data set learns the site address only once start has bound the port.
 */
#include "tools/operator_sim/http/HttpApiServer.h"

namespace operator_sim {

HttpApiServer::HttpApiServer(ApiConfig config)
    : config_(std::move(config)), server_([this](const RawHttpRequest& request) { return handle(request); }) {}

HttpApiServer::HttpApiServer(ApiConfig config, Answerer answerer)
    : config_(std::move(config)),
      answerer_(std::move(answerer)),
      server_([this](const RawHttpRequest& request) { return handle(request); }) {}

HttpApiServer::~HttpApiServer() { stop(); }

bool HttpApiServer::start(std::uint16_t port, const std::string& host, std::string* error) {
    if (!server_.start(host, port, error)) return false;
    // The data set learns the address only after the bind: with port 0 the kernel picks the port,
    // so baseUrl reads the real one.
    dataSet_.setSiteAddress(baseUrl());
    return true;
}

void HttpApiServer::stop() { server_.stop(); }

std::string HttpApiServer::baseUrl() const {
    // Always the loopback address, whatever host start was given.
    return "http://127.0.0.1:" + std::to_string(server_.port());
}

void HttpApiServer::setLog(LogLine log) {
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

void HttpApiServer::scriptOnce(const std::string& route, HttpServerReply reply) {
    std::lock_guard lock(mutex_);
    // One-shot replies queue per route and are used first in, first out.
    once_[route].push_back(std::move(reply));
}

void HttpApiServer::scriptAlways(const std::string& route, HttpServerReply reply) {
    std::lock_guard lock(mutex_);
    // A second standing reply for the same route replaces the first.
    always_[route] = std::move(reply);
}

void HttpApiServer::clearScripts() {
    std::lock_guard lock(mutex_);
    once_.clear();
    always_.clear();
}

std::vector<RecordedRequest> HttpApiServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpApiServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool HttpApiServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // False on timeout. The predicate also counts requests recorded before the call, so
    // clearRequests first to wait for new ones only.
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void HttpApiServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Called with mutex_ held. Routes go from most to least specific, and within a route a queued
// one-shot reply beats the standing one. Example: with only a standing reply on "*" and one queued
// on "/common_interface", a checkin POST gets the queued one.
std::optional<HttpServerReply> HttpApiServer::takeScripted(const std::vector<std::string>& routes) {
    for (const auto& route : routes) {
        auto once = once_.find(route);
        if (once != once_.end() && !once->second.empty()) {
            HttpServerReply reply = std::move(once->second.front());
            once->second.pop_front();
            return reply;
        }
        auto always = always_.find(route);
        // Standing replies are copied, so they keep answering.
        if (always != always_.end()) return always->second;
    }
    return std::nullopt;
}

HttpServerReply HttpApiServer::handle(const RawHttpRequest& request) {
    RecordedRequest record;
    record.request = request;
    record.route = request.path;
    // A POST with bid=appserver and fid=checkin gets the route
    // "/common_interface/appserver/checkin"; missing fields leave empty segments, as in
    // "/common_interface//".
    if (request.path == "/common_interface")
        record.route += "/" + request.formValue("bid").value_or("") + "/" +
                        request.formValue("fid").value_or("");
    record.signature = checkSignature(request, config_);
    record.expectedSignature = expectedSignature(request, config_);

    std::vector<std::string> routes = {record.route};
    // The bare path is added only when it differs, so a plain path is not tried twice.
    if (record.route != request.path) routes.push_back(request.path);
    routes.push_back("*");

    std::optional<HttpServerReply> scripted;
    LogLine log;
    {
        std::lock_guard lock(mutex_);
        scripted = takeScripted(routes);
        // The callback is copied under the lock and called outside it, so a slow logger does not
        // hold up other requests or setLog.
        log = log_;
        requests_.push_back(record);
    }
    recorded_.notify_all();
    if (log)
        log(request.method + " " + request.path + " route=" + record.route +
            " signature=" + toString(record.signature) + (scripted ? " (scripted)" : ""));
    if (scripted) return std::move(*scripted);
    // The answerer replaces the data set entirely; it is not given the config.
    if (answerer_) return answerer_(request, record.signature);
    return dataSet_.answer(request, record.signature, config_);
}

} // namespace operator_sim
