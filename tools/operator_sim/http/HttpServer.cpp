/*
 * A small HTTP/1.1 server over POSIX sockets. One accept thread polls the listening socket and a
 * wake pipe. Each accepted connection gets its own thread, which reads requests, calls the handler
 * and writes replies until the peer closes or keep-alive ends. stop writes a byte to the pipe,
 * which every poll here also watches, so blocked threads return; it then joins the accept thread
 * and every connection thread. The accept loop reaps finished connection threads as it goes. Reply
 * fields let the handler delay, gate, drop or hang an answer.
 */
#include "tools/operator_sim/http/HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace operator_sim {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Content-Length always follows the body; the reply's own headers come after the fixed ones, and
// the Connection header reflects closeAfter.
std::string renderReply(const HttpServerReply& reply, bool closeAfter) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}

} // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const std::string& host, std::uint16_t port, std::string* error) {
    // Closes whatever was opened so far and resets the descriptors to -1, so a later start begins
    // from nothing.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeRead_ >= 0) ::close(wakeRead_);
        if (wakeWrite_ >= 0) ::close(wakeWrite_);
        listenFd_ = wakeRead_ = wakeWrite_ = -1;
        return false;
    };
    if (running_.load()) return fail("already running");
    int pipeFds[2];
    // The pipe is non-blocking so stop's single write cannot block.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return fail("not an IPv4 address: " + host);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return fail(std::strerror(errno));
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("bind " + host + ":" + std::to_string(port) + ": " + std::strerror(errno));
    if (::listen(listenFd_, 128) != 0) return fail(std::strerror(errno));
    // With port 0 the kernel chose the port; getsockname reads it back so port() reports the real
    // one.
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_.store(ntohs(address.sin_port));

    stopping_.store(false);
    accepted_.store(0);
    running_.store(true);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void HttpServer::stop() {
    // exchange makes stop run once: the destructor and an explicit stop can both call it, and only
    // the first does the work.
    if (!running_.exchange(false)) return;
    stopping_.store(true);
    const char byte = 1;
    // Nothing ever reads this byte, so the pipe stays readable and every later poll on it, in any
    // thread, returns at once.
    [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    // The accept thread is already joined, so no connection can be added now; the list is swapped
    // out under the lock and joined outside it.
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        if (connection->thread.joinable()) connection->thread.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    listenFd_ = wakeRead_ = wakeWrite_ = -1;
}

void HttpServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // The one-second timeout lets the loop reap finished connections even when no client
        // connects.
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        if (stopping_.load() || (fds[1].revents & POLLIN)) break;
        if (!(fds[0].revents & POLLIN)) {
            reapFinished();
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop polls again.
        if (fd < 0) continue;
        accepted_.fetch_add(1);
        reapFinished();
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        std::lock_guard lock(mutex_);
        // raw stays valid after the move into the list, because the Connection lives on the heap.
        // done is set only after serve has closed the descriptor, which is what reapFinished waits
        // for.
        connection->thread = std::thread([this, fd, raw] {
            serve(fd);
            raw->done.store(true);
        });
        connections_.push_back(std::move(connection));
    }
}

void HttpServer::reapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock; done is the thread's last step, so these joins return promptly.
    for (auto& connection : finished) connection->thread.join();
}

