/*
 * Wraps one UDP socket for the SIP stack and turns host names into socket addresses. open() binds
 * the configured address and port, falls back to random ports, and records the family, bound port
 * and address that the accessors report. read() and the send methods use that socket until close()
 * or the destructor releases it. A read error reopens the socket on the port that was bound.
 * Resolution tries a numeric parse first and only then a look-up, which may be slow, through a
 * replaceable function, and counts each such look-up.
 */
#include "voip/signalling/ua/UdpTransport.h"

#include <poll.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "voip/signalling/ua/SipDatagram.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace ua {

// NI_NUMERICHOST and NI_NUMERICSERV stop getnameinfo from doing any reverse look-up, and the
// service text comes back as decimal digits for atoi.
bool SocketAddress::numeric(std::string& host, int& port) const {
    if (length == 0) return false;
    char hostText[NI_MAXHOST];
    char portText[NI_MAXSERV];
    if (getnameinfo(get(), length, hostText, sizeof hostText, portText, sizeof portText,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    host = hostText;
    port = std::atoi(portText);
    return true;
}

bool SocketAddress::sameHost(const SocketAddress& other) const {
    // Addresses of different families never match, so an IPv4 address and its IPv4-mapped IPv6
    // form compare unequal.
    if (length == 0 || other.length == 0 || storage.ss_family != other.storage.ss_family) {
        return false;
    }
    if (storage.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
        const auto* b = reinterpret_cast<const sockaddr_in*>(&other.storage);
        return a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
    if (storage.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
        const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage);
        return std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof a->sin6_addr) == 0;
    }
    return false;
}

// Returns zero for an empty address or for any family other than IPv4 and IPv6.
int SocketAddress::port() const {
    if (storage.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    }
    if (storage.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    }
    return 0;
}

// An address of any other family is returned unchanged, and the port is cast to 16 bits.
SocketAddress SocketAddress::withPort(int port) const {
    SocketAddress moved = *this;
    if (moved.storage.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&moved.storage)->sin_port =
            htons(static_cast<uint16_t>(port));
    } else if (moved.storage.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&moved.storage)->sin6_port =
            htons(static_cast<uint16_t>(port));
    }
    return moved;
}

namespace {

std::atomic<std::uint64_t> nameLookups{0};

// The replacement of getaddrinfo, if any. Never destroyed: a look-up abandoned on its own
// thread may still start or end while the process exits.
struct NameLookUpSeam {
    std::mutex mutex;
    NameLookUpFunction function;
};

NameLookUpSeam& name_look_up_seam() {
    static NameLookUpSeam* const seam = new NameLookUpSeam;
    return *seam;
}

// The function is copied under the lock and called after the lock is released, so a slow
// replacement never blocks set_name_lookup_function or other look-ups.
int look_up_name(const char* host, const char* service, const addrinfo* hints, addrinfo** results) {
    NameLookUpFunction replaced;
    {
        NameLookUpSeam& seam = name_look_up_seam();
        std::lock_guard<std::mutex> guard(seam.mutex);
        replaced = seam.function;
    }
    return replaced ? replaced(host, service, hints, results)
                    : getaddrinfo(host, service, hints, results);
}

enum class Lookup { NumericOnly, NamesToo };

// 0 when found, else the resolver's EAI_ code.
int address_of(const std::string& host, int port, int family, Lookup lookup, SocketAddress& out) {
    // out is cleared first, so any failure leaves it empty with length 0.
    out = SocketAddress{};
    if (host.empty() || port < 0 || port > 65535) return EAI_NONAME;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    // The first try accepts only a numeric host and calls getaddrinfo directly. Only a name, for
    // which it reports EAI_NONAME, goes through the counter and the replaceable function.
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    const std::string service = std::to_string(port);
    addrinfo* results = nullptr;
    int failure = getaddrinfo(host.c_str(), service.c_str(), &hints, &results);
    if (failure == EAI_NONAME && lookup == Lookup::NamesToo) {
        // Not an address: a name, whose look-up may wait on the network.
        ++nameLookups;
        hints.ai_flags = AI_NUMERICSERV;
        failure = look_up_name(host.c_str(), service.c_str(), &hints, &results);
    }
    if (failure != 0) return failure;
    // Only the first result is used. An address longer than sockaddr_storage yields EAI_FAMILY.
    if (results == nullptr) return EAI_NONAME;
    failure = EAI_FAMILY;
    if (results->ai_addrlen <= sizeof out.storage) {
        std::memcpy(&out.storage, results->ai_addr, results->ai_addrlen);
        out.length = results->ai_addrlen;
        failure = 0;
    }
    freeaddrinfo(results);
    return failure;
}

}  // namespace

