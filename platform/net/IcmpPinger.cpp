/*
 * Makes ICMP echo pingers through a process-wide maker that can be replaced, and implements the
 * Linux and test pingers. The Linux pinger resolves its host and opens its socket in a task on the
 * run loop. It then runs a reader thread that polls the socket and a stop pipe. The pinger and
 * that thread share a Shared block, and every report is posted to the loop and dropped once the
 * block's live flag is cleared. The fake pinger plays a per-host script through loop posts and
 * timers, and counts starts, echoes and ends in a Script that tests can wait on.
 */
#include "platform/net/IcmpPinger.h"

#include "platform/net/IcmpEchoAnswer.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/Random.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Function-local statics are built on first use, so make() and setMaker() work even during static
// initialisation.
std::mutex& makerMutex() {
    static std::mutex mutex;
    return mutex;
}
IcmpPinger::Maker& currentMaker() {
    static IcmpPinger::Maker maker;
    return maker;
}

constexpr std::uint8_t kEchoRequestV4 = IcmpEchoAnswer::kEchoRequestV4;
constexpr std::uint8_t kEchoRequestV6 = IcmpEchoAnswer::kEchoRequestV6;
constexpr const char* kPayload = IcmpEchoAnswer::kPayload;
constexpr std::size_t kPayloadSize = IcmpEchoAnswer::kPayloadSize;

// Internet checksum: the one's-complement sum of big-endian 16-bit words, complemented. The caller
// leaves the checksum bytes zero while summing.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    // An odd trailing byte counts as the high byte of a word padded with zero.
    if (size % 2) sum += data[size - 1] << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

int openIcmpSocket(int family, int type) {
    // The protocol follows the family: ICMPv6 for AF_INET6, ICMP for everything else.
    return ::socket(family, type | SOCK_CLOEXEC, family == AF_INET6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP);
}

std::string numericHost(const sockaddr* address, socklen_t length) {
    char text[NI_MAXHOST] = {};
    // A failed conversion yields an empty string, which is then reported as the started address.
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return text;
}

}  // namespace

// The maker is copied under the lock and called after it is released, so a maker may itself call
// setMaker() without deadlocking. It also stays valid if another thread replaces it meanwhile.
std::unique_ptr<IcmpPinger> IcmpPinger::make(const std::string& host, RunLoop& loop, IcmpPingerDelegate& delegate) {
    Maker maker;
    {
        std::lock_guard lock(makerMutex());
        maker = currentMaker();
    }
    if (maker) return maker(host, loop, delegate);
    return std::make_unique<LinuxIcmpPinger>(host, loop, delegate);
}

void IcmpPinger::setMaker(Maker maker) {
    std::lock_guard lock(makerMutex());
    currentMaker() = std::move(maker);
}

// --- Linux ------------------------------------------------------------------------------------

struct LinuxIcmpPinger::Shared {
    IcmpPingerDelegate* delegate = nullptr;
    // Cleared by the destructor. Reports still queued on the loop check it and do nothing once the
    // pinger is gone.
    std::atomic<bool> live{true};
    int socket = -1;
    // The destructor writes to the write end [1]; the reader thread polls the read end [0] and
    // stops when it sees any event there.
    int stopPipe[2] = {-1, -1};
    bool raw = false;
    int family = AF_INET;
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    std::uint16_t identifier = 0;
    // Atomic because sendPing() may be called from another thread than the reader. As a uint16_t
    // it wraps from 65535 back to 0.
    std::atomic<std::uint16_t> nextSequence{0};
    RunLoop* loop = nullptr;

    // Runs the report on the loop unless the pinger has gone by then.
    void report(std::function<void(IcmpPingerDelegate&)> call, const std::shared_ptr<Shared>& self) {
        std::weak_ptr<Shared> weak = self;
        // Only a weak pointer goes into the task, so a queued report neither keeps Shared alive
        // nor runs after it is freed.
        loop->post([weak, call = std::move(call)] {
            auto shared = weak.lock();
            if (shared && shared->live.load()) call(*shared->delegate);
        });
    }
};

