/*
 * Runs a thread that polls four nonblocking loopback sockets, an RTP and an RTCP socket facing
 * each side, plus an eventfd. It forwards each datagram it reads to the other side's peer through
 * the relay's socket facing that peer. drain and accept apply the tap, the drop rule and the
 * per-direction delay under the mutex, then queue a copy in `held` with its due time. sendDue
 * takes out the due packets under the lock and sends them after releasing it. The setters only
 * change state under the same mutex, so tests can call them while the thread runs. The constructor
 * binds both legs before starting the thread; the destructor clears `running` and signals the
 * eventfd so the thread wakes and can be joined.
 */
#include "tests/support/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace netphone::test {
namespace {

using Clock = std::chrono::steady_clock;

// Indexes into each Leg's arrays and the `kind` passed to drain and accept.
constexpr std::size_t kRtp = 0;
constexpr std::size_t kRtcp = 1;
// The receive buffer's size; recv on a datagram socket discards whatever part of a longer datagram
// does not fit.
constexpr std::size_t kMaxDatagram = 2048;

// Owns one descriptor, -1 when empty, and closes it on destruction; a move hands the descriptor
// over so only one Socket closes it.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swapping instead of closing leaves this object's previous descriptor in `other`, which
    // closes it when it is destroyed.
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A socket on 127.0.0.1 at `port` (0: any free one, then written back); an empty Socket when
// the port is taken.
Socket openLoopbackSocket(int& port) {
    // Nonblocking, so drain's recv loop ends with an error once the queue is empty instead of
    // blocking the relay thread.
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) throw std::runtime_error("UdpRelay: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    // getsockname reads back the port the kernel picked when `port` was 0.
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The descriptor closes as `socket` goes out of scope.
        return Socket();
    }
    port = ntohs(addr.sin_port);
    return socket;
}

// How many RTP ports the constructor tries before giving up on finding one whose next port is also
// free.
constexpr int kPortPairAttempts = 64;

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    return addr;
}

}  // namespace

struct UdpRelay::Impl {
    // A forwarded packet waiting for its due time, with the socket it leaves through and the peer
    // port it goes to.
    struct Held {
        Clock::time_point due;
        // Borrowed from a Leg, which owns and closes it.
        int outFd;
        // Resolved when the packet arrives, so a later setPeer does not redirect packets already
        // held.
        int toPort;
        std::vector<std::uint8_t> data;
    };
    // The relay's RTP and RTCP sockets that face one side.
    struct Leg {
        std::array<Socket, 2> socket;
        // Filled by the constructor; ports() reads it without the lock because the thread never
        // changes it.
        std::array<int, 2> port{0, 0};
    };

    Leg facingA;
    Leg facingB;
    Socket wake;  // eventfd: tells the thread to stop

    mutable std::mutex mutex;  // guards everything below
    // The peers' ports; a port of 0 means not known yet, and accept drops what is headed there.
    Ports a;
    Ports b;
    std::array<std::chrono::milliseconds, 2> delay{};
    std::array<DropRule, 2> rule;
    std::array<Tap, 2> tap;
    bool dropRtcp = false;
    // Counts every RTP packet per direction, dropped ones included; a drop rule sees these
    // numbers.
    std::array<std::uint64_t, 2> rtpIndex{0, 0};
    std::array<std::uint64_t, 2> forwarded{0, 0};
    std::array<std::uint64_t, 2> dropped{0, 0};
    // Arrival order, so sendDue's front-to-back pass keeps each direction's packets in order.
    std::deque<Held> held;

    // Atomic because the destructor clears it from another thread without taking the mutex.
    std::atomic<bool> running{true};
    std::thread thread;

