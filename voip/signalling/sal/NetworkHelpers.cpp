/*
 * Finds the local address the routing table would pick for a destination, turns "host[:port]" STUN
 * server texts into an IPv4 UDP address, and sets the process-wide resolver timing.
 * local_ip_via_connect connects a UDP socket, which sends nothing, and reads back the address the
 * kernel bound. It reports an unspecified bound address as a failure instead of returning it.
 * getaddrinfo results and the socket sit in small owning wrappers, so each early return frees
 * them.
 */
#include "voip/signalling/sal/NetworkHelpers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "voip/signalling/sal/CoreLog.h"

namespace {

// Documentation addresses: routed by the default route, never answered.
constexpr const char* kIpv4RoutingTarget = "192.0.2.1";
constexpr const char* kIpv6RoutingTarget = "2001:db8::1";
// Texts longer than this are refused before any lookup.
constexpr std::size_t kStunServerMaxLength = 1023;

// Lets unique_ptr free a whole getaddrinfo list with freeaddrinfo.
struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Owns one descriptor and closes it at scope end. A negative descriptor from a failed socket() is
// never closed. Copying is deleted, so the descriptor is closed only once.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Any family other than IPv4 or IPv6 also counts as unspecified, so an unexpected bound family is
// treated as unusable.
bool is_unspecified(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr == htonl(INADDR_ANY);
    if (address.ss_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
    return true;
}

} // namespace

int local_ip_via_connect(int family, std::string& result, const char* target) {
    result.clear();
    if (family != AF_INET && family != AF_INET6) {
        core_error("local_ip_via_connect(): unsupported address family %i", family);
        return -1;
    }
    if (!target) target = family == AF_INET6 ? kIpv6RoutingTarget : kIpv4RoutingTarget;

    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    // A host name target fails here rather than starting a DNS lookup. The port only completes the
    // address, because connect() on UDP sends nothing.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int err = getaddrinfo(target, "5060", &hints, &found);
    // Wrapped at once, so the list is freed on every later return.
    AddrInfoPtr info(found);
    if (err != 0) {
        core_error("getaddrinfo() error: %s", gai_strerror(err));
        return -1;
    }
    if (!info) {
        core_error("bug: getaddrinfo returned nothing.");
        return -1;
    }

    Socket sock(socket(info->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.fd() < 0) {
        core_error("Error in socket: %s", std::strerror(errno));
        return -1;
    }
    const int on = 1;
    // Only a warning: the socket is still usable without the option.
    if (setsockopt(sock.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        core_warning("Error in setsockopt: %s", std::strerror(errno));
    // Makes the kernel choose a route and a source address for the socket.
    if (connect(sock.fd(), info->ai_addr, info->ai_addrlen) != 0) {
        core_error("Error in connect: %s", std::strerror(errno));
        return -1;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    if (getsockname(sock.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        core_error("Error in getsockname: %s", std::strerror(errno));
        return -1;
    }
    if (is_unspecified(local)) {
        core_error("local_ip_via_connect(): no local address to reach %s", target);
        return -1;
    }
    // NI_NUMERICHOST gives the address as text with no reverse lookup.
    char text[NI_MAXHOST] = {};
    const int nameErr = getnameinfo(reinterpret_cast<const sockaddr*>(&local), length, text,
                                    sizeof(text), nullptr, 0, NI_NUMERICHOST);
    if (nameErr != 0) {
        core_error("getnameinfo error: %s", gai_strerror(nameErr));
        return -1;
    }
    result = text;
    core_message("Local interface to reach %s is %s.", target, text);
    return 0;
}

int stun_server_to_address(const std::string& server, sockaddr_storage& address,
                           socklen_t& addressLength) {
    // An embedded NUL would silently cut the host text passed through c_str().
    if (server.size() > kStunServerMaxLength || server.find('\0') != std::string::npos) {
        core_error("stun server text of %zu characters refused", server.size());
        return -1;
    }
    // Splits at the first colon: "stun.example.org:19302" gives host "stun.example.org" and port
    // "19302". With no colon, substr(0, npos) keeps the whole text as the host.
    const std::size_t colon = server.find(':');
    const std::string host = server.substr(0, colon);
    const std::string port = colon == std::string::npos ? "3478" : server.substr(colon + 1);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    const int err = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    AddrInfoPtr info(found);
    if (err != 0 || !info) {
        core_error("getaddrinfo() failed for %s:%s : %s", host.c_str(), port.c_str(),
                   err != 0 ? gai_strerror(err) : "no address");
        return -1;
    }
    // Zeroes the whole storage first, then copies only the first result, so no earlier contents
    // remain behind it.
    address = {};
    std::memcpy(&address, info->ai_addr, info->ai_addrlen);
    addressLength = info->ai_addrlen;
    return 0;
}

// res_init() runs first so that the timing values set afterwards are not overwritten when the
// configuration is loaded.
void resolver_setup() {
    res_init();
    _res.retrans = 2;
    _res.retry = 2;
}