std::uint64_t resolver_name_lookups() { return nameLookups.load(); }

void set_name_lookup_function(NameLookUpFunction lookUp) {
    NameLookUpSeam& seam = name_look_up_seam();
    std::lock_guard<std::mutex> guard(seam.mutex);
    seam.function = std::move(lookUp);
}

bool resolve_address(const std::string& host, int port, int family, SocketAddress& out) {
    return address_of(host, port, family, Lookup::NamesToo, out) == 0;
}

int look_up_address(const std::string& host, int port, int family, SocketAddress& out) {
    return address_of(host, port, family, Lookup::NamesToo, out);
}

bool numeric_address(const std::string& host, int port, int family, SocketAddress& out) {
    return address_of(host, port, family, Lookup::NumericOnly, out) == 0;
}

// The mask keeps bits 0 to 8 and bits 10 and 11, so ports fall between 1024 and 1024 + 0xDFF =
// 4607. For example, random 0x1000 gives 1024 and 0xFFFFFFFF gives 4607.
int random_listen_port(std::uint32_t random) { return 1024 + static_cast<int>(random & 0xDFF); }

UdpTransport::UdpTransport(const Tracer& tracer, RandomSource random)
    : tracer_(tracer), random_(std::move(random)) {}

UdpTransport::~UdpTransport() { close(); }

void UdpTransport::configure(const std::string& address, int port, int family) {
    configuredAddress_ = address;
    configuredPort_ = port;
    // Any family other than AF_INET6 is treated as AF_INET.
    requestedFamily_ = family == AF_INET6 ? AF_INET6 : AF_INET;
}

int UdpTransport::open() {
    close();
    // A configured port of 0 passes through unchanged, so bindOn lets the system choose. Only a
    // negative port means kDefaultPort.
    int port = configuredPort_ < 0 ? kDefaultPort : configuredPort_;
    std::string address = configuredAddress_;
    if (address.empty()) address = requestedFamily_ == AF_INET6 ? "::" : "0.0.0.0";
    openAttempts_ = 0;
    // Attempt 0 uses the configured port, and attempts 1 to kRandomPortAttempts use random ports,
    // so there are at most 21 binds. The error trace then names the last random port that was
    // tried.
    for (int attempt = 0;; ++attempt) {
        // Which port is tried: information, not an error (a failed bind is traced below).
        tracer_.tracef(TraceInfo1, "eXosip: eXtl_udp.proto_port %d\n", port);
        ++openAttempts_;
        if (bindOn(address, port)) return 0;
        if (attempt == kRandomPortAttempts) break;
        port = random_listen_port(random_());
    }
    tracer_.tracef(TraceError, "eXosip: Cannot bind on port: %i\n", port);
    return -1;
}