    // Reads every datagram waiting on inFd and queues or drops each.
    void drain(int inFd, Direction direction, std::size_t kind) {
        std::uint8_t buffer[kMaxDatagram];
        for (;;) {
            const ssize_t n = ::recv(inFd, buffer, sizeof buffer, 0);
            if (n < 0) return;  // nothing more (EAGAIN) or a transient error
            accept(direction, kind, buffer, static_cast<std::size_t>(n));
        }
    }

    // The tap and the drop rule run with the mutex held, so they must not call this relay's
    // locking methods.
    void accept(Direction direction, std::size_t kind, const std::uint8_t* data, std::size_t size) {
        const auto d = static_cast<std::size_t>(direction);
        const bool toB = direction == Direction::AtoB;
        std::lock_guard lock(mutex);
        bool drop = false;
        if (kind == kRtp) {
            if (tap[d]) tap[d](data, size);
            // The first RTP packet gets index 0. With setDropEvery(10), indices 9, 19, … are
            // dropped, and the counter moves on either way.
            const std::uint64_t index = rtpIndex[d]++;
            drop = rule[d] && rule[d](index);
        } else if (dropRtcp && rule[d]) {
            // RTCP does not advance the counter: after RTP indices 0 to 8, an RTCP packet is
            // judged as index 9 and is dropped under an every-10 rule.
            drop = rule[d](rtpIndex[d]);
        }
        const Ports& target = toB ? b : a;
        const int toPort = kind == kRtp ? target.rtp : target.rtcp;
        if (drop || toPort == 0) {
            ++dropped[d];
            return;
        }
        const Leg& out = toB ? facingB : facingA;
        // The copy is needed because drain reuses its buffer. The delay is read now, so changing
        // it later does not move this packet; with zero delay the packet is already due in the
        // same loop turn.
        held.push_back(Held{Clock::now() + delay[d], out.socket[kind].fd(), toPort,
                            std::vector<std::uint8_t>(data, data + size)});
        ++forwarded[d];
    }