LinuxIcmpPinger::LinuxIcmpPinger(std::string host, RunLoop& loop, IcmpPingerDelegate& delegate)
    : host_(std::move(host)), loop_(loop), shared_(std::make_shared<Shared>()) {
    shared_->delegate = &delegate;
    shared_->loop = &loop;
    // On a raw socket, answers are matched against this identifier. A datagram socket gets only
    // its own answers anyway.
    shared_->identifier = static_cast<std::uint16_t>(Random::shared().uniform(1, 0xffff));
}

LinuxIcmpPinger::~LinuxIcmpPinger() {
    // Cleared before anything else, so reports already on the loop are dropped even while the
    // reader is being stopped.
    shared_->live.store(false);
    if (shared_->stopPipe[1] >= 0) {
        const char stop = 1;
        // The single byte wakes the reader's poll(). The write's result is ignored because the
        // join below does not depend on it.
        [[maybe_unused]] auto written = ::write(shared_->stopPipe[1], &stop, 1);
    }
    // The reader is joined before any descriptor is closed, so it never polls or reads a closed
    // descriptor.
    if (reader_.joinable()) reader_.join();
    for (int fd : {shared_->socket, shared_->stopPipe[0], shared_->stopPipe[1]})
        if (fd >= 0) ::close(fd);
}

LinuxIcmpPinger::SocketKind LinuxIcmpPinger::availableSocket(int family, std::string* reason) {
    if (int fd = openIcmpSocket(family, SOCK_DGRAM); fd >= 0) {
        ::close(fd);
        return SocketKind::Datagram;
    }
    // Saved because the raw socket attempt overwrites errno, and both errors go into the reason.
    const int datagramError = errno;
    if (int fd = openIcmpSocket(family, SOCK_RAW); fd >= 0) {
        ::close(fd);
        return SocketKind::Raw;
    }
    if (reason) {
        *reason = std::string("no ICMP socket allowed: datagram (") + std::strerror(datagramError) +
                  "; this group is outside net.ipv4.ping_group_range), raw (" + std::strerror(errno) +
                  "; needs CAP_NET_RAW)";
    }
    return SocketKind::None;
}

void LinuxIcmpPinger::start() {
    std::weak_ptr<Shared> weak = shared_;
    // Resolution may block: it runs as a task of the loop, never inside start().
    loop_.post([this, weak] {
        auto shared = weak.lock();
        if (shared && shared->live.load()) open();
    });
}

void LinuxIcmpPinger::open() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // With AF_UNSPEC the first result decides the family. A host with both kinds of address may
    // therefore be pinged over either IPv4 or IPv6.
    if (const int error = ::getaddrinfo(host_.c_str(), nullptr, &hints, &found); error != 0 || !found) {
        const std::string why = std::string("name not resolved: ") + ::gai_strerror(error);
        shared_->report([why](IcmpPingerDelegate& d) { d.pingerDidFail(why); }, shared_);
        return;
    }
    std::memcpy(&shared_->target, found->ai_addr, found->ai_addrlen);
    shared_->targetLength = found->ai_addrlen;
    shared_->family = found->ai_family;
    ::freeaddrinfo(found);

    std::string reason;
    // availableSocket() only probes by opening and closing a socket, so the chosen kind is opened
    // again here. Only the None case fills in reason.
    switch (availableSocket(shared_->family, &reason)) {
    case SocketKind::Datagram: shared_->socket = openIcmpSocket(shared_->family, SOCK_DGRAM); break;
    case SocketKind::Raw:
        shared_->socket = openIcmpSocket(shared_->family, SOCK_RAW);
        shared_->raw = true;
        break;
    case SocketKind::None: break;
    }
    // When the probe succeeded but this open or pipe2() failed, reason is still empty and errno
    // from the failed call is reported instead.
    if (shared_->socket < 0 || ::pipe2(shared_->stopPipe, O_CLOEXEC) != 0) {
        if (reason.empty()) reason = std::string("ICMP socket: ") + std::strerror(errno);
        shared_->report([reason](IcmpPingerDelegate& d) { d.pingerDidFail(reason); }, shared_);
        return;
    }
    const std::string address =
        numericHost(reinterpret_cast<const sockaddr*>(&shared_->target), shared_->targetLength);
    // Started only after the socket and stop pipe exist, which the reader relies on for its
    // poll().
    reader_ = std::thread([this] { readAnswers(); });
    shared_->report([address](IcmpPingerDelegate& d) { d.pingerDidStart(address); }, shared_);
}

