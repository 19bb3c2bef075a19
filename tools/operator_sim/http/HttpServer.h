#pragma once
// A small HTTP/1.1 server for the local operator: one accept thread and one thread per
// connection, keep-alive, Content-Length bodies. It hands each request, with its raw bytes,
// to the handler and carries out the reply the handler chooses (answer, delay, close, hang).
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace operator_sim {

class HttpServer {
public:
    using Handler = std::function<HttpServerReply(const RawHttpRequest&)>;

    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;

    explicit HttpServer(Handler handler);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (port 0: an ephemeral one) and starts serving. False, with a reason in
    // *error, when the address cannot be bound or the server already runs.
    bool start(const std::string& host = "127.0.0.1", std::uint16_t port = 0,
               std::string* error = nullptr);
    // Closes the listener and every connection (hanging and delayed ones included) and joins
    // all threads.
    void stop();
    bool isRunning() const { return running_.load(); }
    std::uint16_t port() const { return port_.load(); }
    // Connections accepted since start (tells tests whether a client reused one).
    std::size_t acceptedConnections() const { return accepted_.load(); }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd, std::string& buffer, RawHttpRequest& request, int& failureStatus);
    bool waitReadable(int fd, int timeoutMs) const;  // false when stopping or timed out
    bool pause(std::chrono::milliseconds wait) const; // false when stopping meanwhile
    bool awaitRelease(const std::shared_future<void>& gate) const; // false when stopping meanwhile
    void holdUntilClosed(int fd) const;
    bool writeAll(int fd, const std::string& bytes) const;
    void reapFinished();

    Handler handler_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint16_t> port_{0};
    std::atomic<std::size_t> accepted_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace operator_sim