    // Sends what is due; returns how long the next held packet still waits (-1: none held).
    int sendDue() {
        // Due packets are collected under the lock and sent after it is released.
        std::vector<Held> due;
        int waitMs = -1;
        {
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            // Each direction has one delay at a time, so a stable pass keeps each direction's
            // order.
            for (auto it = held.begin(); it != held.end();) {
                if (it->due <= now) {
                    due.push_back(std::move(*it));
                    it = held.erase(it);
                    continue;
                }
                // Rounding up keeps poll from waking before the packet is due: 2.3 ms left becomes
                // 3.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(it->due - now).count();
                waitMs =
                    waitMs < 0 ? static_cast<int>(left) : std::min(waitMs, static_cast<int>(left));
                ++it;
            }
        }
        // A packet was counted as forwarded when it was queued; the result of sendto is not looked
        // at.
        for (const Held& packet : due) {
            const sockaddr_in to = loopback(packet.toPort);
            ::sendto(packet.outFd, packet.data.data(), packet.data.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        return waitMs;
    }

    void run() {
        std::array<pollfd, 5> fds{};
        fds[0] = {facingA.socket[kRtp].fd(), POLLIN, 0};
        fds[1] = {facingA.socket[kRtcp].fd(), POLLIN, 0};
        fds[2] = {facingB.socket[kRtp].fd(), POLLIN, 0};
        fds[3] = {facingB.socket[kRtcp].fd(), POLLIN, 0};
        fds[4] = {wake.fd(), POLLIN, 0};
        // -1 makes the first poll wait until a datagram or the wake signal arrives.
        int waitMs = -1;
        // The destructor's eventfd write makes poll return, and this check then ends the loop.
        while (running.load()) {
            ::poll(fds.data(), fds.size(), waitMs);
            // A socket facing A receives what A sends, so its traffic goes from A to B.
            if (fds[0].revents & POLLIN) drain(fds[0].fd, Direction::AtoB, kRtp);
            if (fds[1].revents & POLLIN) drain(fds[1].fd, Direction::AtoB, kRtcp);
            if (fds[2].revents & POLLIN) drain(fds[2].fd, Direction::BtoA, kRtp);
            if (fds[3].revents & POLLIN) drain(fds[3].fd, Direction::BtoA, kRtcp);
            waitMs = sendDue();
        }
    }
};

UdpRelay::UdpRelay(Ports a, Ports b) : impl_(std::make_unique<Impl>()) {
    impl_->a = a;
    impl_->b = b;
    for (Impl::Leg* leg : {&impl_->facingA, &impl_->facingB}) {
        // RTCP right above RTP, where endpoints send it unless told otherwise.
        for (int attempt = 0; attempt < kPortPairAttempts && leg->port[kRtcp] == 0; ++attempt) {
            int rtp = 0;
            Socket rtpSocket = openLoopbackSocket(rtp);
            // Port 65535 has no port above it for RTCP.
            if (rtpSocket.fd() < 0 || rtp >= 65535) continue;
            int rtcp = rtp + 1;
            Socket rtcpSocket = openLoopbackSocket(rtcp);
            // rtpSocket closes on continue, freeing its port before the next try.
            if (rtcpSocket.fd() < 0) continue;
            leg->socket[kRtp] = std::move(rtpSocket);
            leg->socket[kRtcp] = std::move(rtcpSocket);
            leg->port = {rtp, rtcp};
        }
        if (leg->port[kRtcp] == 0) throw std::runtime_error("UdpRelay: no free port pair");
    }
    impl_->wake = Socket(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (impl_->wake.fd() < 0) throw std::runtime_error("UdpRelay: eventfd failed");
    // Started last, so an exception thrown above leaves no thread behind. The raw Impl pointer
    // stays valid because the destructor joins the thread before impl_ is destroyed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

UdpRelay::~UdpRelay() {
    impl_->running = false;
    const std::uint64_t one = 1;
    // Adding 1 makes the eventfd readable, which ends the thread's poll.
    [[maybe_unused]] const ssize_t written = ::write(impl_->wake.fd(), &one, sizeof one);
    impl_->thread.join();
}

UdpRelay::Ports UdpRelay::ports(Side side) const {
    const Impl::Leg& leg = side == Side::A ? impl_->facingA : impl_->facingB;
    return Ports{leg.port[kRtp], leg.port[kRtcp]};
}

void UdpRelay::setPeer(Side side, Ports ports) {
    std::lock_guard lock(impl_->mutex);
    (side == Side::A ? impl_->a : impl_->b) = ports;
}

void UdpRelay::setDelay(Direction direction, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    // A negative delay is clamped to zero.
    impl_->delay[static_cast<std::size_t>(direction)] = std::max(delay, {});
}

void UdpRelay::setDropEvery(Direction direction, int n) {
    if (n <= 0) {
        setDropRule(direction, nullptr);
        return;
    }
    const auto every = static_cast<std::uint64_t>(n);
    // With n = 3, indices 2, 5, 8, … are dropped: the third, sixth and ninth packets.
    setDropRule(direction, [every](std::uint64_t index) { return (index + 1) % every == 0; });
}

void UdpRelay::setDropRule(Direction direction, DropRule rule) {
    std::lock_guard lock(impl_->mutex);
    impl_->rule[static_cast<std::size_t>(direction)] = std::move(rule);
}

void UdpRelay::setTap(Direction direction, Tap tap) {
    std::lock_guard lock(impl_->mutex);
    impl_->tap[static_cast<std::size_t>(direction)] = std::move(tap);
}

void UdpRelay::setDropRtcp(bool drop) {
    std::lock_guard lock(impl_->mutex);
    impl_->dropRtcp = drop;
}

std::uint64_t UdpRelay::forwarded(Direction direction) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->forwarded[static_cast<std::size_t>(direction)];
}

std::uint64_t UdpRelay::dropped(Direction direction) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dropped[static_cast<std::size_t>(direction)];
}

}  // namespace netphone::test