void HttpServer::serve(int fd) {
    // The buffer lives across requests, so bytes of a next request read together with the previous
    // one are kept.
    std::string buffer;
    while (!stopping_.load()) {
        RawHttpRequest request;
        int failureStatus = 0;
        if (!readRequest(fd, buffer, request, failureStatus)) {
            // A failureStatus of 0 means the peer closed or stop was requested. Only parse
            // failures get a reply, and that reply always closes.
            if (failureStatus != 0)
                writeAll(fd, renderReply(HttpServerReply::text(failureStatus, reasonPhrase(failureStatus)), true));
            break;
        }
        HttpServerReply reply = handler_(request);
        // A stop during the delay or the wait drops the connection without a reply.
        if (reply.delay.count() > 0 && !pause(reply.delay)) break;
        if (reply.release.valid() && !awaitRelease(reply.release)) break;
        // Close drops the connection unanswered; Hang keeps it open, discarding input until the
        // client or a stop ends it.
        if (reply.action == HttpServerReply::Action::Close) break;
        if (reply.action == HttpServerReply::Action::Hang) {
            holdUntilClosed(fd);
            break;
        }
        const auto connectionHeader = lowerCase(request.header("Connection").value_or(""));
        // HTTP/1.1 keeps the connection unless the client sends close; HTTP/1.0 closes unless it
        // sends keep-alive. Example: HTTP/1.0 with no Connection header gives closeAfter true.
        const bool closeAfter = connectionHeader == "close" ||
                                (request.version == "HTTP/1.0" && connectionHeader != "keep-alive");
        if (!writeAll(fd, renderReply(reply, closeAfter)) || closeAfter) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Returns false with failureStatus 0 when the peer closes or stop is requested, and with an HTTP
// status for a request it rejects.
bool HttpServer::readRequest(int fd, std::string& buffer, RawHttpRequest& request,
                             int& failureStatus) {
    auto readMore = [&]() {
        // No timeout: only data, the peer closing, or stop ends the wait.
        if (!waitReadable(fd, -1)) return false;
        char chunk[16 * 1024];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    };

    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so a head whose end arrives in the chunk that
        // crosses the limit is still parsed.
        if (buffer.size() > kMaxHeadBytes) {
            failureStatus = 431;
            return false;
        }
        if (!readMore()) return false;
    }
    // Counts the blank line's four bytes.
    const std::size_t headLength = headEnd + 4;
    auto parsed = parseRequestHead(std::string_view(buffer).substr(0, headLength));
    if (!parsed) {
        failureStatus = 400;
        return false;
    }
    if (parsed->header("Transfer-Encoding")) {
        failureStatus = 501;  // our client always sends a length
        return false;
    }
    std::size_t bodyLength = 0;
    if (auto length = parsed->header("Content-Length")) {
        const auto* begin = length->data();
        const auto* end = begin + length->size();
        // The whole value must parse as an unsigned number. "12abc", "-1", an empty value or an
        // overflowing one all give 400.
        auto [next, code] = std::from_chars(begin, end, bodyLength);
        if (code != std::errc() || next != end) {
            failureStatus = 400;
            return false;
        }
        if (bodyLength > kMaxBodyBytes) {
            failureStatus = 413;
            return false;
        }
    }
    // Bytes after this body stay in the buffer for the next request on the connection.
    while (buffer.size() < headLength + bodyLength)
        if (!readMore()) return false;

    request = std::move(*parsed);
    request.raw = buffer.substr(0, headLength + bodyLength);
    request.body = buffer.substr(headLength, bodyLength);
    buffer.erase(0, headLength + bodyLength);
    const auto contentType = lowerCase(request.header("Content-Type").value_or(""));
    // rfind at 0 is a prefix test on the lowercased value, so "application/x-www-form-urlencoded;
    // charset=UTF-8" is parsed too.
    if (contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
        request.form = parseFields(request.body);
    return true;
}

bool HttpServer::waitReadable(int fd, int timeoutMs) const {
    while (!stopping_.load()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // A readable wake pipe means stop.
        if (fds[1].revents & POLLIN) return false;
        return true;  // data, or the peer closed (recv then reports it)
    }
    return false;
}

// True when the whole delay has passed, false when stop cut it short. The remaining time is
// recomputed each round, so a poll that returns early resumes with what is left.
bool HttpServer::pause(std::chrono::milliseconds wait) const {
    pollfd wake{wakeRead_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!stopping_.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        const int ready = ::poll(&wake, 1, static_cast<int>(left.count()));
        // Only the wake pipe is polled, so any readiness means stop.
        if (ready > 0) return false;
    }
    return false;
}

bool HttpServer::awaitRelease(const std::shared_future<void>& gate) const {
    while (!stopping_.load()) {
        // The future is checked in 20 ms steps, so stop is noticed within that time even if the
        // gate never opens.
        if (gate.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return true;
    }
    return false;
}

void HttpServer::holdUntilClosed(int fd) const {
    char sink[4096];
    while (waitReadable(fd, -1)) {
        if (::recv(fd, sink, sizeof sink, 0) <= 0) return;  // the client gave up
    }
}

bool HttpServer::writeAll(int fd, const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE rather than raise SIGPIPE in
        // the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // An error or zero bytes written ends the write, and the caller then drops the connection.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace operator_sim
