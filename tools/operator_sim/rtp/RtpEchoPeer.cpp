/*
 * An RTP peer that sends each RTP datagram back to the remote it was started with, provided the
 * datagram came from that remote's host. open binds an RTP socket and an RTCP socket on the next
 * port up, then starts a poll thread. start sets the remote once; stop turns echoing off, but the
 * thread keeps draining until destruction. remote_, started_ and stopped_ are shared between
 * callers and the thread under mutex_, and the destructor wakes the thread through an eventfd
 * before joining it.
 */
#include "tools/operator_sim/rtp/RtpEchoPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>

#include "tools/operator_sim/rtp/RtpAddress.h"

namespace operator_sim {
namespace {

constexpr int kPortPairAttempts = 32;
constexpr std::size_t kMaxDatagram = 2048;

void rtpEchoPeerSetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Resets to -1, so a second call on the same descriptor does nothing.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A datagram socket bound to ip:port; -1 when it could not be bound. *bound gets the port.
int bindSocket(const std::string& ip, int port, int* bound) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!toSocketAddress(ip, port, address, length)) return -1;
    // Nonblocking, so a read after a poll wakeup never blocks the thread.
    const int fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // getsockname reports the kernel-chosen port when port is 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    if (bound) {
        *bound = ntohs(address.ss_family == AF_INET
                           ? reinterpret_cast<sockaddr_in&>(address).sin_port
                           : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
    return fd;
}

}  // namespace

RtpEchoPeer::~RtpEchoPeer() {
    // Cleared before the wake write, so the thread sees it as soon as poll returns and leaves its
    // loop.
    running_ = false;
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    closeFd(rtpFd_);
    closeFd(rtcpFd_);
    closeFd(wakeFd_);
}

bool RtpEchoPeer::bindPair(const std::string& ip, int port) {
    // A fixed port is taken as given; a free one is searched so that RTCP fits above it.
    const int attempts = port == 0 ? kPortPairAttempts : 1;
    for (int i = 0; i < attempts; ++i) {
        int rtp = 0;
        rtpFd_ = bindSocket(ip, port, &rtp);
        // Failing to bind the RTP socket itself ends the search at once.
        if (rtpFd_ < 0) return false;
        if (rtp < kMaxRtpPort) {
            rtcpFd_ = bindSocket(ip, rtp + 1, nullptr);
            if (rtcpFd_ >= 0) {
                rtpPort_ = rtp;
                return true;
            }
        }
        closeFd(rtpFd_);
    }
    return false;
}

bool RtpEchoPeer::open(const RtpPeerOptions& options, std::string* error) {
    sockaddr_storage local{};
    socklen_t length = 0;
    if (!toSocketAddress(options.localIp, 0, local, length)) {
        rtpEchoPeerSetError(error, "local address is not an IPv4 or IPv6 text: " + options.localIp);
        return false;
    }
    // The upper bound leaves room for RTCP at port + 1, and 0 asks for any free pair.
    if (options.localRtpPort < 0 || options.localRtpPort >= kMaxRtpPort) {
        rtpEchoPeerSetError(error, "local RTP port out of range");
        return false;
    }
    // Remembered so that start can refuse a remote of the other family.
    family_ = local.ss_family;
    if (!bindPair(options.localIp, options.localRtpPort)) {
        rtpEchoPeerSetError(error, "cannot bind an RTP and RTCP port pair on " + options.localIp);
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Sockets already bound stay open on this path and are closed by the destructor.
    if (wakeFd_ < 0) {
        rtpEchoPeerSetError(error, "eventfd failed");
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The payload and telephone-event arguments are unused, since datagrams are echoed as they arrive.
int RtpEchoPeer::start(int, const std::string& remoteIp, int remoteRtpPort, int) {
    sockaddr_storage remote{};
    socklen_t length = 0;
    if (remoteRtpPort <= 0 || remoteRtpPort >= kMaxRtpPort ||
        !toSocketAddress(remoteIp, remoteRtpPort, remote, length) || remote.ss_family != family_) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    // A peer starts at most once, and never after stop.
    if (started_ || stopped_) return -1;
    remote_ = remote;
    remoteLength_ = length;
    started_ = true;
    return 0;
}

void RtpEchoPeer::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

void RtpEchoPeer::echoOne() {
    std::array<std::uint8_t, kMaxDatagram> buffer;
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(rtpFd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    // On the nonblocking socket a wakeup without data just returns -1.
    if (n < 0) return;
    sockaddr_storage to{};
    socklen_t toLength = 0;
    {
        std::lock_guard lock(mutex_);
        // Only datagrams from the remote's host are echoed, from any source port and only between
        // start and stop; all others are read and dropped.
        if (!started_ || stopped_ || !sameHost(from, remote_)) return;
        to = remote_;
        toLength = remoteLength_;
    }
    // Counts echoed datagrams only; the send uses the copied address outside the lock.
    packetsReceived_.fetch_add(1);
    ::sendto(rtpFd_, buffer.data(), static_cast<std::size_t>(n), 0,
             reinterpret_cast<const sockaddr*>(&to), toLength);
}

void RtpEchoPeer::run() {
    std::array<pollfd, 3> fds{};
    fds[0] = {rtpFd_, POLLIN, 0};
    fds[1] = {rtcpFd_, POLLIN, 0};
    fds[2] = {wakeFd_, POLLIN, 0};
    std::array<std::uint8_t, kMaxDatagram> discard;
    while (running_.load()) {
        // With no timeout, the loop wakes only for data or the destructor's eventfd write; poll
        // errors, such as an interrupted call, are retried.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents & POLLIN) echoOne();
        // RTCP is read and discarded, so its socket does not keep poll returning.
        if (fds[1].revents & POLLIN) {
            [[maybe_unused]] const ssize_t n = ::recv(rtcpFd_, discard.data(), discard.size(), 0);
        }
    }
}

}  // namespace operator_sim