bool UdpTransport::bindOn(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = requestedFamily_;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* results = nullptr;
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &results) != 0) return false;

    bool bound = false;
    // The first result that yields a socket and binds is kept. A socket that fails to bind is
    // closed and the next result is tried.
    for (addrinfo* entry = results; entry != nullptr && !bound; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (fd < 0) continue;
        if (entry->ai_family == AF_INET6) {
            const int on = 1;
            // IPV6_V6ONLY limits the socket to IPv6 traffic, so it does not also receive IPv4 on
            // that port.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        }
        if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            ::close(fd);
            continue;
        }
        if (entry->ai_family != AF_INET) {
            // DSCP occupies the upper six bits of the traffic class: 26 << 2 = 104. Only sockets
            // whose family is not IPv4 get this option.
            const int trafficClass = (kDefaultDscp << 2) & 0xFC;
            setsockopt(fd, IPPROTO_IPV6, IPV6_TCLASS, &trafficClass, sizeof trafficClass);
        }
        socket_ = fd;
        family_ = entry->ai_family;
        bound = true;
    }
    freeaddrinfo(results);
    if (!bound) return false;

    boundPort_ = port;
    // With port 0 the system chose the port, so getsockname reads it back. If that call fails,
    // boundPort_ stays 0.
    if (port == 0) {
        SocketAddress local;
        local.length = sizeof local.storage;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local.storage), &local.length) == 0) {
            boundPort_ = local.port();
        }
    }
    address_ = address;
    portText_ = std::to_string(boundPort_).substr(0, 9);
    return true;
}

void UdpTransport::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

UdpTransport::ReadResult UdpTransport::read(std::vector<std::uint8_t>& buffer, std::size_t& length,
                                            SocketAddress& from) {
    length = 0;
    if (socket_ < 0) return ReadResult::NoSocket;
    // One byte beyond kReceiveBufferSize is kept free for a terminator that the caller may write
    // after the datagram.
    if (buffer.size() < wire::kReceiveBufferSize + 1) buffer.resize(wire::kReceiveBufferSize + 1);
    from = SocketAddress{};
    from.length = sizeof from.storage;
    // MSG_TRUNC: the datagram's real length, so one longer than the buffer is told apart.
    const ssize_t received =
        ::recvfrom(socket_, buffer.data(), wire::kReceiveBufferSize, MSG_TRUNC,
                   reinterpret_cast<sockaddr*>(&from.storage), &from.length);
    if (received < 0) {
        tracer_.trace(TraceError, "Could not read socket\n");
        // A socket in error state stays so; start again on a fresh one.
        const int port = configuredPort_;
        configuredPort_ = boundPort_;
        open();
        configuredPort_ = port;
        return ReadResult::ReadError;
    }
    // With MSG_TRUNC the return value may exceed the bytes copied. The datagram has already left
    // the socket, so it is dropped rather than read again.
    if (static_cast<std::size_t>(received) > wire::kReceiveBufferSize) {
        tracer_.tracef(TraceWarning, "Datagram of %zd bytes is longer than %zu, ignored\n", received,
                       wire::kReceiveBufferSize);
        return ReadResult::Oversized;
    }
    length = static_cast<std::size_t>(received);
    return ReadResult::Datagram;
}

bool UdpTransport::readable() const {
    if (socket_ < 0) return false;
    pollfd ready{socket_, POLLIN, 0};
    // A zero timeout makes poll return at once.
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

int UdpTransport::sendWrapped(const std::string& text, const SocketAddress& to) {
    std::vector<std::uint8_t> wrapped;
    if (sip_datagram_wrap(text, wrapped) != 0) return -1;
    const long sent = sendRaw(wrapped.data(), wrapped.size(), to);
    // A partial send counts as a failure.
    return sent == static_cast<long>(wrapped.size()) ? 0 : -1;
}

long UdpTransport::sendRaw(const std::uint8_t* bytes, std::size_t length, const SocketAddress& to) {
    if (socket_ < 0 || to.empty()) return -1;
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    const ssize_t sent = ::sendto(socket_, bytes, length, MSG_NOSIGNAL, to.get(), to.length);
    return sent < 0 ? -1 : static_cast<long>(sent);
}

} // namespace ua