void LinuxIcmpPinger::sendPing() {
    // Before open() has succeeded, or after it failed, there is no socket and the echo is silently
    // skipped.
    if (shared_->socket < 0) return;
    const std::uint16_t sequence = shared_->nextSequence.fetch_add(1);
    std::uint8_t packet[8 + kPayloadSize] = {};
    // Echo request layout: type, code 0, checksum in bytes 2–3, identifier in 4–5, sequence in
    // 6–7, all big-endian, then the payload.
    packet[0] = shared_->family == AF_INET6 ? kEchoRequestV6 : kEchoRequestV4;
    packet[4] = shared_->identifier >> 8;
    packet[5] = shared_->identifier & 0xff;
    packet[6] = sequence >> 8;
    packet[7] = sequence & 0xff;
    std::memcpy(packet + 8, kPayload, kPayloadSize);
    if (shared_->family == AF_INET) {  // the kernel fills in the ICMPv6 checksum itself
        // The checksum bytes are still zero here, as the computation requires.
        const std::uint16_t sum = checksum(packet, sizeof packet);
        packet[2] = sum >> 8;
        packet[3] = sum & 0xff;
    }
    const ssize_t sent = ::sendto(shared_->socket, packet, sizeof packet, 0,
                                  reinterpret_cast<const sockaddr*>(&shared_->target), shared_->targetLength);
    if (sent != static_cast<ssize_t>(sizeof packet)) {
        // Both a failed send and a partial send are reported against this echo's sequence number.
        const std::string why = sent < 0 ? std::strerror(errno) : "short send";
        shared_->report([sequence, why](IcmpPingerDelegate& d) { d.pingerDidFailToSend(sequence, why); }, shared_);
    }
}

void LinuxIcmpPinger::readAnswers() {
    // The thread holds its own reference, so Shared outlives the pinger object until the thread
    // returns.
    const auto shared = shared_;
    const bool v6 = shared->family == AF_INET6;
    std::uint8_t buffer[1500];
    for (;;) {
        pollfd fds[2] = {{shared->socket, POLLIN, 0}, {shared->stopPipe[0], POLLIN, 0}};
        // Waits without a timeout; only data on the socket or the stop pipe wakes it. A signal
        // interruption retries, and any other poll error ends the thread silently.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe is checked first, so shutdown wins even when an answer is also waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // Non-blocking so that readiness without a readable datagram sends the loop back to poll()
        // instead of hanging here.
        const ssize_t size = ::recvfrom(shared->socket, buffer, sizeof buffer, MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Errors and empty reads are skipped. The loop only ends through the stop pipe or a poll
        // error.
        if (size <= 0) continue;
        const auto sequence = IcmpEchoAnswer::sequence(
            buffer, static_cast<std::size_t>(size), {shared->raw, v6, shared->identifier});
        if (!sequence) continue;
        shared->report([sequence = *sequence](IcmpPingerDelegate& d) { d.pingerDidReceiveResponse(sequence); }, shared);
    }
}

// --- Fake -------------------------------------------------------------------------------------

void FakeIcmpPinger::Script::set(const std::string& host, HostScript script) {
    std::lock_guard lock(mutex_);
    hosts_[host] = std::move(script);
}

FakeIcmpPinger::HostScript FakeIcmpPinger::Script::scriptFor(const std::string& host) const {
    std::lock_guard lock(mutex_);
    auto found = hosts_.find(host);
    return found == hosts_.end() ? HostScript{} : found->second;
}

int FakeIcmpPinger::Script::countOf(const Counts& counts, const std::string& host) {
    auto found = counts.find(host);
    return found == counts.end() ? 0 : found->second;
}

int FakeIcmpPinger::Script::countFor(const Counts& counts, const std::string& host) const {
    std::lock_guard lock(mutex_);
    return countOf(counts, host);
}

bool FakeIcmpPinger::Script::waitForCount(const Counts& counts, const std::string& host, int count,
                                          std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each wakeup and on timeout. The call returns false if the
    // count is still below `count` when the timeout ends.
    return changed_.wait_for(lock, timeout, [&] { return countOf(counts, host) >= count; });
}

void FakeIcmpPinger::Script::bump(Counts& counts, const std::string& host) {
    {
        std::lock_guard lock(mutex_);
        ++counts[host];
    }
    // Notified after the lock is released, so woken waiters do not block straight away on the
    // mutex.
    changed_.notify_all();
}

int FakeIcmpPinger::Script::echoesSent(const std::string& host) const { return countFor(echoes_, host); }

int FakeIcmpPinger::Script::pingersStarted(const std::string& host) const { return countFor(starts_, host); }

int FakeIcmpPinger::Script::pingersEnded(const std::string& host) const { return countFor(ends_, host); }

bool FakeIcmpPinger::Script::waitForEchoes(const std::string& host, int count,
                                           std::chrono::milliseconds timeout) const {
    return waitForCount(echoes_, host, count, timeout);
}

bool FakeIcmpPinger::Script::waitForPingersEnded(const std::string& host, int count,
                                                 std::chrono::milliseconds timeout) const {
    return waitForCount(ends_, host, count, timeout);
}

void FakeIcmpPinger::Script::countEcho(const std::string& host) { bump(echoes_, host); }

void FakeIcmpPinger::Script::countStart(const std::string& host) { bump(starts_, host); }

void FakeIcmpPinger::Script::countEnd(const std::string& host) { bump(ends_, host); }

IcmpPinger::Maker FakeIcmpPinger::Script::makerFor(std::shared_ptr<Script> script) {
    return [script](const std::string& host, RunLoop& loop, IcmpPingerDelegate& delegate) {
        return std::unique_ptr<IcmpPinger>(new FakeIcmpPinger(host, loop, delegate, script));
    };
}

FakeIcmpPinger::FakeIcmpPinger(std::string host, RunLoop& loop, IcmpPingerDelegate& delegate,
                               std::shared_ptr<Script> script)
    : host_(std::move(host)), loop_(loop), delegate_(delegate), script_(std::move(script)),
      hostScript_(script_->scriptFor(host_)) {}

FakeIcmpPinger::~FakeIcmpPinger() {
    // Reports posted through post() check this shared flag, and the timers are invalidated too.
    // Nothing reaches the delegate after this point.
    live_->store(false);
    for (auto& timer : timers_) timer->invalidate();
    // Counted last, so a test that waits for ended pingers sees them only once their reports can
    // no longer run.
    script_->countEnd(host_);
}

void FakeIcmpPinger::post(std::function<void(IcmpPingerDelegate&)> report, Clock::Duration after) {
    // The flag and the delegate pointer are copied into the task, which may outlive this pinger on
    // the loop.
    auto live = live_;
    IcmpPingerDelegate* delegate = &delegate_;
    auto task = [live, delegate, report = std::move(report)] {
        if (live->load()) report(*delegate);
    };
    // A zero delay posts straight to the loop. A positive one schedules a timer on the loop's
    // clock and keeps its handle so the destructor can invalidate it.
    if (after.count() > 0) {
        timers_.push_back(loop_.schedule(after, std::move(task)));
    } else {
        loop_.post(std::move(task));
    }
}

void FakeIcmpPinger::start() {
    // Counted even when the name does not resolve, so pingersStarted() counts start() calls rather
    // than successful starts.
    script_->countStart(host_);
    if (!hostScript_.resolves) {
        post([](IcmpPingerDelegate& d) { d.pingerDidFail("name not resolved"); });
        return;
    }
    const std::string address = hostScript_.address;
    post([address](IcmpPingerDelegate& d) { d.pingerDidStart(address); });
    // Posted after the start report, so the delegate hears of the start before the failure.
    if (hostScript_.failAfterStart) post([](IcmpPingerDelegate& d) { d.pingerDidFail("pinger failed"); });
}

void FakeIcmpPinger::sendPing() {
    const std::uint16_t sequence = sequence_++;
    if (hostScript_.sendFails) {
        post([sequence](IcmpPingerDelegate& d) { d.pingerDidFailToSend(sequence, "send failed"); });
    } else if (hostScript_.answerAfter) {
        post([sequence](IcmpPingerDelegate& d) { d.pingerDidReceiveResponse(sequence); }, *hostScript_.answerAfter);
    }
    script_->countEcho(host_);  // after the answer is scheduled, so a test may move the clock now
}

}  // namespace platform
